// What the device tests' fixture provides, for the tests without a device:
// the renderer's frame hooks (no frame is drawn).
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
