/*
 * Plays sounds and music through FMOD Studio once init_fmod has set up the system and its banks.
 * An event name becomes a path, the path a description and the description an instance; a failure
 * on the way is logged and passed on as null, which the next step accepts. Positioned instances go
 * into playing_3d_sounds, shared under sound_list_mutex, where wrap_3d_sounds moves or releases
 * them and stop_3d_sounds ends them. Music bypasses that list and lives in cur_music.
 */
#include "sound.h"

#include <physfs.h>

#include <cmath>
#include <cstring>

#include "hmData.h"
#include "misc/qy_fatal.h"
#include "misc/qy_utils.h"

FMOD::Studio::System* fmod_system = nullptr;
DynArray<FMOD::Studio::EventInstance*> playing_3d_sounds;
std::mutex sound_list_mutex;
FMOD::Studio::EventInstance* cur_music = nullptr;

namespace {

// The stores need 16-byte alignment, hence alignas; the fourth lane is dropped. Orientation is
// fixed at forward +z and up +y, a perpendicular unit pair as FMOD demands.
FMOD_3D_ATTRIBUTES attributes_of(__m128 position, __m128 velocity) {
  alignas(16) float p[4], v[4];
  _mm_store_ps(p, position);
  _mm_store_ps(v, velocity);
  return {{p[0], p[1], p[2]}, {v[0], v[1], v[2]}, {0, 0, 1}, {0, 1, 0}};
}

FMOD::Studio::EventInstance* create_instance(FMOD::Studio::EventDescription* d) {
  FMOD::Studio::EventInstance* inst = nullptr;
  FMOD_RESULT r = d->createInstance(&inst);
  if (r != FMOD_OK) {
    debug("Error: failed to create FMOD event instance: %s", fmod_error_string(r));
    return nullptr;
  }
  return inst;
}

FMOD::Studio::EventDescription* find_event(const char* path, const char* name, const char* what) {
  FMOD::Studio::EventDescription* d = nullptr;
  FMOD_RESULT r = fmod_system->getEvent(path, &d);
  if (r != FMOD_OK) {
    debug("Error: bad FMOD %s event %s: %s", what, name, fmod_error_string(r));
    return nullptr;
  }
  return d;
}

// From here on the list owns the instance: wrap_3d_sounds releases it once it has stopped, so a
// caller's pointer is good only until then.
void track(FMOD::Studio::EventInstance* inst) {
  std::lock_guard<std::mutex> lock(sound_list_mutex);
  playing_3d_sounds.push(inst);
}

void load_bank(const char* file) {
  char path[260];
  sformat(path, "sound/%s", file);
  // The length counts the NUL because sound_file_open reads the user data back as a C string.
  FMOD_STUDIO_BANK_INFO info = {int(sizeof(info)), path, int(strlen(path)) + 1, sound_file_open, sound_file_close,
                                sound_file_read, sound_file_seek};
  FMOD::Studio::Bank* bank = nullptr;
  FMOD_RESULT r = fmod_system->loadBankCustom(&info, FMOD_STUDIO_LOAD_BANK_NORMAL, &bank);
  if (r != FMOD_OK)
    debug("Error loading FMOD bank %s: %s", path, fmod_error_string(r));
  else
    debug("Loaded FMOD bank %s", path);
  if (!bank) return;
  r = bank->loadSampleData();
  if (r != FMOD_OK)
    debug("Error loading FMOD sample data from %s: %s", path, fmod_error_string(r));
  else
    debug("Loaded FMOD sample data from %s", path);
}

bool is_bank_name(const char* name) {
  size_t n = strlen(name);
  // The length test keeps name + n - 5 from pointing before a short name; the match is
  // case-sensitive.
  return n >= 5 && strcmp(name + n - 5, ".bank") == 0;
}

// Offset of d in the world that wraps every 512 units, in (-256, 256].
float wrapped_offset(float d) {
  // Dividing and truncating drops whole turns, and at most one correction brings the remainder
  // into range: 700 gives 188, -300 gives 212 and -256 gives 256.
  float f = d / 512.0f;
  float o = 512.0f * (f - std::trunc(f));
  if (o > 256.0f) o -= 512.0f;
  if (o <= -256.0f) o += 512.0f;
  return o;
}

}  // namespace

void init_fmod() {
  FMOD_RESULT r = FMOD::Studio::System::create(&fmod_system, FMOD_VERSION);
  if (r == FMOD_OK) r = fmod_system->initialize(512, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_NORMAL, nullptr);
  if (r != FMOD_OK) fatal("FMOD error: (%d) %s", int(r), fmod_error_string(r));
  char** files = PHYSFS_enumerateFiles("sound");
  // The list is null when the enumeration fails, hence the test of f before *f.
  for (char** f = files; f && *f; f++)
    if (is_bank_name(*f)) load_bank(*f);
  PHYSFS_freeList(files);
}

FMOD::Studio::EventDescription* get_sound_event(const char* name) {
  if (!fmod_system || !name) return nullptr;
  char path[256];
  sformat(path, "event:/sound/%s", name);
  return find_event(path, name, "sound");
}

FMOD::Studio::EventInstance* play_sound_event(const char* name) { return play_sound_event(get_sound_event(name)); }

FMOD::Studio::EventInstance* play_sound_event(FMOD::Studio::EventDescription* description) {
  if (!description) return nullptr;
  FMOD::Studio::EventInstance* inst = create_instance(description);
  if (inst) inst->start();
  return inst;
}

FMOD::Studio::EventInstance* play_sound_event(FMOD::Studio::EventDescription* description, __m128 position,
                                              __m128 velocity) {
  if (!description) return nullptr;
  FMOD::Studio::EventInstance* inst = create_instance(description);
  if (!inst) return nullptr;
  inst->start();
  FMOD_3D_ATTRIBUTES a = attributes_of(position, velocity);
  inst->set3DAttributes(&a);
  track(inst);
  return inst;
}

// Takes a full event path, without the prefix get_sound_event adds, and does not start the
// instance. Start it before the next wrap_3d_sounds, which releases whatever it finds stopped.
FMOD::Studio::EventInstance* load_sound_event(const char* path) {
  if (!fmod_system || !path) return nullptr;
  FMOD::Studio::EventDescription* d = find_event(path, path, "sound");
  FMOD::Studio::EventInstance* inst = d ? create_instance(d) : nullptr;
  if (inst) track(inst);
  return inst;
}

void update_3d_sound(FMOD::Studio::EventInstance* instance, __m128 position, __m128 velocity) {
  if (!instance) return;
  FMOD_3D_ATTRIBUTES a = attributes_of(position, velocity);
  instance->set3DAttributes(&a);
}

void start_music(const char* name) {
  // The old track ends before the name is looked at, so a null or unknown name leaves silence.
  // FMOD keeps a released instance alive until its fade-out is over.
  if (cur_music) {
    cur_music->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
    cur_music->release();
    cur_music = nullptr;
  }
  if (!fmod_system || !name) return;
  char path[256];
  sformat(path, "event:/music/%s", name);
  FMOD::Studio::EventDescription* d = find_event(path, name, "music");
  if (d) cur_music = create_instance(d);
  if (cur_music) cur_music->start();
}

void set_bus_volume(const char* path, float volume) {
  if (!fmod_system || !path) return;
  FMOD::Studio::Bus* bus = nullptr;
  FMOD_RESULT r = fmod_system->getBus(path, &bus);
  if (r != FMOD_OK) {
    debug("Error: bad FMOD bus %s: %s", path, fmod_error_string(r));
    return;
  }
  bus->setVolume(volume);
}

void stop_3d_sounds() {
  HeightmapData::stopSounds();
  std::lock_guard<std::mutex> lock(sound_list_mutex);
  for (FMOD::Studio::EventInstance* inst : playing_3d_sounds) {
    inst->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
    inst->release();
  }
  playing_3d_sounds.eraseAll();
}

void wrap_3d_sounds(__m128 listener) {
  alignas(16) float l[4];
  _mm_store_ps(l, listener);
  std::lock_guard<std::mutex> lock(sound_list_mutex);
  for (int i = 0; i < playing_3d_sounds.num;) {
    FMOD::Studio::EventInstance* inst = playing_3d_sounds[i];
    FMOD_STUDIO_PLAYBACK_STATE state;
    // A failed state query counts as stopped. The index stays put after the erase so that the
    // element now in this slot, if any, is checked too.
    if (inst->getPlaybackState(&state) != FMOD_OK || state == FMOD_STUDIO_PLAYBACK_STOPPED) {
      inst->release();
      playing_3d_sounds.eraseFast(i, 1);
      continue;
    }
    FMOD_3D_ATTRIBUTES a;
    if (inst->get3DAttributes(&a) == FMOD_OK) {
      // With the listener at x 500 and a sound at 10, the difference -490 wraps to 22 and the
      // sound moves to 522. Height does not wrap.
      FMOD_VECTOR p = {l[0] + wrapped_offset(a.position.x - l[0]), a.position.y, l[2] + wrapped_offset(a.position.z - l[2])};
      if (p.x != a.position.x || p.z != a.position.z) {
        a.position = p;
        inst->set3DAttributes(&a);
      }
    }
    i++;
  }
}
