// The frame hooks the device layer calls; these tests draw no frames.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
