// Distance-field text layout into a RenderBatch against the bitmap font's
// batch_text of the same screen of text, in characters per second: kerning
// and glyph-run lookups, per-line centring and 168-byte quads against the
// bitmap font's fixed grid. Compare the two items_per_second figures.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench_device.h"
#include "distFont.h"
#include "fontDraw.h"

namespace {

const char* const kLines[] = {
    "The quick brown fox jumps over 13 lazy dogs.",
    "Mana: 1,234 / 5,000   Gatherers: 7   (+12.5/s)",
    "AVAWAY Ty To Te -- kerning pairs: LT, AV, Yo",
    "Press [Space] to continue; hold Shift to run!",
};
constexpr int kScreenLines = 40;

void open_dist_font() {
  open_bench_device();
  if (default_font.page) return;
  init_dist_fonts();
  if (!default_font.load("ui/font.fnt")) abort();
}

int screen_chars() {
  int n = 0;
  for (int i = 0; i < kScreenLines; i++) n += int(strlen(kLines[i % 4]));
  return n;
}

void BM_DistText(benchmark::State& state) {
  open_dist_font();
  RenderBatch batch;
  for (auto _ : state) {
    for (int i = 0; i < kScreenLines; i++) {
      float y = float(i) * 17;
      default_font.renderText(batch, {10, y, 1270, y + 16}, int(state.range(0)), 0xFFFFFFFF, 16, kLines[i % 4], -1,
                              0, 0, 2, 4, 0x88000000, nullptr);
    }
    benchmark::DoNotOptimize(batch.groups.data);
    batch.clear();
  }
  state.SetItemsProcessed(state.iterations() * screen_chars());
}
// Align 5: left and top; 0: centred with per-line centring.
BENCHMARK(BM_DistText)->Arg(5)->Arg(0);

void BM_BitmapText(benchmark::State& state) {
  open_bench_device();
  RenderBatch batch;
  for (auto _ : state) {
    for (int i = 0; i < kScreenLines; i++) batch_text(batch, kLines[i % 4], -1, 10, 700 - i * 17, -1, -1, 0xFFFFFFFF);
    benchmark::DoNotOptimize(batch.groups.data);
    batch.clear();
  }
  state.SetItemsProcessed(state.iterations() * screen_chars());
}
BENCHMARK(BM_BitmapText);

}  // namespace
