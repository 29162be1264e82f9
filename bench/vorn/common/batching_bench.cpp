// 2D drawing on a headless device with the sample data's font: laying text
// out into a RenderBatch (grouping and quad writing, no device work), adding
// elements of several states side by side (the grouping walk), streaming quads
// through the vertex-buffer writer, and drawing a batch of text.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../benchMain.h"
#include "bench_device.h"
#include "d3d_device.h"
#include "dynVB.h"
#include "fontDraw.h"

namespace {

const char kLine[] = "The quick brown fox jumps over 13 lazy dogs";
constexpr int kLineChars = int(sizeof kLine) - 1;

// A screen of text lines, one state: every quad joins the first group.
void fill_text(RenderBatch& batch, int lines) {
  for (int i = 0; i < lines; i++) batch_text(batch, kLine, -1, 10, 700 - i * 14, -1, -1, 0xFFFFFFFF);
}

void BM_BatchText(benchmark::State& state) {
  open_bench_device();
  RenderBatch batch;
  int lines = int(state.range(0));
  for (auto _ : state) {
    fill_text(batch, lines);
    benchmark::DoNotOptimize(batch.groups.data);
    batch.clear();
  }
  state.SetItemsProcessed(state.iterations() * lines * kLineChars);
}
BENCHMARK(BM_BatchText)->Arg(10)->Arg(100);

// Icons of k states in a row, none overlapping: each element walks back over
// the k - 1 groups of the other states before it joins its own.
void BM_BatchSideBySide(benchmark::State& state) {
  int kinds = int(state.range(0));
  std::vector<StdRenderBatchState> states;
  for (int k = 0; k < kinds; k++) states.emplace_back(nullptr, nullptr, 12, nullptr);
  RenderBatch batch;
  const int elements = 1000;
  for (auto _ : state) {
    for (int i = 0; i < elements; i++) {
      float x = float(i % 100) * 12, y = float(i / 100) * 12;
      benchmark::DoNotOptimize(batch.add(&states[size_t(i % kinds)], {x, y, x + 10, y + 10}, 72, 2));
    }
    batch.clear();
  }
  state.SetItemsProcessed(state.iterations() * elements);
}
BENCHMARK(BM_BatchSideBySide)->Arg(1)->Arg(4)->Arg(16);

int drawn;
void count_draw(int count, int) { drawn += count; }

// Quads through the writer's ring: locks, unlocks and uploads, no drawing.
void BM_WriterQuads(benchmark::State& state) {
  open_bench_device();
  int quads = int(state.range(0));
  DynVBWriter& w = common_vb_writer;
  for (auto _ : state) {
    w.start(count_draw, 0, 0, 12);
    for (int i = 0; i < quads; i++) {
      auto* v = reinterpret_cast<font_vertex*>(w.reserve(FONT_QUAD_BYTES));
      for (int k = 0; k < 6; k++) v[k] = {int16_t(i), int16_t(k), D3dColor(0xFFFFFFFFu), 0, 0};
      w.commit(FONT_QUAD_BYTES, 2);
    }
    w.flush(true);
  }
  state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_WriterQuads)->Arg(1000)->Arg(10000);

// A full screen of batched text drawn and finished (the driver's work included).
void BM_RenderTextBatch(benchmark::State& state) {
  open_bench_device();
  RenderBatch batch;
  fill_text(batch, 50);
  for (auto _ : state) {
    batch.render();
    present_frame(true);
  }
  state.SetItemsProcessed(state.iterations() * 50 * kLineChars);
}
BENCHMARK(BM_RenderTextBatch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
