/*
 * Puts counting wrappers in front of four Xlib and SDL functions, which tally into one shared
 * record and return the library's own result unchanged.
 */
#include "windowRequests.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include "displayErrors.h"

WindowRequests window_requests;

namespace {
template <typename F>
F library_call(const char* name) {
  // RTLD_NEXT skips this program's own definition; a plain lookup could find the wrapper again and
  // recurse without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int XMapRaised(Display* d, Window w) {
  static auto call = library_call<int (*)(Display*, Window)>("XMapRaised");
  window_requests.shows++;
  if (display_window_lost()) window_requests.showsAfterLoss++;
  return call(d, w);
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* w) {
  static auto call = library_call<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
  window_requests.puts++;
  // Tested before the call goes on, so the put that first meets the loss is not counted as after
  // it.
  if (display_window_lost()) window_requests.putsAfterLoss++;
  return call(w);
}

extern "C" int SDL_SetWindowFullscreen(SDL_Window* w, Uint32 flags) {
  static auto call = library_call<int (*)(SDL_Window*, Uint32)>("SDL_SetWindowFullscreen");
  window_requests.modeChanges++;
  return call(w, flags);
}

extern "C" int SDL_PollEvent(SDL_Event* e) {
  static auto call = library_call<int (*)(SDL_Event*)>("SDL_PollEvent");
  if (display_connection_lost()) window_requests.eventPollsAfterConnectionLoss++;
  return call(e);
}
