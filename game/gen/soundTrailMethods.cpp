// Sounds and trail effects that components start and stop.
#include <cmath>

#include "gen/gameobjWorldState.h"
#include "misc/qy_random.h"
#include "sound.h"
#include "trailFx.h"

void SoundSourceFields::play(const char* name, __m128 pos) {
  FMOD::Studio::EventInstance* instance = play_sound_event(get_sound_event(name), pos, vzero());
  if (!instance) return;  // no such event: the previous sound stays
  drop_ref(proxyData);
  proxyData = new SoundProxy;
  proxyData->instance = instance;
}

// Other states sharing the proxy keep it, with its instance stopped.
void SoundSourceFields::stop() {
  if (!proxyData || !proxyData->instance) return;
  proxyData->instance->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
  drop_ref(proxyData);
}

namespace {

template <int N>
void stop_all(const TrailIds<N>& trails) {
  for (int id : trails.id) stop_trail_fx(id);
}

}  // namespace

void SpinningTrailsFields::stopTrails() { stop_all(trails); }
void LightPillarEffectFields::stopTrails() { stop_all(trails); }
void WorldPortalEffectFields::stopTrails() { stop_all(trails); }

void SpinningTrailsFields::killTrails() {
  for (int& id : trails.id) {
    kill_trail_fx(id);
    id = -1;
  }
}

// A random axis and angle, then a random phase: five draws of the shared generator.
void SpinningTrailsFields::randomize() {
  float u = RndGen::frand(game_rnd_seed);
  float s1 = RndGen::frandSigned(game_rnd_seed);
  float s2 = RndGen::frandSigned(game_rnd_seed);
  float s3 = RndGen::frandSigned(game_rnd_seed);
  float theta = u * 6.2831855f;
  __m128 axis = normalize3(make_vec4(s3, s2, s1, 0));
  float s = sinf(theta * 0.5f);
  rotation = make_vec4(getx(axis) * s, gety(axis) * s, getz(axis) * s, cosf(theta * 0.5f));
  phase = RndGen::frand(game_rnd_seed);
}
