// Land movement: the land heights move toward the target heights at a bounded
// rate, four cells at a time. A group of four moves or snaps as a whole, and each
// moving group feeds the land-moving sound of its octant around the camera, with
// the group's position unwrapped around the camera cell so an emitter never jumps
// across the world's edge.
#include <cmath>

#include "hmData.h"
#include "landMovingSounds.h"
#include "misc/qy_profiler.h"
#include "misc/qy_random.h"
#include "misc/qy_rounding.h"
#include "sceneView.h"
#include "sound.h"

namespace {

constexpr uint32_t LAND_BLOCK_COLOR = 0xFF8B5A2Bu;
constexpr float SNAP_DISTANCE = 0.001f;

struct CameraCell {
  int x, z;
};

CameraCell camera_cell() {
  GroundPoint p = last_frame_camera.load(std::memory_order_relaxed);
  const float half_ulp = 1.0f / 8388608.0f;  // 2^-23
  return {int_round(p.x + half_ulp) & 0x1FF, int_round(p.z + half_ulp) & 0x1FF};
}

int wrap_offset(int d) { return d > 256 ? d - 512 : d < -256 ? d + 512 : d; }

float max_lane(__m128 v) {
  v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtss_f32(v);
}

// The octant around the camera: 0..7.
int sound_slot(int dx, int dz) { return (dx < 0 ? 1 : 0) + (dz < 0 ? 2 : 0) + (std::abs(dz) > std::abs(dx) ? 4 : 0); }

void account_group(int i, CameraCell cam, __m128 absD, __m128 land) {
  int dx = wrap_offset((i & 0x1FF) - cam.x), dz = wrap_offset((i >> 9) - cam.z);
  float w = max_lane(absD), y = max_lane(land);
  LandMovingSound& slot = land_moving_sounds[sound_slot(dx, dz)];
  slot.accum = slot.accum + _mm_setr_ps(w * float(cam.x + dx), w * y, w * float(cam.z + dz), w);
}

// Starts a fresh instance at a random point of its timeline (one draw).
void start_at_random_position(FMOD::Studio::EventInstance* inst) {
  int length = 0;
  if (inst->description->getLength(&length) != FMOD_OK || length <= 0) length = 1000;
  inst->setTimelinePosition(RndGen::range(game_rnd_seed, 0, length - 1));
  inst->start();
}

void update_slot(LandMovingSound& slot) {
  alignas(16) float a[4];
  _mm_store_ps(a, slot.accum);
  float W = a[3];
  if (W <= 0) {
    release_land_sound(slot);
    return;
  }
  FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_STOPPED;
  if (slot.instance) slot.instance->getPlaybackState(&state);
  bool started = false;
  if (state == FMOD_STUDIO_PLAYBACK_STOPPED) {
    if (slot.instance) slot.instance->release();
    slot.instance = nullptr;
    if (FMOD::Studio::EventDescription* desc = get_sound_event("land_moving")) {
      desc->createInstance(&slot.instance);
      started = slot.instance != nullptr;
    }
  }
  if (!slot.instance) return;
  FMOD_3D_ATTRIBUTES attr = {{a[0] / W, a[1] / W, a[2] / W}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  slot.instance->set3DAttributes(&attr);
  slot.instance->setProperty(FMOD_STUDIO_EVENT_PROPERTY_MINIMUM_DISTANCE, 10.0f * powf(W, 0.33333f));
  if (started) start_at_random_position(slot.instance);
}

}  // namespace

void HeightmapData::updateHmap(float rate, const float* srcLand, const float* srcTarget, float* dstLand,
                               float* dstTarget) {
  ProfilerBlock block("HeightmapData::updateHmap", LAND_BLOCK_COLOR);
  for (LandMovingSound& s : land_moving_sounds) s.accum = _mm_setzero_ps();
  CameraCell cam = camera_cell();
  const __m128 f = _mm_set1_ps(std::min(0.2f * rate, 1.0f)), vrate = _mm_set1_ps(rate);
  const __m128 snap = _mm_set1_ps(SNAP_DISTANCE), absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  for (int i = 0; i < HMAP_CELLS; i += 4) {
    __m128 target = _mm_load_ps(srcTarget + i), land = _mm_load_ps(srcLand + i);
    _mm_store_ps(dstTarget + i, target);
    __m128 d = target - land;
    __m128 absD = _mm_and_ps(d, absMask);
    if (_mm_movemask_ps(_mm_cmplt_ps(absD, snap)) == 0xF) {
      _mm_store_ps(dstLand + i, target);
      continue;
    }
    __m128 step = _mm_min_ps(absD * f + vrate, absD);
    _mm_store_ps(dstLand + i, land + _mm_or_ps(step, _mm_andnot_ps(absMask, d)));
    account_group(i, cam, absD, land);
  }
  for (LandMovingSound& s : land_moving_sounds) update_slot(s);
}
