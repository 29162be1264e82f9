// The device's GL context. Inside the render layer.
#pragma once

// A GL 4.5 core context current on no drawable at all, on Mesa's surfaceless
// EGL platform: every frame is drawn into textures, so the driver never needs
// the program's window. Made on a window, the driver looked at the window's
// size and swapped into it, and a window destroyed from outside between the
// two made its rasteriser write past a one-page image; nor does the context
// need an X connection (SDL's offscreen driver has none). Null when none can
// be made, with the reason in the log.
void* make_gl_context();
void delete_gl_context(void* context);
// A context of the layer is current on this thread.
bool gl_context_current();
