/*
 * Supplies a run's random draws and one viewer height offset shared by the whole process. Each
 * draw joins the run's two seeds into a 64-bit state, advances it once and writes both halves
 * back, so the draws depend only on the seeds and the order of calls.
 */
#include "generatorNatives.h"

#include <atomic>
#include <bit>
#include <cstdint>

#include "generatorRandom.h"
#include "generatorTask.h"
#include "misc/qy_random.h"

namespace {

// Relaxed order is enough, as no other data is published through this value.
std::atomic<float> viewer_y_offset{0.0f};

// The low 32 bits of the next xorshift64* output of the run's state.
uint32_t next_draw(ZellVM* vm) {
  GeneratorRandom& r = generator_random(vm);
  uint64_t state = uint64_t(r.seed) << 32 | r.wseed;
  const uint32_t draw = RndGen::next32(state);
  r.wseed = uint32_t(state);
  r.seed = uint32_t(state >> 32);
  return draw;
}

// The low 23 bits become the mantissa of a float in [1, 2), so the result reaches 0 but never 1:
// 0x400000 gives 1.5 - 1 = 0.5.
float unit_float(uint32_t draw) { return std::bit_cast<float>(0x3F800000u | (draw & 0x7FFFFFu)) - 1.0f; }

}  // namespace

float get_viewer_y_offset() { return viewer_y_offset.load(std::memory_order_relaxed); }

void set_viewer_y_offset(float offset) { viewer_y_offset.store(offset, std::memory_order_relaxed); }

float frnd(ZellVM* vm) { return unit_float(next_draw(vm)); }

int rndi(ZellVM* vm, int a, int b) {
  const uint32_t d = uint32_t(b) - uint32_t(a);
  // Counts both ends: for 3 and 7 it is 5, the product's high half is then 0 to 4, and adding the
  // smaller end gives 3 to 7.
  const uint32_t range = (int32_t(d) < 0 ? 0u - d : d) + 1u;
  const int64_t product = int64_t(int32_t(range)) * int64_t(next_draw(vm));
  return int32_t(uint32_t(a < b ? a : b) + uint32_t(uint64_t(product) >> 32));
}

float rndf(ZellVM* vm, float a, float b) { return (b - a) * unit_float(next_draw(vm)) + a; }
