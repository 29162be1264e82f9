#include "generatorDoubles.h"

#include <mutex>

std::vector<std::pair<std::string, float>> progress_calls;

// Locked like the loading screen's: growth reports from every worker at once.
void show_progress(const char* text, float progress) {
  static std::mutex calls_mutex;
  std::lock_guard lock(calls_mutex);
  progress_calls.emplace_back(text ? text : "", progress);
}

void rebuild_pcloud_models(PointCloud*) {}

// The device layer's scene hooks; nothing here renders.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
