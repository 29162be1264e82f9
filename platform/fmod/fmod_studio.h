// The FMOD-Studio-shaped sound layer. It keeps the state callers observe
// (banks, event descriptions, instances with their playback state, parameters,
// 3D attributes, buses, the listener) and produces no audio.
//
// Bank files are text in this layer's own format, read through the caller's
// file callbacks:
//   QYBANK 1
//   event <path> [length in seconds; 0 or absent: plays until stopped]
//   bus <path>
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fmod_results.h"

#define FMOD_VERSION 0x00011009
#define FMOD_STUDIO_INIT_NORMAL 0
#define FMOD_INIT_NORMAL 0
#define FMOD_STUDIO_LOAD_BANK_NORMAL 0

struct FMOD_VECTOR {
  float x, y, z;
};

struct FMOD_3D_ATTRIBUTES {
  FMOD_VECTOR position;
  FMOD_VECTOR velocity;
  FMOD_VECTOR forward;
  FMOD_VECTOR up;
};

enum FMOD_STUDIO_PLAYBACK_STATE {
  FMOD_STUDIO_PLAYBACK_PLAYING,
  FMOD_STUDIO_PLAYBACK_SUSTAINING,
  FMOD_STUDIO_PLAYBACK_STOPPED,
  FMOD_STUDIO_PLAYBACK_STARTING,
  FMOD_STUDIO_PLAYBACK_STOPPING,
};

enum FMOD_STUDIO_EVENT_PROPERTY {
  FMOD_STUDIO_EVENT_PROPERTY_CHANNELPRIORITY,
  FMOD_STUDIO_EVENT_PROPERTY_SCHEDULE_DELAY,
  FMOD_STUDIO_EVENT_PROPERTY_SCHEDULE_LOOKAHEAD,
  FMOD_STUDIO_EVENT_PROPERTY_MINIMUM_DISTANCE,
  FMOD_STUDIO_EVENT_PROPERTY_MAXIMUM_DISTANCE,
  FMOD_STUDIO_EVENT_PROPERTY_MAX
};

enum FMOD_STUDIO_STOP_MODE { FMOD_STUDIO_STOP_ALLOWFADEOUT, FMOD_STUDIO_STOP_IMMEDIATE };

typedef FMOD_RESULT (*FMOD_FILE_OPEN_CALLBACK)(const char* name, unsigned int* filesize, void** handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSE_CALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READ_CALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                                               void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEK_CALLBACK)(void* handle, unsigned int pos, void* userdata);

struct FMOD_STUDIO_BANK_INFO {
  int size;  // sizeof this record
  void* userdata;
  int userdatalength;  // non-zero: the layer keeps its own copy of userdata
  FMOD_FILE_OPEN_CALLBACK opencallback;
  FMOD_FILE_CLOSE_CALLBACK closecallback;
  FMOD_FILE_READ_CALLBACK readcallback;
  FMOD_FILE_SEEK_CALLBACK seekcallback;
};

namespace FMOD {
namespace Studio {

class System;

class EventDescription {
 public:
  std::string path;
  float lengthSeconds = 0;  // 0: until stopped
  System* system = nullptr;

  FMOD_RESULT createInstance(class EventInstance** out);
  // In milliseconds; 0 for an event that plays until stopped.
  FMOD_RESULT getLength(int* ms) const;
  // The path, terminated and cut to size - 1 characters (FMOD_ERR_TRUNCATED when
  // cut); retrieved is the whole path's length with its terminator.
  FMOD_RESULT getPath(char* out, int size, int* retrieved) const;
};

class EventInstance {
 public:
  EventDescription* description = nullptr;
  FMOD_STUDIO_PLAYBACK_STATE state = FMOD_STUDIO_PLAYBACK_STOPPED;
  FMOD_3D_ATTRIBUTES attributes = {};
  std::map<std::string, float> parameters;
  double playedSeconds = 0;
  int startPositionMs = 0;  // where start() begins, set by setTimelinePosition
  bool released = false;
  float properties[FMOD_STUDIO_EVENT_PROPERTY_MAX] = {-1, -1, -1, -1, -1};  // -1: the event's default

  FMOD_RESULT start();
  FMOD_RESULT stop(FMOD_STUDIO_STOP_MODE mode);
  FMOD_RESULT release();
  FMOD_RESULT getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* out) const;
  FMOD_RESULT get3DAttributes(FMOD_3D_ATTRIBUTES* out) const;
  FMOD_RESULT set3DAttributes(const FMOD_3D_ATTRIBUTES* in);
  FMOD_RESULT setParameterByName(const char* name, float value);
  FMOD_RESULT getParameterByName(const char* name, float* value) const;
  FMOD_RESULT setProperty(FMOD_STUDIO_EVENT_PROPERTY index, float value);
  FMOD_RESULT getProperty(FMOD_STUDIO_EVENT_PROPERTY index, float* value) const;
  FMOD_RESULT setTimelinePosition(int ms);
  FMOD_RESULT getTimelinePosition(int* ms) const;
  FMOD_RESULT getDescription(EventDescription** out) const;
};

class Bus {
 public:
  std::string path;
  float volume = 1;
  bool paused = false;

  FMOD_RESULT setVolume(float v);
  FMOD_RESULT getVolume(float* v) const;
  FMOD_RESULT setPaused(bool p);
  FMOD_RESULT getPaused(bool* p) const;
};

class Bank {
 public:
  std::string name;
  std::vector<std::string> eventPaths;
  bool sampleDataLoaded = false;

  FMOD_RESULT loadSampleData();
};

class System {
 public:
  static FMOD_RESULT create(System** out, unsigned int headerVersion = FMOD_VERSION);

  FMOD_RESULT initialize(int maxChannels, unsigned int studioFlags, unsigned int flags, void* extraDriverData);
  FMOD_RESULT loadBankCustom(const FMOD_STUDIO_BANK_INFO* info, unsigned int flags, Bank** out);
  FMOD_RESULT getEvent(const char* path, EventDescription** out);
  FMOD_RESULT getBus(const char* path, Bus** out);
  FMOD_RESULT setListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES* attributes);
  FMOD_RESULT getListenerAttributes(int listener, FMOD_3D_ATTRIBUTES* attributes) const;
  // Advances playback by the time since the last update and frees released, stopped instances.
  FMOD_RESULT update();
  // Tests drive time explicitly.
  void advance(double seconds);
  FMOD_RESULT release();

  int liveInstanceCount() const { return int(instances.size()); }

 private:
  friend class EventDescription;
  bool initialized = false;
  std::vector<std::unique_ptr<Bank>> banks;
  std::map<std::string, std::unique_ptr<EventDescription>> events;
  std::map<std::string, std::unique_ptr<Bus>> buses;
  std::vector<std::unique_ptr<EventInstance>> instances;
  FMOD_3D_ATTRIBUTES listener = {};
  long long lastUpdateNs = 0;

  FMOD_RESULT parseBank(const std::string& text, Bank* bank);
};

}  // namespace Studio
}  // namespace FMOD
