// Placeholders for what the platform layer calls of the renderer (the device,
// the font and splash, the shared vertex-buffer writer, the resource managers)
// until the renderer provides them. Each does nothing and reports success.
// The renderer deletes this file and its .cpp and the callers include its headers.
#pragma once

#include "winLayer.h"

extern int d3d_wd, d3d_ht;  // back-buffer size in pixels

bool init_d3d(HWND window, int width, int height);
void close_d3d();
bool resize_d3d(int width, int height, bool fullscreen, bool force);
bool check_d3d_device();
bool present_frame(bool wait);
bool render_d3d(float t);
void render_immediate_frame();
unsigned get_free_texmem();

void init_common_vb_writer(int numBuffers, int bufferBytes);
void close_common_vb_writer();
void init_font();
void close_font();
void show_splash(const char* text, float progress);

void free_all_pclouds();
void free_all_meshes();
void free_all_textures();
void reload_shaders(bool force);
void reload_textures(bool force);
void reload_meshes(bool force);
void reload_pclouds(bool force);
extern bool d3d_no_scene_target;  // set at start-up; no setting changes it
