// What the libraries linked here call of the program's stand-ins, for a test
// that never opens a device, a screen or the developer tools.
#include "commonFx.h"
#include "devTools.h"
#include "gameWorld.h"
#include "gameobjModule.h"
#include "guiModule.h"
#include "scriptHost.h"

struct BaseGuiElement;
struct BaseGuiScreen;

bool use_imgui_devtools = false;
void check_generator_viewer_files() {}
void (*render_gameobj_shadow_map)(float) = nullptr;
bool use_visual_debug = false;
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
void show_tooltip(const char*, __m128) {}
void hide_tooltip() {}
void on_gui_element_destroyed(BaseGuiElement*) {}
void bind_devtools_imgui(SQVM*) {}
void spawn_water_vapor_fx(int, int, float, float) {}
GameObjId local_player;
bool should_close_game_menu = false;
bool spells_ui_active = false;
int spell_selection_input = -1;
int spell_slot_selected = 0;
BaseGuiScreen* main_menu_screen = nullptr;
void render_common_solid_fx(float, float) {}
void render_common_fx(float, float) {}
