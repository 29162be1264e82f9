// The scene's frame hooks and the developer tools' script binding, which the
// renderers reference, for a test that never opens a device.
struct SQVM;

void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
void bind_devtools_imgui(SQVM*) {}
