// The start-up globals taken from "settings.cfg" and the command line.
#pragma once

#include "cont/qy_string.h"

extern bool fullscreen_setting;
extern int app_screen_wd, app_screen_ht;  // 0: client size, or the desktop mode in fullscreen
extern bool app_use_msaa, app_use_vsync, use_ppaa;
extern bool use_obj_shadows, left_handed, blur_shadows, invert_mouse_y, use_dev_tools;
extern int land_shadow_quality, shadow_resolution;
extern float mouse_sensitivity;
extern int gfx_quality;  // index into gfx_quality_name
extern const char* const gfx_quality_name[];
extern bool gfx_quality_named;  // "settings.cfg" or the command line chose the quality
extern bool app_devmode;
extern String start_mode_name;  // the game mode "-start" names
extern int start_game_slot;     // "-slot", -1 when none
extern bool profiling_requested;
// What an argument the start cannot use takes, for the start to name the ones
// there are: the options themselves (named already), a mode, a slot.
enum class ArgumentTakes { Options, Mode, Slot };
// Why the command line asks for a start the program cannot make (an unknown
// argument, "-start" without a name, "-slot" without a slot number); empty
// when it asks for none.
extern String argument_refusal;
extern ArgumentTakes argument_refusal_takes;

// Settings file, command line, the main thread's profiler name and the task system.
void read_settings_and_args(int argc, char** argv);
// Fullscreen at the desktop size, no multisampling, vsync or anti-aliasing,
// whatever the built-in defaults said.
void force_display_defaults();
// The settings read at start-up, each into its global when present.
void read_startup_settings();
// Options after argv[0]; later ones win.
void apply_command_line(int argc, char** argv);
// True when the renderer's name is one of Mesa's software rasterizers.
bool is_software_renderer(const char* renderer);
// With no quality named, a software rasterizer starts at low quality (a high
// quality frame there is a slideshow); the reason goes to the log, as does a
// settings.cfg value that names no quality, with the quality used instead.
void default_quality_for_renderer(const char* renderer);
