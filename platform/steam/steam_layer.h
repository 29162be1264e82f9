// The Steamworks surface the engine calls. There is no Steam client on this
// platform: SteamAPI_Init reports it as not running, and Steam Input is inert.
// A test can stand in for a running client (steam_layer_simulate_client) and
// post callbacks, so the engine's wrapper is exercised both ways.
#pragma once

#include <cstdint>

typedef uint64_t SteamAPICall_t;
typedef int32_t HSteamUser;

class CCallbackBase {
 public:
  virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
  virtual void Run(void* param) = 0;
  virtual int GetCallbackSizeBytes() = 0;

 protected:
  ~CCallbackBase() = default;

 public:
  uint8_t m_nCallbackFlags = 0;
  int m_iCallback = 0;
};

bool SteamAPI_Init();
void SteamAPI_Shutdown();
void SteamAPI_RunCallbacks();
void SteamAPI_RegisterCallback(CCallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(CCallbackBase* callback);
HSteamUser SteamAPI_GetHSteamUser();

class ISteamInput {
 public:
  virtual bool Init(bool explicitlyCallRunFrame) = 0;
  virtual bool Shutdown() = 0;

 protected:
  ~ISteamInput() = default;
};
// The versioned accessor; null while no client runs.
ISteamInput* SteamInput();

// Test seam: behave as if a client were running, and queue a callback that the
// next SteamAPI_RunCallbacks delivers to every registration of that id.
void steam_layer_simulate_client(bool running);
void steam_layer_post_callback(int callbackId, const void* param, int size);
