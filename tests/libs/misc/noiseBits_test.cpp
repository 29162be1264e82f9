// Generated worlds must come out bit-identical from every build: Debug and Release,
// any optimiser, any machine with SSE2. A hash over the bits of a fixed grid of
// samples pins them; it changes only when a recipe changes, and then every saved
// world generated from a seed changes with it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "misc/qy_noise.h"
#include "misc/qy_random.h"

namespace {

struct BitHash {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  void add(uint32_t u) { h = (h ^ u) * 1099511628211ull; }
  void add(float f) { add(std::bit_cast<uint32_t>(f)); }
};

TEST(NoiseBits, PinnedAcrossBuilds) {
  NoiseContext ctx;
  ctx.init(987654321);
  BitHash hash;
  uint64_t state = 42;
  for (int i = 0; i < 20000; i++) {
    float x = float(i) * 0.173f - 1000.0f, y = float(i) * 0.091f + 3.0f;
    hash.add(noise1(ctx, x));
    hash.add(noise4(ctx, x, y, x * 0.5f, -y));
    hash.add(tiled_noise2(ctx, x, y, 37.0f));
    float d2[4];
    int ids[4];
    tiled_voronoi_noise2_near4(ctx, x, y, 64, d2, ids, nullptr);
    for (int k = 0; k < 4; k++) hash.add(d2[k]), hash.add(uint32_t(ids[k]));
    hash.add(RndGen::frand(state));
    hash.add(uint32_t(RndGen::range(state, -1000, 1000)));
  }
  EXPECT_EQ(hash.h, 0x1708ee6aff0126d9ull);
}

}  // namespace
