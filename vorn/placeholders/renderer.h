// Placeholders for what the platform layer calls of the renderer (the font and
// splash, the shared vertex-buffer writer, the resource managers) until the
// renderer provides them. Each does nothing and reports success. The device
// and the shaders are real already.
// The renderer deletes this file and its .cpp and the callers include its headers.
#pragma once

#include "d3d_device.h"
#include "d3d_shaders.h"
#include "winLayer.h"

void init_common_vb_writer(int numBuffers, int bufferBytes);
void close_common_vb_writer();
void init_font();
void close_font();
void show_splash(const char* text, float progress);

void free_all_pclouds();
void free_all_meshes();
void free_all_textures();
void reload_textures(bool force);
void reload_meshes(bool force);
void reload_pclouds(bool force);
