// The brush atlas: every PNG of the folder "brushes" as one cell of a single
// row of square L8 cells, with the sorted list of brush names that the points'
// `brsh` bytes index. Main thread only; hot reload runs under the registry
// mutex, so no cloud is read or published while brush bytes are remapped.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "d3d_tables.h"

extern Texture* brush_tex;            // null before the first build
extern DynArray<String> brush_names;  // sorted ignoring ASCII case
extern int brush_tex_cells;           // a power of two; 1 initially

// Per cell, how much wider than its point size a splat drawn with that brush
// is made, so that what the cut keeps of the brush (texels of at least half)
// covers as much as the disc of that size drawn without brushes. 1 for cells
// without a brush and past the first BRUSH_SCALED_CELLS, 0 before the first build.
constexpr int BRUSH_SCALED_CELLS = 64;
extern float brush_splat_scale[BRUSH_SCALED_CELLS];
// Uploads the scales less 1 as the x of BRUSH_SCALED_CELLS vertex constants
// from reg on, so that a draw without them keeps the point size.
void set_brush_splat_scales(int reg);

// Start-up: failures are fatal.
void init_brush_texture();
// When forced or when the folder changed: rebuilds the atlas and remaps every
// registered cloud's brush bytes. A rebuild that fails or would drop a brush
// whose image does not load keeps the old atlas and reports on the error bar.
void reload_pcloud_brushes(bool force);
int find_pcloud_brush(const char* name, int def);
