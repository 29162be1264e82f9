#include <atomic>

// What the device layer calls of the scene, which these tests do not run.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}

// The scene's flag, which the wrap task sets.
std::atomic<bool> tailTimingStarted{false};
