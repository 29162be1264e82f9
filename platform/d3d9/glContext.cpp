#include "glContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "misc/qy_fatal.h"

namespace {

// Started with the first context and kept for the process: ended, it unloads
// the driver, whose frames the leak checker then cannot name.
EGLDisplay display = EGL_NO_DISPLAY;

bool start_display() {
  if (display != EGL_NO_DISPLAY) return true;
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay d = get_display ? get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) {
    debug("d3d9gl: no surfaceless EGL display (error 0x%x)", eglGetError());
    return false;
  }
  display = d;
  return true;
}

}  // namespace

void* make_gl_context() {
  if (!start_display() || !eglBindAPI(EGL_OPENGL_API)) return nullptr;
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext c = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (c != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) return c;
  debug("d3d9gl: no OpenGL 4.5 core context (EGL error 0x%x)", eglGetError());
  if (c != EGL_NO_CONTEXT) eglDestroyContext(display, c);
  return nullptr;
}

void delete_gl_context(void* context) {
  if (eglGetCurrentContext() == context) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
}

bool gl_context_current() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }
