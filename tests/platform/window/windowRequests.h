// What the layers asked of the window, seen from the test program: it defines
// the library calls below itself, counts each and passes it on.
#pragma once

struct WindowRequests {
  int shows = 0;            // XMapRaised
  int showsAfterLoss = 0;   // of those, made once the window's loss was noted
  int puts = 0;             // SDL_UpdateWindowSurface: a frame put into the window
  int putsAfterLoss = 0;    // of those, made once the window's loss was noted
  int modeChanges = 0;      // SDL_SetWindowFullscreen
  int eventPollsAfterConnectionLoss = 0;  // SDL_PollEvent once the display's connection was lost
};

extern WindowRequests window_requests;
