/*
 * Creates an OpenGL context through EGL without any surface, trying a list of platforms until one
 * works. make_gl_context sends each entry either straight to make_on or to make_on_devices, which
 * calls make_on for each matching EGL device. make_on opens the display, then creates the context
 * and leaves it current on the calling thread. A step that fails is logged and yields null, which
 * moves the search on. The caller owns the result and ends it with delete_gl_context.
 */
#include "glContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

#include "gl.h"
#include "misc/qy_fatal.h"

struct GlContext {
  // Never terminated, the same for every context on its device: ended, it
  // would unload the driver, whose frames the leak checker then cannot name.
  EGLDisplay display;
  EGLContext context;
};

namespace {

// Upper limit of devices asked for; any that EGL has beyond this number are not tried.
constexpr int MAX_DEVICES = 16;

template <class Function>
Function egl_function(const char* name) {
  // Extension functions are looked up at run time and may be null. The cast is unchecked, so
  // Function has to be the prototype that belongs to the name.
  return reinterpret_cast<Function>(eglGetProcAddress(name));
}

// `name` is a whole word of the space-separated `list`.
bool has_extension(const char* list, const char* name) {
  size_t n = strlen(name);
  // Looking for EGL_EXT_device_drm also hits the front of EGL_EXT_device_drm_render_node; the
  // character after the hit is '_', so it is passed over and the search goes on behind it. A null
  // list has no extensions.
  for (const char* at = list ? strstr(list, name) : nullptr; at; at = strstr(at + n, name))
    if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) return true;
  return false;
}

EGLDisplay start_display(EGLenum platform, void* native, const char* what) {
  auto get_display = egl_function<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
  EGLDisplay d = get_display ? get_display(platform, native, nullptr) : EGL_NO_DISPLAY;
  if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
  debug("d3d9gl: no EGL display on %s (error 0x%x)", what, eglGetError());
  return EGL_NO_DISPLAY;
}

EGLContext start_context(EGLDisplay d, const char* what) {
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // The API must be bound first, because EGL creates OpenGL ES contexts by default. No config is
  // chosen, as there is no surface for it to match.
  EGLContext c = eglBindAPI(EGL_OPENGL_API) ? eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs)
                                            : EGL_NO_CONTEXT;
  // A context that cannot be made current without surfaces counts as a failure too.
  if (c != EGL_NO_CONTEXT && eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) return c;
  // Logged before the clean-up, since eglGetError reports on the latest EGL call and would
  // otherwise describe eglDestroyContext.
  debug("d3d9gl: no OpenGL 4.5 core context on %s (EGL error 0x%x)", what, eglGetError());
  if (c != EGL_NO_CONTEXT) eglDestroyContext(d, c);
  return EGL_NO_CONTEXT;
}

GlContext* make_on(EGLenum platform, void* native, const char* what) {
  EGLDisplay d = start_display(platform, native, what);
  EGLContext c = d != EGL_NO_DISPLAY ? start_context(d, what) : EGL_NO_CONTEXT;
  if (c == EGL_NO_CONTEXT) return nullptr;
  // Works only because start_context left the new context current.
  const GLubyte* renderer = glGetString(GL_RENDERER);
  debug("d3d9gl: OpenGL on %s (%s), renderer %s", what, eglQueryString(d, EGL_VENDOR),
        renderer ? reinterpret_cast<const char*>(renderer) : "unnamed");
  return new GlContext{d, c};
}

// The device for the log: its kind, its place in EGL's list and its file
// where its driver tells it (Mesa's software device has none).
void name_device(char (&what)[160], const char* kind, int index, EGLDeviceEXT device, const char* extensions) {
  // Not checked for null here: make_on_devices gives up before this call when the same function is
  // missing.
  auto query = egl_function<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
  const char* file = nullptr;
  // The render node is preferred, and the primary node is asked for only when that gave no file.
  // The text then reads, say, "hardware device 0 at /dev/dri/renderD128".
  if (has_extension(extensions, "EGL_EXT_device_drm_render_node"))
    file = query(device, EGL_DRM_RENDER_NODE_FILE_EXT);
  if (!file && has_extension(extensions, "EGL_EXT_device_drm")) file = query(device, EGL_DRM_DEVICE_FILE_EXT);
  snprintf(what, sizeof what, "the EGL device platform's %s device %d%s%s", kind, index, file ? " at " : "",
           file ? file : "");
}

// Tries the devices of one kind (Mesa marks its software rasteriser) in the
// order EGL lists them.
GlContext* make_on_devices(bool software) {
  auto query_devices = egl_function<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
  auto query_string = egl_function<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
  EGLDeviceEXT devices[MAX_DEVICES];
  EGLint n = 0;
  if (!query_devices || !query_string) {
    debug("d3d9gl: EGL lists no devices: no EGL_EXT_device_enumeration");
    return nullptr;
  }
  if (!query_devices(MAX_DEVICES, devices, &n)) {
    debug("d3d9gl: EGL lists no devices (error 0x%x)", eglGetError());
    return nullptr;
  }
  const char* kind = software ? "software" : "hardware";
  bool listed = false;
  for (EGLint i = 0; i < n; ++i) {
    const char* extensions = query_string(devices[i], EGL_EXTENSIONS);
    // Skips devices of the other kind: both sides are bools, so one test serves the hardware and
    // the software pass.
    if (has_extension(extensions, "EGL_MESA_device_software") != software) continue;
    listed = true;
    char what[160];
    name_device(what, kind, i, devices[i], extensions);
    if (GlContext* c = make_on(EGL_PLATFORM_DEVICE_EXT, devices[i], what)) return c;
  }
  // Logged only if no device of this kind was found; devices that were tried and failed have
  // already logged their own reasons.
  if (!listed) debug("d3d9gl: the EGL device platform lists no %s device", kind);
  return nullptr;
}

}  // namespace

GlContext* make_gl_context(std::span<const GlPlatform> tried) {
  for (GlPlatform p : tried) {
    GlContext* c = p == GlPlatform::surfaceless
                       ? make_on(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, "Mesa's surfaceless EGL platform")
                       : make_on_devices(p == GlPlatform::softwareDevice);
    if (c) return c;
  }
  return nullptr;
}

void delete_gl_context(GlContext* context) {
  // EGL keeps a destroyed context alive while it is current, so it is released from this thread
  // first.
  if (eglGetCurrentContext() == context->context)
    eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(context->display, context->context);
  delete context;
}

bool gl_context_current() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }
