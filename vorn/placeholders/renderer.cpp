#include "renderer.h"

void init_common_vb_writer(int, int) {}
void close_common_vb_writer() {}
void init_font() {}
void close_font() {}
void show_splash(const char*, float) {}

void free_all_pclouds() {}
void free_all_meshes() {}
void free_all_textures() {}
void reload_textures(bool) {}
void reload_meshes(bool) {}
void reload_pclouds(bool) {}
