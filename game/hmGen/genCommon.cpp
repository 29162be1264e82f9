/*
 * Colour blending, parallel row dispatch and fatal precondition checks shared by the terrain
 * generators.
 */
#include "genCommon.h"

#include "misc/qy_fatal.h"
#include "mtask/multiTask.h"
#include "mtask/parallelChunks.h"

uint32_t blend_toward_ramp(uint32_t old, __m128 rampColor, int alpha) {
  // The ramp's alpha serves as the blend weight a, so the target's alpha byte comes from the
  // parameter.
  uint32_t target = (uint32_t(vec4_to_color(rampColor)) & 0x00FFFFFFu) | uint32_t(alpha & 255) << 24;
  __m128 o = color_to_vec4(old), t = color_to_vec4(target);
  float a = _mm_cvtss_f32(_mm_shuffle_ps(rampColor, rampColor, _MM_SHUFFLE(3, 3, 3, 3)));
  return vec4_to_color(o + (t - o) * a);
}

// Chunks of 32 rows may run concurrently, so the callback must not write cells another row uses.
void for_gen_rows(const std::function<void(int z0, int z1)>& rows) {
  constexpr int kChunk = 32;
  // A row at a time, so that a close gives up a generation's chunk within a row.
  run_parallel_chunks("terrain rows", HMAP_SIZE / kChunk, [&](int i) {
    for (int z = i * kChunk; z < (i + 1) * kChunk; z++) {
      task_stop_point();
      rows(z, z + 1);
    }
  });
}

void require_gen(const char* failed, int line) {
  if (failed) fatal("%s(%d): failed ASSERT(%s)", "hmGen", line, failed);
}
