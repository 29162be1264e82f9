/*
 * Keeps Steam's life cycle and a list of callback objects behind one flag, steam_initialized.
 * init_steam must succeed before callbacks can be registered, run_steam_callbacks then delivers
 * them by pumping the API, and close_steam undoes it all.
 */
#include "steam.h"

#include "cont/qy_dynArray.h"
#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"
#include "steam_layer.h"

namespace {

// Adapts a plain function to Steam's callback interface; deleting the object also unregisters it.
class SteamCallback final : public CCallbackBase {
 public:
  void (*fn)(void* param);
  int callbackId;
  int paramSize;

  SteamCallback(void* f, int id, int size) : fn(reinterpret_cast<void (*)(void*)>(f)), callbackId(id), paramSize(size) {}
  ~SteamCallback() { SteamAPI_UnregisterCallback(this); }

  void Run(void* param, bool, SteamAPICall_t) override { fn(param); }
  void Run(void* param) override { fn(param); }
  int GetCallbackSizeBytes() override { return paramSize; }
};

bool steam_initialized = false;
DynArray<SteamCallback*> steam_callbacks;

}  // namespace

void init_steam() {
  if (!SteamAPI_Init()) {
    debug("Error initializing Steam API");
    return;
  }
  debug("Steam API init OK");
  steam_initialized = true;
  ISteamInput* input = SteamInput();
  if (input && input->Init(false)) debug("Steam input init OK");
}

void close_steam() {
  if (!steam_initialized) return;
  // The destructors call into the API, so they must run before SteamAPI_Shutdown.
  for (int i = steam_callbacks.num - 1; i >= 0; i--) delete steam_callbacks[i];
  steam_callbacks.clear();
  if (ISteamInput* input = SteamInput()) input->Shutdown();
  SteamAPI_Shutdown();
  steam_initialized = false;
}

bool is_steam_initialized() { return steam_initialized; }

void _register_steam_callback(void* fn, int callbackId, int paramSize) {
  // Registrations made before init_steam has succeeded are dropped, not queued.
  if (!steam_initialized) return;
  auto* cb = new SteamCallback(fn, callbackId, paramSize);
  SteamAPI_RegisterCallback(cb, callbackId);
  steam_callbacks.push(cb);
}

void remove_steam_callback(void* fn) {
  // Walks backwards so that erasing at i cannot make it skip an unchecked entry, and removes every
  // registration of fn.
  for (int i = steam_callbacks.num - 1; i >= 0; i--) {
    SteamCallback* cb = steam_callbacks[i];
    if (reinterpret_cast<void*>(cb->fn) != fn) continue;
    steam_callbacks.eraseFast(i, 1);
    delete cb;
  }
}

void run_steam_callbacks() {
  ProfilerBlock block("run_steam_callbacks", 0);
  if (steam_initialized) SteamAPI_RunCallbacks();
}
