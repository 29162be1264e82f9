#include "generatorDoubles.h"

std::vector<std::pair<std::string, float>> progress_calls;

void show_progress(const char* text, float progress) { progress_calls.emplace_back(text ? text : "", progress); }

void rebuild_pcloud_models(PointCloud*) {}

// The device layer's scene hooks; nothing here renders.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
