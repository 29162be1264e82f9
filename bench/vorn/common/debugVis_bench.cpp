// Debug lines into the common writer against the writer's raw append of the
// same 32 bytes a line, both drawn (on llvmpipe) whenever a buffer fills.
// Compare the two items_per_second figures.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_device.h"
#include "debugVis.h"
#include "dynVB.h"

namespace {

constexpr int kLines = 100000;

void open_debug_vis() {
  open_bench_device();
  if (!debug_vis_shader) init_debug_vis();
}

void BM_DebugLines(benchmark::State& state) {
  open_debug_vis();
  __m128 a = make_vec4(1, 2, 3, 1), step = make_vec4(0.001f, 0, 0, 0);
  for (auto _ : state) {
    start_draw_debug_vis();
    __m128 p = a;
    for (int i = 0; i < kLines; i++, p = p + step) draw_debug_vis_line(p, a, 0xFFFF0000, 0xFF00FF00);
    end_draw_debug_vis();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DebugLines);

void BM_RawLineAppend(benchmark::State& state) {
  open_debug_vis();
  DebugVisVertex line[2] = {{1, 2, 3, 0xFFFF0000}, {1, 2, 3, 0xFF00FF00}};
  for (auto _ : state) {
    start_draw_debug_vis();
    common_vb_writer.flush(true);
    common_vb_writer.start(dyn_vb_draw_prim, D3DPT_LINELIST, 0, int(sizeof(DebugVisVertex)));
    for (int i = 0; i < kLines; i++) {
      line[0].x += 0.001f;
      memcpy(common_vb_writer.reserve(int(sizeof line)), line, sizeof line);
      common_vb_writer.commit(int(sizeof line), 1);
    }
    end_draw_debug_vis();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RawLineAppend);

}  // namespace
