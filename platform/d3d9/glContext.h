// The device's GL context. Inside the render layer.
#pragma once

#include <span>

// Where a context is sought. A vendor's driver offers its graphics cards as
// hardware devices of EGL's device platform (EGL_EXT_platform_device), and
// no surfaceless platform; Mesa lists its software rasteriser there as a
// software device too, and offers its surfaceless platform.
enum class GlPlatform { hardwareDevice, softwareDevice, surfaceless };

struct GlContext;

// A GL 4.5 core context current on no drawable at all: every frame is drawn
// into textures, so the driver never needs the program's window. Made on a
// window, the driver looked at the window's size and swapped into it, and a
// window destroyed from outside between the two made its rasteriser write
// past a one-page image; nor does the context need an X connection (SDL's
// offscreen driver has none). Made on the first of `tried` that gives one,
// each of its devices in the order EGL lists them, with the device and the
// renderer in the log; null when none does, with each reason in the log.
GlContext* make_gl_context(std::span<const GlPlatform> tried);
void delete_gl_context(GlContext* context);
// A context of the layer is current on this thread.
bool gl_context_current();
