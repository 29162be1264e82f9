// The scene's frame hooks that the device layer calls, for test programs that
// link the renderer (through debug drawing) but never open a device.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
