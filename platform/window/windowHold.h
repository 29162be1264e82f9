// Keeping the window from being destroyed from outside. Inside the window layer.
#pragma once

struct SDL_Window;

// While held, the window cannot be destroyed from outside: under X11 the
// server serves no other client meanwhile. Hold it briefly, and only for
// requests the server answers alone (none that waits for the window manager).
class WindowHold {
 public:
  explicit WindowHold(SDL_Window* window);
  ~WindowHold();
  WindowHold(const WindowHold&) = delete;
  WindowHold& operator=(const WindowHold&) = delete;

  // It was destroyed before it could be held; the loss is noted as any other
  // request on a lost window notes it.
  bool windowGone() const { return gone; }

 private:
  SDL_Window* grabbedFor = nullptr;
  bool gone = false;
};
