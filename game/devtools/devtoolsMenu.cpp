#include "devtoolsMenu.h"

#include <physfs.h>

#include <algorithm>
#include <cmath>

#include "devTools.h"
#include "devtoolsClients.h"
#include "devtoolsConfig.h"
#include "devtoolsConsole.h"
#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "guiScreen.h"
#include "imguiBackend.h"
#include "misc/qy_log.h"
#include "misc/qy_profiler.h"
#include "moduleLink/moduleScreens.h"
#include "moduleLink/moduleState.h"
#include "sceneView.h"
#include "shadowMaps.h"

namespace {

constexpr const char* HELP_ICON = "\xEF\x81\x99";  // U+F059 of the icon font
constexpr int PROFILER_END_CALLS = 1000;
constexpr float RIGHT_EDGE_WIDTH = 150;

float menu_bar_bottom = 0;  // in the frame that drew it last

void call_module(gameobj_entry::Entry f) {
  if (f) f();
}

// Only over the game or the main menu: another screen keeps its mode.
void enter_mode(GameMode* mode) {
  if (cur_game_screen && cur_game_screen != main_menu_screen) return;
  set_game_mode(mode);
  use_imgui_devtools = false;
}

void mode_buttons() {
  if (ImGui::Button("Dev. camera")) enter_mode(dev_mode);
  if (ImGui::Button("Play!")) enter_mode(play_mode);
  if (ImGui::Button("Magic cheat")) {
    call_module(gameobj_func_table.toggle_mana_cheat);
    call_module(gameobj_func_table.add_all_spells);
    enter_mode(play_mode);
  }
}

void tools_menu() {
  if (!ImGui::BeginMenu("Tools")) return;
  devtools_clients(DevTools_ToolsMenu);
  ImGui::Separator();
  if (ImGui::MenuItem("Reload gameobj DLL")) force_gameobj_reload = true;
  ImGui::EndMenu();
}

void dump_profiler_blocks() {
  // Closes the frame's open blocks so that they are recorded; their own ends then do nothing.
  for (int i = 0; i < PROFILER_END_CALLS; i++) profiler_end_block();
  char path[1024];
  snprintf(path, sizeof path, "%sgame.prof", PHYSFS_getWriteDir());
  int blocks = profiler_dump_blocks_to_file(path);
  debug("dumped %d blocks to %s", blocks, path);
}

void profiler_menu() {
  if (!ImGui::BeginMenu("Profiler")) return;
  if (ImGui::MenuItem("Profiling", nullptr, profiler_is_enabled())) {
    profiler_set_enabled(!profiler_is_enabled());
    debug("profiler %s", profiler_is_enabled() ? "on" : "off");
  }
  if (ImGui::MenuItem("Dump blocks to file")) dump_profiler_blocks();
  ImGui::Separator();
  ImGui::EndMenu();
}

void debug_menu() {
  if (!ImGui::BeginMenu("Debug")) return;
  if (ImGui::MenuItem("Visual debugging", "F7", &use_visual_debug)) save_devtools_config();
  get_devtools_config().setInt("use_visual_debug", use_visual_debug);
  devtools_clients(DevTools_DebugMenu);
  ImGui::Separator();
  ImGui::MenuItem("Shadow map", nullptr, &show_shadow_map);
  ImGui::EndMenu();
}

// The help button, frame rate and "Hide" keep their places at the display's
// right edge, unless the items before them reach further: then they follow.
void right_edge(float scale) {
  float x = std::max(ImGui::GetIO().DisplaySize.x - RIGHT_EDGE_WIDTH * scale, ImGui::GetCursorPosX());
  ImGui::SetCursorPosX(x);
  if (ImGui::Button(HELP_ICON)) show_devtools_help = !show_devtools_help;
  ImGui::SetCursorPosX(x + 50 * scale);
  ImGui::Text("%4.1f", ImGui::GetIO().Framerate);
  ImGui::SetCursorPosX(x + 100 * scale);
  if (ImGui::Button("Hide")) use_imgui_devtools = false;
}

// A display too narrow for the bar (640 pixels) gets it drawn smaller, so that
// every menu stays on the screen. The bar's window keeps the scale from frame
// to frame; each frame moves it towards the one that fits the width it took.
float bar_scale() { return ImGui::GetFontSize() / (ImGui::GetFont()->FontSize * ImGui::GetIO().FontGlobalScale); }

void fit_bar(float scale, float width) {
  ImGui::SetWindowFontScale(std::min(1.0f, scale * ImGui::GetIO().DisplaySize.x / std::max(width, 1.0f)));
}

}  // namespace

void devtools_menu_bar() {
  if (!ImGui::BeginMainMenuBar()) return;
  float scale = bar_scale();
  if (ImGui::ToggleButton("Console/Log", &dev_console.showConsole)) save_devtools_config();
  get_devtools_config().setInt("showConsole", dev_console.showConsole);
  mode_buttons();
  ImGui::ToggleButton("Gatherer cheat", &speedup_gatherers);
  ImGui::ToggleButton("Glow", &use_bloom);
  devtools_clients(DevTools_MenuBar);
  ImGui::Dummy(ImVec2(50 * scale, 0));
  tools_menu();
  profiler_menu();
  debug_menu();
  float width = ImGui::GetCursorPosX() + RIGHT_EDGE_WIDTH * scale;
  right_edge(scale);
  fit_bar(scale, width);
  menu_bar_bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
  ImGui::EndMainMenuBar();
}

int devtools_menu_bar_bottom() { return use_imgui_devtools ? int(std::ceil(menu_bar_bottom)) : 0; }
