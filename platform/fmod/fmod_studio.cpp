/*
 * Keeps an in-memory model of a sound system: text banks come in through the caller's file
 * callbacks and fill path-keyed tables of events and buses, and no audio is made. A System has to
 * be created and initialized before a bank loads or update() runs. Descriptions create instances,
 * but the System owns both, so callers hold plain pointers into it. Calls on an instance mostly
 * just record state; playback moves on only in advance(), which update() feeds with elapsed time
 * and which also frees finished instances.
 */
#include "fmod_studio.h"

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <sstream>

namespace {

// The steady clock never goes back, so a change of the system's wall-clock time can't give
// update() a negative step.
long long monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads the whole bank through the caller's callbacks; a read that fails or
// ends early fails the load with the callback's code.
FMOD_RESULT read_bank(const FMOD_STUDIO_BANK_INFO* info, void* userdata, std::string* out) {
  unsigned int size = 0;
  void* handle = nullptr;
  // The userdata doubles as the file name, so for this callback it must point to what the opener
  // expects as a name.
  FMOD_RESULT r = info->opencallback(static_cast<const char*>(userdata), &size, &handle, userdata);
  if (r != FMOD_OK) return r;
  // From here on the handle is open, so a failure is kept in r instead of returned, and
  // closecallback runs on every path.
  r = info->seekcallback ? info->seekcallback(handle, 0, userdata) : FMOD_OK;
  out->resize(size);
  unsigned int got = 0;
  while (r == FMOD_OK && got < size) {
    // Reads at most 4096 bytes at a time: a 10000-byte bank takes reads of 4096, 4096 and 1808 if
    // each is filled. A short read is fine, as the next one continues from got.
    unsigned int chunk = size - got < 4096 ? size - got : 4096, n = 0;
    r = info->readcallback(handle, &(*out)[got], chunk, &n, userdata);
    got += n;
    // A read that succeeds with no bytes would otherwise repeat forever.
    if (r == FMOD_OK && n == 0) r = FMOD_ERR_FILE_EOF;
  }
  info->closecallback(handle, userdata);
  return r;
}

}  // namespace

const char* fmod_error_string(int result) {
  switch (result) {
// Each entry of the result list expands to one case, so a code added there gets its message here
// without further edits. Two entries with the same value would not compile.
#define FMOD_RESULT_CASE(name, value, message) \
  case value:                                  \
    return message;
    FMOD_RESULT_LIST(FMOD_RESULT_CASE)
#undef FMOD_RESULT_CASE
  }
  return "Unknown error.";
}

namespace FMOD {
namespace Studio {

FMOD_RESULT EventDescription::createInstance(EventInstance** out) {
  if (!out) return FMOD_ERR_INVALID_PARAM;
  auto inst = std::make_unique<EventInstance>();
  // advance() reads the length through this pointer, so the description must outlive the instance.
  inst->description = this;
  inst->attributes.forward = {0, 0, 1};
  inst->attributes.up = {0, 1, 0};
  *out = inst.get();
  // The System takes ownership; the pointer given to the caller is good until advance() erases the
  // instance or the System is released.
  system->instances.push_back(std::move(inst));
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getLength(int* ms) const {
  // Rounds to the nearest millisecond: 1.2346 s gives 1235.
  if (!ms) return FMOD_ERR_INVALID_PARAM;
  *ms = int(lengthSeconds * 1000.0f + 0.5f);
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getPath(char* out, int size, int* retrieved) const {
  if (size < 0 || (size > 0 && !out)) return FMOD_ERR_INVALID_PARAM;
  int whole = int(path.size()) + 1;
  if (retrieved) *retrieved = whole;
  // Size 0 is a way to ask for the needed length: retrieved is already set, and the result is
  // FMOD_ERR_TRUNCATED unless the path is empty.
  if (size == 0) return whole == 1 ? FMOD_OK : FMOD_ERR_TRUNCATED;
  // n leaves room for the terminator. For an 8-character path whole is 9: size 9 copies all 8 and
  // returns FMOD_OK, size 5 copies 4 and reports truncation.
  int n = whole < size ? whole - 1 : size - 1;
  memcpy(out, path.data(), size_t(n));
  out[n] = 0;
  return whole <= size ? FMOD_OK : FMOD_ERR_TRUNCATED;
}

FMOD_RESULT EventInstance::start() {
  state = FMOD_STUDIO_PLAYBACK_STARTING;
  // Also restarts an instance that is already playing, from the last position set with
  // setTimelinePosition, or 0.
  playedSeconds = startPositionMs * 0.001;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::stop(FMOD_STUDIO_STOP_MODE mode) {
  // Without this, a stop with fade-out would move a stopped instance back to STOPPING until the
  // next advance().
  if (state == FMOD_STUDIO_PLAYBACK_STOPPED) return FMOD_OK;
  state = mode == FMOD_STUDIO_STOP_IMMEDIATE ? FMOD_STUDIO_PLAYBACK_STOPPED : FMOD_STUDIO_PLAYBACK_STOPPING;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::release() {
  // Only marks the instance: it plays on, and advance() frees it once it is stopped. One that was
  // never started goes at the next advance().
  released = true;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* out) const {
  *out = state;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::get3DAttributes(FMOD_3D_ATTRIBUTES* out) const {
  *out = attributes;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::set3DAttributes(const FMOD_3D_ATTRIBUTES* in) {
  if (!in) return FMOD_ERR_INVALID_PARAM;
  attributes = *in;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::setParameterByName(const char* name, float value) {
  if (!name) return FMOD_ERR_INVALID_PARAM;
  parameters[name] = value;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getParameterByName(const char* name, float* value) const {
  // A null name and one never set end the same way, as not found; no defaults come from the bank.
  auto it = name ? parameters.find(name) : parameters.end();
  if (it == parameters.end()) return FMOD_ERR_EVENT_NOTFOUND;
  *value = it->second;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::setProperty(FMOD_STUDIO_EVENT_PROPERTY index, float value) {
  if (index < 0 || index >= FMOD_STUDIO_EVENT_PROPERTY_MAX) return FMOD_ERR_INVALID_PARAM;
  properties[index] = value;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getProperty(FMOD_STUDIO_EVENT_PROPERTY index, float* value) const {
  if (index < 0 || index >= FMOD_STUDIO_EVENT_PROPERTY_MAX || !value) return FMOD_ERR_INVALID_PARAM;
  *value = properties[index];
  return FMOD_OK;
}

FMOD_RESULT EventInstance::setTimelinePosition(int ms) {
  if (ms < 0) return FMOD_ERR_INVALID_PARAM;
  // Kept apart from playedSeconds so that later starts begin here too, while the line below moves
  // the current playback at once.
  startPositionMs = ms;
  playedSeconds = ms * 0.001;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getTimelinePosition(int* ms) const {
  if (!ms) return FMOD_ERR_INVALID_PARAM;
  *ms = int(playedSeconds * 1000.0);
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getDescription(EventDescription** out) const {
  if (!out) return FMOD_ERR_INVALID_PARAM;
  *out = description;
  return description ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT Bus::setVolume(float v) {
  volume = v;
  return FMOD_OK;
}
FMOD_RESULT Bus::getVolume(float* v) const {
  *v = volume;
  return FMOD_OK;
}
FMOD_RESULT Bus::setPaused(bool p) {
  paused = p;
  return FMOD_OK;
}
FMOD_RESULT Bus::getPaused(bool* p) const {
  *p = paused;
  return FMOD_OK;
}

FMOD_RESULT Bank::loadSampleData() {
  sampleDataLoaded = true;
  return FMOD_OK;
}

FMOD_RESULT System::create(System** out, unsigned int headerVersion) {
  if (headerVersion != FMOD_VERSION) return FMOD_ERR_HEADER_MISMATCH;
  *out = new System;
  return FMOD_OK;
}

FMOD_RESULT System::initialize(int maxChannels, unsigned int, unsigned int, void*) {
  if (initialized) return FMOD_ERR_INITIALIZED;
  if (maxChannels <= 0) return FMOD_ERR_INVALID_PARAM;
  initialized = true;
  lastUpdateNs = monotonic_ns();
  return FMOD_OK;
}

FMOD_RESULT System::loadBankCustom(const FMOD_STUDIO_BANK_INFO* info, unsigned int, Bank** out) {
  if (out) *out = nullptr;
  if (!initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  if (!info || info->size != int(sizeof(FMOD_STUDIO_BANK_INFO)) || !info->opencallback || !info->readcallback ||
      !info->closecallback)
    return FMOD_ERR_INVALID_PARAM;
  // A positive userdatalength serves only as a flag: userdata is then read as a terminated string,
  // which becomes the bank's name. Otherwise the name stays empty, and the duplicate check below
  // skips such banks.
  std::string name = info->userdatalength > 0 ? std::string(static_cast<const char*>(info->userdata)) : std::string();
  void* userdata = info->userdatalength > 0 ? name.data() : info->userdata;
  std::string text;
  FMOD_RESULT r = read_bank(info, userdata, &text);
  if (r != FMOD_OK) return r;
  for (auto& b : banks)
    if (!name.empty() && b->name == name) return FMOD_ERR_EVENT_ALREADY_LOADED;
  auto bank = std::make_unique<Bank>();
  bank->name = name;
  r = parseBank(text, bank.get());
  if (r != FMOD_OK) return r;
  if (out) *out = bank.get();
  banks.push_back(std::move(bank));
  return FMOD_OK;
}

FMOD_RESULT System::parseBank(const std::string& text, Bank* bank) {
  std::istringstream in(text);
  std::string line;
  // rfind from position 0 is a prefix test, so a carriage return after the header does no harm.
  if (!std::getline(in, line) || line.rfind("QYBANK 1", 0) != 0) return FMOD_ERR_FORMAT;
  std::vector<std::pair<std::string, float>> newEvents;
  std::vector<std::string> newBuses;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string kind, path;
    if (!(words >> kind) || kind[0] == '#') continue;
    if (!(words >> path)) return FMOD_ERR_FORMAT;
    if (kind == "event") {
      float length = 0;
      if (!(words >> length)) length = 0;
      newEvents.push_back({path, length});
    } else if (kind == "bus") {
      newBuses.push_back(path);
    } else {
      return FMOD_ERR_FORMAT;
    }
  }
  // Only a bank that parsed whole changes the system.
  for (auto& [path, length] : newEvents) {
    auto& d = events[path];
    // An event that an earlier bank defined keeps its object and takes the new length, so pointers
    // held by callers and instances stay valid. Buses below likewise keep their volume and pause.
    if (!d) d = std::make_unique<EventDescription>();
    d->path = path;
    d->lengthSeconds = length;
    d->system = this;
    bank->eventPaths.push_back(path);
  }
  for (auto& path : newBuses) {
    auto& b = buses[path];
    if (!b) b = std::make_unique<Bus>();
    b->path = path;
  }
  return FMOD_OK;
}

FMOD_RESULT System::getEvent(const char* path, EventDescription** out) {
  if (!path || !out) return FMOD_ERR_INVALID_PARAM;
  auto it = events.find(path);
  if (it == events.end()) return FMOD_ERR_EVENT_NOTFOUND;
  *out = it->second.get();
  return FMOD_OK;
}

FMOD_RESULT System::getBus(const char* path, Bus** out) {
  if (!path || !out) return FMOD_ERR_INVALID_PARAM;
  auto it = buses.find(path);
  if (it == buses.end()) return FMOD_ERR_EVENT_NOTFOUND;
  *out = it->second.get();
  return FMOD_OK;
}

FMOD_RESULT System::setListenerAttributes(int index, const FMOD_3D_ATTRIBUTES* attributes) {
  if (index != 0 || !attributes) return FMOD_ERR_INVALID_PARAM;
  listener = *attributes;
  return FMOD_OK;
}

FMOD_RESULT System::getListenerAttributes(int index, FMOD_3D_ATTRIBUTES* attributes) const {
  if (index != 0 || !attributes) return FMOD_ERR_INVALID_PARAM;
  *attributes = listener;
  return FMOD_OK;
}

void System::advance(double seconds) {
  // STARTING and STOPPING each last until the next call and use none of its time. A 2 s event
  // started at 0 and advanced by 1 s three times goes to PLAYING at 0, then to 1 s, then stops at
  // 2 s. Length 0 never ends by itself.
  for (auto& inst : instances) {
    switch (inst->state) {
      case FMOD_STUDIO_PLAYBACK_STARTING:
        inst->state = FMOD_STUDIO_PLAYBACK_PLAYING;
        break;
      case FMOD_STUDIO_PLAYBACK_STOPPING:
        inst->state = FMOD_STUDIO_PLAYBACK_STOPPED;
        break;
      case FMOD_STUDIO_PLAYBACK_PLAYING:
        inst->playedSeconds += seconds;
        if (inst->description->lengthSeconds > 0 && inst->playedSeconds >= inst->description->lengthSeconds)
          inst->state = FMOD_STUDIO_PLAYBACK_STOPPED;
        break;
      default:
        break;
    }
  }
  std::erase_if(instances, [](const std::unique_ptr<EventInstance>& i) {
    return i->released && i->state == FMOD_STUDIO_PLAYBACK_STOPPED;
  });
}

FMOD_RESULT System::update() {
  if (!initialized) return FMOD_ERR_STUDIO_UNINITIALIZED;
  long long now = monotonic_ns();
  // The first update counts from initialize(), which set lastUpdateNs.
  advance(double(now - lastUpdateNs) * 1e-9);
  lastUpdateNs = now;
  return FMOD_OK;
}

FMOD_RESULT System::release() {
  // Frees the banks, descriptions, buses and instances with it, so no pointer obtained from this
  // System may be used afterwards.
  delete this;
  return FMOD_OK;
}

}  // namespace Studio
}  // namespace FMOD
