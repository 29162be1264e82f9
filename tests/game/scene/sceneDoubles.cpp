#include "sceneDoubles.h"

#include "devTools.h"
#include "gameobjModule.h"
#include "guiModule.h"
#include "scene.h"
#include "scriptHost.h"
#include "terrainRenderer.h"
#include "worldScript.h"

SceneDoubleCalls scene_calls;

bool use_imgui_devtools = false;
void check_generator_viewer_files() {}
void HeightmapRenderer::invalidate() { scene_calls.invalidations++; }
MultiTask* do_generate_world(const char* name) {
  scene_calls.generated = name;
  return nullptr;
}
void check_world_script_reload() { scene_calls.worldScriptChecks++; }

void (*render_gameobj_shadow_map)(float) = nullptr;
bool use_visual_debug = false;
GameObjId local_player;
bool should_close_game_menu = false;
bool spells_ui_active = false;
int spell_selection_input = -1;
int spell_slot_selected = 0;
BaseGuiScreen* main_menu_screen = nullptr;

void hide_tooltip() {}
void show_tooltip(const char*, __m128) {}
void on_gui_element_destroyed(BaseGuiElement*) {}
void bind_devtools_imgui(SQVM*) {}

void render_world(float) { scene_calls.renderWorld++; }
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
