// Putting a presented frame into the window. The GL context draws into no
// window (glContext.h): the frame is fitted to the window's size in a texture,
// black bars where the aspects differ, read back into the window's surface,
// and SDL puts that into the window; under X11 a shared-memory (else a plain)
// PutImage with a GC on the window, then one round trip. Nothing holds the
// server, whatever the program's priority, and a window destroyed from outside
// meanwhile only fails those requests with errors that name it, which the
// window layer takes for the window's loss.
#include <SDL2/SDL.h>

#include "device_state.h"
#include "displayErrors.h"
#include "gl.h"
#include "shownPicture.h"

namespace {

// The frame in a texture of w x h, scaled to fit with its aspect kept. Only a
// window of the frame's own size takes the frame as it is: one a pixel larger
// shows it unscaled too, yet the readback takes the window's whole size.
unsigned fitted_frame(DeviceState& s, int w, int h) {
  if (w == s.frontWidth && h == s.frontHeight) return s.frontTexture;
  const WinRect r = fit_picture(w, h, s.frontWidth, s.frontHeight).shown;
  if (!s.fittedTexture || s.fittedWidth != w || s.fittedHeight != h) {
    glDeleteTextures(1, &s.fittedTexture);
    s.fittedTexture = make_gl_texture(D3DFMT_X8R8G8B8, w, h, 1);
    s.fittedWidth = w, s.fittedHeight = h;
  }
  glNamedFramebufferTexture(s.readFbo, GL_COLOR_ATTACHMENT0, s.frontTexture, 0);
  glNamedFramebufferTexture(s.writeFbo, GL_COLOR_ATTACHMENT0, s.fittedTexture, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const float black[4] = {0, 0, 0, 1};
  glClearNamedFramebufferfv(s.writeFbo, GL_COLOR, 0, black);
  glBlitNamedFramebuffer(s.readFbo, s.writeFbo, 0, 0, s.frontWidth, s.frontHeight, r.left, r.top, r.right, r.bottom,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glNamedFramebufferTexture(s.readFbo, GL_COLOR_ATTACHMENT0, 0, 0);
  glNamedFramebufferTexture(s.writeFbo, GL_COLOR_ATTACHMENT0, 0, 0);
  apply_render_states(s);
  return s.fittedTexture;
}

// Rows top first, as the surface keeps them. A surface of another layout than
// 32-bit XRGB (a desktop of another depth) takes a converted copy.
void read_into(unsigned texture, SDL_Surface* to) {
  const Uint32 f = to->format->format;
  const bool same = f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
  DynArray<uint8_t> copy;
  if (!same) copy.resize(to->w * to->h * 4);
  uint8_t* at = same ? static_cast<uint8_t*>(to->pixels) : copy.data;
  const int pitch = same ? to->pitch : to->w * 4;
  glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
  glGetTextureSubImage(texture, 0, 0, 0, 0, to->w, to->h, 1, GL_BGRA, GL_UNSIGNED_BYTE, pitch * to->h, at);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (!same) SDL_ConvertPixels(to->w, to->h, SDL_PIXELFORMAT_ARGB8888, at, pitch, f, to->pixels, to->pitch);
}

}  // namespace

// Once the window or the connection is known lost nothing is put into it;
// making its surface waits for the server, and so learns of a loss.
void show_on_window(DeviceState& s) {
  if (display_connection_lost() || display_window_lost()) return;
  SDL_Surface* shown = SDL_GetWindowSurface(s.window);
  if (!shown || shown->w <= 0 || shown->h <= 0 || display_window_lost()) return;
  read_into(fitted_frame(s, shown->w, shown->h), shown);
  SDL_UpdateWindowSurface(s.window);
}
