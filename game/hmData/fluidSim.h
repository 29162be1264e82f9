// The water and lava simulation: a shallow-fluid model on a staggered grid. Each
// cell keeps its fluid thickness, each cell face a flux. A step reads the fluid
// layer of the last completed state and writes the layers HeightmapData points
// at (the new state's), in two passes run as a fixed task graph:
//   flux pass ("acc flow"): 128 tasks of four rows; each face's new flux from the
//     flux carried along the flow plus the difference of the surface levels, and
//     every cell's foam. A task writes only its own rows.
//   move pass ("move water"): four phases one after another, each 16 tasks on
//     64 x 64 blocks 128 cells apart; evaporation, lava cooling, and outflows by
//     the new fluxes. A task writes its block and the ring around it, so the
//     blocks of a phase never meet.
// Nothing is shared between tasks and no sum depends on their order, so the
// result is the same bytes with one worker or many.
#pragma once

#include "gen/earthseaData.h"
#include "updateStats.h"  // fsim1Timing, fsim2Timing

class MultiTask;

namespace HeightmapData {

// "fsim main", unscheduled, reading cur_state's fluid layer.
MultiTask* simWater();
// The same graph over a given source layer (null: a step that moves nothing).
MultiTask* simWater(const Water* src);

}  // namespace HeightmapData

constexpr int FLUX_TASK_ROWS = 4;
constexpr int MOVE_BLOCK = 64;

// The two kernels, as the tasks run them.
void fluid_flux_rows(const HeightmapData::Water* src, int z0, int rows);
void fluid_move_block(const HeightmapData::Water* src, int x0, int z0);
