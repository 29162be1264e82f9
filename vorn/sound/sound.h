// Sound by event name over the FMOD-Studio-shaped layer: one-shot 2D sounds,
// tracked 3D sounds kept near the listener in the wrapping world, one music
// track and bus volumes. A missing bank, event or bus is logged and skipped.
#pragma once

#include <xmmintrin.h>

#include <mutex>

#include "cont/qy_dynArray.h"
#include "fmod_studio.h"

extern FMOD::Studio::System* fmod_system;
extern DynArray<FMOD::Studio::EventInstance*> playing_3d_sounds;
extern std::mutex sound_list_mutex;
extern FMOD::Studio::EventInstance* cur_music;

// Starts the system and loads every bank under "sound/"; a failing system is fatal.
void init_fmod();
FMOD::Studio::EventDescription* get_sound_event(const char* name);
FMOD::Studio::EventInstance* play_sound_event(const char* name);
FMOD::Studio::EventInstance* play_sound_event(FMOD::Studio::EventDescription* description);
// Tracked: the instance stays in `playing_3d_sounds` until it stops.
FMOD::Studio::EventInstance* play_sound_event(FMOD::Studio::EventDescription* description, __m128 position,
                                              __m128 velocity);
FMOD::Studio::EventInstance* load_sound_event(const char* path);
void update_3d_sound(FMOD::Studio::EventInstance* instance, __m128 position, __m128 velocity);
void start_music(const char* name);
void set_bus_volume(const char* path, float volume);
void stop_3d_sounds();
// Releases stopped tracked sounds and moves the others to their copy nearest
// the listener, within (-256, 256] on x and z.
void wrap_3d_sounds(__m128 listener);

// The file callbacks banks are read through; the user data is the virtual path.
FMOD_RESULT sound_file_open(const char* name, unsigned int* filesize, void** handle, void* userdata);
FMOD_RESULT sound_file_close(void* handle, void* userdata);
FMOD_RESULT sound_file_read(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
FMOD_RESULT sound_file_seek(void* handle, unsigned int pos, void* userdata);
