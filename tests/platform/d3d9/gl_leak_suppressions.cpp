// The GL driver (Mesa, loaded by the GL dispatch libraries) keeps allocations
// until the process ends and is unloaded before LeakSanitizer looks, leaving
// its frames nameless. Its libraries are pinned here so that they stay loaded
// and the suppressions below can name them; the layer's own leaks still show.
#include <dlfcn.h>

namespace {

struct PinDriver {
  PinDriver() {
    const char* libs[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0", "libLLVM-15.so.1",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    for (const char* lib : libs) dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
  }
} pin_driver;

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\n"
         "leak:libGLdispatch\n"
         "leak:libEGL\n"
         "leak:libGLX\n"
         "leak:libglapi\n"
         "leak:swrast_dri\n"
         "leak:libLLVM\n";
}
