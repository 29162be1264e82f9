// The developer tools' overlay: a menu bar, the console and a help window
// drawn with Dear ImGui while `use_imgui_devtools` is set, plus a transparent
// full-screen window every frame whose draw list takes debug labels. Other
// parts add their own widgets through client hooks called with a place.
// Main thread only.
#pragma once

struct ImDrawList;

// The places client hooks are called with (the script constants of the same names).
enum DevToolsPlace {
  DevTools_Main = 0,        // the frame's own windows
  DevTools_ToolsMenu = 1,   // items of the Tools menu
  DevTools_DebugMenu = 2,   // items of the Debug menu
  DevTools_MenuBar = 3,     // widgets on the menu bar
  DevTools_Help = 4,        // content of the help window
};

extern bool use_imgui_devtools;
extern bool show_devtools_help;
// This frame's background window's draw list; null outside the tools frame.
extern ImDrawList* devtools_bg_draw_list;

// Loads "devtools.cfg" and adds the tools' fonts to the ImGui atlas; after init_imgui.
void init_devtools();
void imgui_devtools();
void imgui_devtools_end_frame();
// Screen pixels from the top to the lower edge of the tools' menu bar as last
// drawn; 0 while the tools are hidden.
int devtools_menu_bar_bottom();
// The developer key F5 (also while the tools hold the keyboard: it is the way
// out of them). The keys typed after the press that shows the tools are the
// console line's: they wait for the frame after the one that shows it.
void show_or_hide_devtools();
// Writes a save still pending (a change in the last frame) and frees the console.
void close_devtools();
// Once a second while the developer tools are on.
void check_generator_viewer_files();
