#include "renderer.h"

#include "window.h"

int d3d_wd = 0, d3d_ht = 0;
bool d3d_no_scene_target = false;

bool init_d3d(HWND, int width, int height) {
  d3d_wd = width;
  d3d_ht = height;
  return true;
}
void close_d3d() {}
bool resize_d3d(int width, int height, bool fullscreen, bool) {
  isFullscreen = fullscreen;
  d3d_wd = width;
  d3d_ht = height;
  return true;
}
bool check_d3d_device() { return true; }
bool present_frame(bool) { return true; }
bool render_d3d(float) { return true; }
void render_immediate_frame() {}
unsigned get_free_texmem() { return 0; }

void init_common_vb_writer(int, int) {}
void close_common_vb_writer() {}
void init_font() {}
void close_font() {}
void show_splash(const char*, float) {}

void free_all_pclouds() {}
void free_all_meshes() {}
void free_all_textures() {}
void reload_shaders(bool) {}
void reload_textures(bool) {}
void reload_meshes(bool) {}
void reload_pclouds(bool) {}
