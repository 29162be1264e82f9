// The eight positional "land_moving" sounds, one per octant around the camera.
// They live for the whole run; an instance exists only while land moves in its
// octant. Kept apart from the land movement so that the sound layer can stop them
// without depending on the terrain.
#pragma once

#include <xmmintrin.h>

#include "fmod_studio.h"

struct LandMovingSound {
  __m128 accum;  // (sum w*x, sum w*y, sum w*z, sum w) of the current step
  FMOD::Studio::EventInstance* instance;
};

constexpr int LAND_SOUND_SLOTS = 8;
extern LandMovingSound land_moving_sounds[LAND_SOUND_SLOTS];

// Stop with fade-out, release and clear one slot's instance (if any).
void release_land_sound(LandMovingSound& slot);
void clear_land_sound_slots();
