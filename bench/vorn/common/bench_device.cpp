/*
 * Gives the 2D benchmarks one shared place to draw. The first call to open_bench_device constructs
 * a static Device, which fills and mounts the scratch folder before it starts the window, device,
 * common writer and font, since the later steps build on the earlier ones. Further calls return at
 * once, and the destructor closes the graphics side in reverse at normal exit.
 */
#include "bench_device.h"

#include <SDL2/SDL.h>
#include <physfs.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "d3d_device.h"
#include "dynVB.h"
#include "font.h"
#include "misc/qy_paths.h"
#include "window.h"

// The device's calls into the scene: nothing to draw here.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}

namespace {

void copy_file(const std::string& from, const std::string& to) {
  FILE* in = fopen(from.c_str(), "rb");
  FILE* out = fopen(to.c_str(), "wb");
  if (!in || !out) abort();
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) fwrite(buf, 1, n, out);
  fclose(in);
  fclose(out);
}

// A scratch program folder with the font files, a window, the device, the
// common writer and the font.
struct Device {
  SDL_Window* window = nullptr;
  Device() {
    // mkdtemp overwrites the X's in place, so this must be a writable array rather than a pointer
    // to a literal.
    char tmpl[] = "/tmp/render2_bench_XXXXXX";
    std::string dir = std::string(mkdtemp(tmpl)) + "/";
    mkdir((dir + "cache").c_str(), 0755);
    copy_file(std::string(GAME_DATA_DIR) + "font.tga", dir + "font.tga");
    copy_file(std::string(GAME_DATA_DIR) + "font.sh", dir + "font.sh");
    // fopen creates no folders, so ui must exist before the ui/ files are copied.
    mkdir((dir + "ui").c_str(), 0755);
    for (const char* f : {"distfont.sh", "debug_vis.sh", "imgui.sh", "ui/font.fnt", "ui/font.dds"})
      copy_file(std::string(GAME_DATA_DIR) + f, dir + f);
    snprintf(app_path, sizeof app_path, "%s", dir.c_str());
    if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
    PHYSFS_mount(dir.c_str(), nullptr, 1);
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    window = SDL_CreateWindow("render2 bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    app_hwnd = window;
    if (!window || !init_d3d(window, 1280, 720)) abort();
    init_common_vb_writer(4, 0x10000);
    init_font();
  }
  ~Device() {
    close_font();
    close_common_vb_writer();
    close_d3d();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

}  // namespace

void open_bench_device() {
  static Device d;
}

