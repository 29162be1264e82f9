/*
 * Stands in for the Steam client with a few file-level variables. SteamAPI_Init copies the
 * simulated client flag, and that copy gates the accessors, posting and delivery, so a later
 * change of the flag counts only at the next init. Posted callbacks wait in a queue until
 * SteamAPI_RunCallbacks.
 */
#include "steam_layer.h"

#include <cstring>
#include <vector>

namespace {

struct Posted {
  int id;
  std::vector<uint8_t> param;
};

bool client_running = false;
bool api_started = false;
std::vector<CCallbackBase*> registered;
std::vector<Posted> posted;

class InertInput final : public ISteamInput {
 public:
  bool Init(bool) override { return api_started; }
  bool Shutdown() override { return true; }
};
InertInput inert_input;

}  // namespace

bool SteamAPI_Init() {
  api_started = client_running;
  return api_started;
}

void SteamAPI_Shutdown() {
  api_started = false;
  // Undelivered callbacks are dropped, but registrations stay for a later init.
  posted.clear();
}

void SteamAPI_RunCallbacks() {
  if (!api_started) return;
  std::vector<Posted> batch;
  // Callbacks posted by a running handler land in the emptied queue and wait for the next call, so
  // this loop always ends.
  batch.swap(posted);
  for (Posted& p : batch)
    for (size_t i = 0; i < registered.size(); i++)
      if (registered[i]->m_iCallback == p.id) registered[i]->Run(p.param.data());
}

void SteamAPI_RegisterCallback(CCallbackBase* callback, int callbackId) {
  callback->m_iCallback = callbackId;
  callback->m_nCallbackFlags |= 1;
  registered.push_back(callback);
}

void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
  for (size_t i = 0; i < registered.size(); i++)
    if (registered[i] == callback) {
      registered.erase(registered.begin() + long(i));
      break;
    }
  callback->m_nCallbackFlags &= uint8_t(~1);
}

HSteamUser SteamAPI_GetHSteamUser() { return api_started ? 1 : 0; }

ISteamInput* SteamInput() { return api_started ? &inert_input : nullptr; }

void steam_layer_simulate_client(bool running) { client_running = running; }

void steam_layer_post_callback(int callbackId, const void* param, int size) {
  if (!api_started) return;
  Posted p{callbackId, std::vector<uint8_t>(size_t(size))};
  // The bytes are copied, so the caller's buffer need not last until delivery.
  if (size > 0) memcpy(p.param.data(), param, size_t(size));
  posted.push_back(std::move(p));
}
