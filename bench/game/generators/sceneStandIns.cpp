// What the program's scene and renderers provide to the generator benchmarks;
// nothing here draws or reports.
class PointCloud;

void show_progress(const char*, float) {}
void rebuild_pcloud_models(PointCloud*) {}
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
