// The scene's frame hooks, which the renderers reference, for a test that
// never opens a device.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
