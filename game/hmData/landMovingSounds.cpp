/*
 * Owns the land-moving sound slots and the calls that empty them.
 */
#include "landMovingSounds.h"

#include "hmData.h"

LandMovingSound land_moving_sounds[LAND_SOUND_SLOTS] = {};

void release_land_sound(LandMovingSound& slot) {
  if (!slot.instance) return;
  slot.instance->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
  slot.instance->release();
  // With null here a second release does nothing, and update_slot creates a new instance.
  slot.instance = nullptr;
}

void clear_land_sound_slots() {
  for (LandMovingSound& s : land_moving_sounds) s = LandMovingSound{_mm_setzero_ps(), nullptr};
}

void HeightmapData::stopSounds() {
  for (LandMovingSound& s : land_moving_sounds) release_land_sound(s);
}
