#include "scene.h"

#include "appSettings.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "devScript.h"
#include "fontDraw.h"
#include "imguiBackend.h"
#include "input.h"
#include "keyBindings.h"
#include "misc/qy_paths.h"
#include "gameobjModule.h"
#include "gen/gameobjFuncTable.h"
#include "moduleBinding.h"
#include "messageDraw.h"
#include "mtask/multiTask.h"
#include "splash.h"
#include "wrappedBox.h"

namespace {

Shader* imgui_shader;
bool dev_toggle;
LibraryHandle gameobj_module;

// The developer window over the placeholder frame.
void dev_window() {
  ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
  ImGui::Begin("Developer");
  ImGuiIO& io = ImGui::GetIO();
  ImGui::Text("frame %.2f ms (%.0f fps)", io.DeltaTime * 1000.0f, io.Framerate);
  ImGui::ToggleButton("Toggle", &dev_toggle);
  ImGui::End();
}

void render_dev_gui() {
  set_shader(imgui_shader);
  const float toClip[4] = {2.0f / float(d3d_wd), -2.0f / float(d3d_ht), -1 - 0.5f / float(d3d_wd),
                           1 + 0.5f / float(d3d_ht)};
  set_vs_consts(16, toClip, 1);
  imgui_render();
}


// The game-logic module from the program folder, bound before any entry is used.
void load_gameobj_module() {
  PathString path = make_full_path(GAMEOBJ_MODULE_FILE);
  gameobj_module = load_library(path.buf);
  if (!gameobj_module) {
    debug("%s", library_error());
    fatal("Error loading %s", GAMEOBJ_MODULE_FILE);
  }
  link_gameobj(gameobj_module);
  render_gameobj_shadow_map = gameobj_func_table.render_gameobj_shadow_map;
  debug("game-logic module %s bound", GAMEOBJ_MODULE_FILE);
}

void free_gameobj_module() {
  if (!gameobj_module) return;
  unlink_gameobj();
  render_gameobj_shadow_map = nullptr;
  free_library(gameobj_module);
  gameobj_module = nullptr;
  debug("game-logic module unbound");
}

}  // namespace

void init_scene() {
  check_wrapped_boxes();
  init_controls();
  imgui_shader = create_shader("imgui.sh", nullptr);
  init_imgui();
  load_gameobj_module();
  if (use_dev_tools) init_dev_script();
}

void close_scene() {
  close_multi_task();
  free_gameobj_module();
  close_dev_script();
  close_imgui();
  destroy_shader(imgui_shader);
  imgui_shader = nullptr;
}

// As a game mode does, the frame reads the whole input queue: ImGui peeks at
// the step's characters, so an undrained queue would type them again.
void before_render_scene() {
  if (!use_dev_tools) return;
  check_dev_script();
  imgui_new_frame();
  dev_window();
  dev_script_imgui();
  InputEvent e;
  while (getEvent(&e)) {
  }
}

void render_scene(float) {
  set_back_buffer_target();
  clear_view_color(0xff000000);
  start_draw_text();
  draw_error_message();
  draw_visual_log();
  end_draw_text();
  if (use_dev_tools) render_dev_gui();
}

void render_splash() { render_basic_splash(); }
void scene_after_screen_resize() { update_font_scale(); }
void render_world(float) {}
