// Start-up settings: the file first, the command line on top.
#include "appSettings.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "appConfig.h"
#include "d3d_device.h"
#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"
#include "misc/qy_utils.h"
#include "mtask/multiTask.h"
#include "processPriority.h"

bool fullscreen_setting = true;
int app_screen_wd = 0, app_screen_ht = 0;
bool app_use_msaa = false, app_use_vsync = false, use_ppaa = false;
bool use_obj_shadows = true, left_handed = false, blur_shadows = false, invert_mouse_y = false;
bool use_dev_tools = false;
int land_shadow_quality = 2, shadow_resolution = 1;
float mouse_sensitivity = 1.0f;
int gfx_quality = 1;
const char* const gfx_quality_name[] = {"low", "high", nullptr};
bool gfx_quality_named = false;
bool app_devmode = false;
String start_mode_name;
int start_game_slot = -1;
bool profiling_requested = false;
String argument_refusal;
ArgumentTakes argument_refusal_takes = ArgumentTakes::Options;

namespace {
// The file's gfx_quality text, kept for the log once the quality used is known.
// Wider than any name, so that a long value is reported as one that is not
// valid rather than as none.
char gfx_quality_text[256];
bool gfx_quality_invalid = false;  // the file has the key, its text names no quality

void read_gfx_quality() {
  gfx_quality_invalid = get_config_str("gfx_quality", gfx_quality_text, sizeof gfx_quality_text);
  for (int i = 0; gfx_quality_invalid && gfx_quality_name[i]; i++)
    if (strcasecmp(gfx_quality_text, gfx_quality_name[i]) == 0)
      gfx_quality = i, gfx_quality_named = true, gfx_quality_invalid = false;
}

struct FlagOption {
  const char* option;
  bool* target;
  bool value;
};

const FlagOption flag_options[] = {
    {"-aa", &use_ppaa, true},           {"-noaa", &use_ppaa, false},
    {"-vs", &app_use_vsync, true},      {"-novs", &app_use_vsync, false},
    {"-fullscr", &fullscreen_setting, true}, {"-win", &fullscreen_setting, false},
    {"-devmode", &app_devmode, true},   {"-profile", &profiling_requested, true},
};

struct SizeOption {
  const char* option;
  int wd, ht;
};

const SizeOption size_options[] = {{"-720", 1280, 720}, {"-360", 640, 360}, {"-1024", 1280, 1024}};

bool apply_simple_option(const char* a) {
  for (const FlagOption& o : flag_options)
    if (strcmp(a, o.option) == 0) return *o.target = o.value, true;
  for (const SizeOption& o : size_options)
    if (strcmp(a, o.option) == 0) return app_screen_wd = o.wd, app_screen_ht = o.ht, true;
  if (strcmp(a, "-gfx-high") == 0) return gfx_quality = 1, gfx_quality_named = true;
  if (strcmp(a, "-gfx-low") == 0) return gfx_quality = 0, gfx_quality_named = true;
  return false;
}

// What the command line asked for besides the simple options: each option's
// last value counts, the first argument no option takes is the one named.
struct StartArguments {
  bool startGiven = false, startNamed = false, slotGiven = false, unknownGiven = false;
  String slotText;  // the last "-slot"'s value, empty when none followed it
  String unknown;   // the first unknown argument, which may be empty
};

// "-slot"'s value as the start uses it: a slot is a whole number, in decimal.
bool is_slot_number(const char* text) {
  int digits = 0;
  for (const char* p = text; *p; p++, digits++)
    if (*p < '0' || *p > '9') return false;
  return digits > 0 && digits <= 9;
}

void refuse_arguments(const char* reason, ArgumentTakes takes) {
  argument_refusal = reason;
  argument_refusal_takes = takes;
}

void refuse_unknown_argument(const char* argument) {
  char text[1024];
  int n = snprintf(text, sizeof text, "Unknown argument \"%s\"; the arguments are:", argument);
  auto add = [&text, &n](const char* option) {
    if (n >= 0 && n < int(sizeof text)) n += snprintf(text + n, sizeof text - size_t(n), " %s", option);
  };
  for (const FlagOption& o : flag_options) add(o.option);
  for (const SizeOption& o : size_options) add(o.option);
  for (const char* o : {"-gfx-high", "-gfx-low", "-start MODE", "-slot N"}) add(o);
  refuse_arguments(text, ArgumentTakes::Options);
}

void check_start_arguments(const StartArguments& s) {
  char text[1024];
  if (s.unknownGiven) return refuse_unknown_argument(s.unknown.ptr());
  if (s.startGiven && !s.startNamed)
    return refuse_arguments("-start takes the name of a gameplay mode", ArgumentTakes::Mode);
  if (!s.slotGiven || is_slot_number(s.slotText.ptr())) return;
  if (s.slotText.empty()) return refuse_arguments("-slot takes a slot number", ArgumentTakes::Slot);
  refuse_arguments(sformat(text, "-slot takes a slot number, not \"%s\"", s.slotText.ptr()), ArgumentTakes::Slot);
}
}  // namespace

void read_startup_settings() {
  get_config_int("screen_wd", app_screen_wd);
  get_config_int("screen_ht", app_screen_ht);
  d3d_no_scene_target = true;
  get_config_bool("fullscreen", fullscreen_setting);
  get_config_bool("antialias", use_ppaa);
  get_config_bool("vsync", app_use_vsync);
  get_config_bool("obj_shadows", use_obj_shadows);
  get_config_bool("left_handed", left_handed);
  get_config_int("land_shadows", land_shadow_quality);
  get_config_int("shadow_resolution", shadow_resolution);
  get_config_bool("blur_shadows", blur_shadows);
  get_config_bool("invert_mouse_y", invert_mouse_y);
  get_config_bool("devkeys", use_dev_tools);
  get_config_float("mouse_sensitivity", mouse_sensitivity);
  read_gfx_quality();
  app_process_priority = 0;
  get_config_int("process_priority", app_process_priority);
  apply_process_priority();
}

// "-start" and "-slot" take the next argument without skipping it: the value is
// looked at as an option too, and is no unknown argument when it is none.
void apply_command_line(int argc, char** argv) {
  StartArguments s;
  argument_refusal = "";
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    bool isValue = i > 1 && (strcmp(argv[i - 1], "-start") == 0 || strcmp(argv[i - 1], "-slot") == 0);
    if (apply_simple_option(a)) continue;
    if (strcmp(a, "-start") == 0) {
      s.startGiven = true;
      s.startNamed = i + 1 < argc && argv[i + 1][0];
      if (i + 1 < argc) start_mode_name = argv[i + 1];
    } else if (strcmp(a, "-slot") == 0) {
      s.slotGiven = true;
      s.slotText = i + 1 < argc ? argv[i + 1] : "";
      if (i + 1 < argc) start_game_slot = atoi(argv[i + 1]);
    } else if (!isValue && !s.unknownGiven) {
      s.unknownGiven = true;
      s.unknown = a;
    }
  }
  check_start_arguments(s);
}

bool is_software_renderer(const char* renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (strcasestr(renderer, name)) return true;
  return false;
}

namespace {
// Why the quality is what it is, after a file value that named none.
void log_invalid_gfx_quality(bool lowForRenderer, const char* renderer) {
  const char* used = gfx_quality_name[gfx_quality];
  char why[400];
  if (gfx_quality_named)
    snprintf(why, sizeof why, "; the command line chooses %s", used);
  else if (lowForRenderer)
    snprintf(why, sizeof why,
             ", and the renderer \"%s\" is a software rasterizer (gfx_quality=high or -gfx-high chooses high)", renderer);
  else
    why[0] = 0;
  debug("Graphics quality %s: settings.cfg's gfx_quality \"%s\" is not valid (low or high)%s", used,
        gfx_quality_text, why);
}
}  // namespace

void default_quality_for_renderer(const char* renderer) {
  bool lowForRenderer = !gfx_quality_named && is_software_renderer(renderer);
  if (lowForRenderer) gfx_quality = 0;
  if (gfx_quality_invalid) return log_invalid_gfx_quality(lowForRenderer, renderer);
  if (lowForRenderer)
    debug("Graphics quality low: the renderer \"%s\" is a software rasterizer and settings.cfg names no gfx_quality "
          "(gfx_quality=high or -gfx-high chooses high)",
          renderer);
}

void force_display_defaults() {
  fullscreen_setting = true;
  app_screen_wd = app_screen_ht = 0;
  app_use_msaa = app_use_vsync = use_ppaa = false;
}

void read_settings_and_args(int argc, char** argv) {
  force_display_defaults();
  read_startup_settings();
  apply_command_line(argc, argv);
  if (profiling_requested) profiler_set_enabled(true);
  profiler_register_thread("Main");
  init_multi_task(0);
}
