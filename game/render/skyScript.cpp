// The sky's script side: the hooks of "sky.nut", the sky vectors they give for
// a sun direction, and reloading the script when it changes. A script that
// fails in any way shows its error once per call and the defaults stand in.
#include <cmath>
#include <cstdio>

#include "commonScriptApi.h"
#include "imguiScript.h"
#include "misc/qy_errors.h"
#include "misc/qy_fatal.h"
#include "sky.h"

SqReloadableVM sky_vm;

namespace {

sqbind::SqFunc<sqbind::SqObject> get_sky_colors_hook;
sqbind::SqFunc<void> do_imgui_hook;
// do_imgui's last mistake at each place, forgotten when the hooks are bound anew.
sqbind::RepeatedReports sky_imgui_reports[DEVTOOLS_PLACES];
const char sky_imgui_name[] = "sky script do_imgui";

void show_sky_error(const char* text) {
  char buf[2048];
  snprintf(buf, sizeof buf, "Error in sky script:\n%s", text);
  error_message(buf);
}

// The first included file the script went on past came before the run's own
// error (runError, empty when the run went well) and often causes it.
void show_first_sky_error(const char* runError) {
  String& skipped = sky_vm.skippedError;
  const char* first = skipped.empty() ? runError : skipped.ptr();
  if (first[0]) show_sky_error(first);
  skipped = "";
}

// Binding leaves the function empty when the root table lacks the name.
void bind_hook(sqbind::SqFuncBase& hook, SQVM* vm, const char* name) {
  hook = sqbind::SqFuncBase();
  hook.set(vm, name);
}

void read_sky_colors(__m128* dest, float zenith) {
  SQVM* vm = get_sky_colors_hook.vm;
  sqbind::SqObject result = get_sky_colors_hook(zenith, static_cast<const char*>(sky_name));
  for (int i = 0; i < SKY_SCRIPT_VECTORS; i++) {
    sqbind::SqObject entry = sqbind::getSlot<sqbind::SqObject>(vm, result, i);
    float e[3];
    for (int k = 0; k < 3; k++) e[k] = sqbind::getSlot<float>(vm, entry, k);
    dest[i] = make_vec4(e[0], e[1], e[2], 0);
  }
}

}  // namespace

void fetch_sky_colors(__m128* dest, __m128 dir) {
  float zenith = float(acos(double(gety(dir))) * 57.29577951308232);
  if (get_sky_colors_hook.isNull()) {
    for (int i = 0; i < SKY_SCRIPT_VECTORS; i++) dest[i] = default_sky_colors[i];
    return;
  }
  try {
    read_sky_colors(dest, zenith);
  } catch (const sqbind::SquirrelError& e) {
    show_sky_error(e.msg);
    for (int i = 0; i < SKY_SCRIPT_VECTORS; i++) dest[i] = default_sky_colors[i];
  }
}

void bind_sky_hooks(SQVM* vm) {
  bind_hook(get_sky_colors_hook, vm, "get_sky_colors");
  bind_hook(do_imgui_hook, vm, "do_imgui");
  forget_script_imgui_reports(sky_imgui_reports, sky_imgui_name);
}

void release_sky_hooks() {
  get_sky_colors_hook = sqbind::SqFunc<sqbind::SqObject>();
  do_imgui_hook = sqbind::SqFunc<void>();
  forget_script_imgui_reports(sky_imgui_reports, sky_imgui_name);
}

void open_sky_script() {
  if (!sky_vm.open(1024)) fatal("error creating sky script VM");
  String error;
  try {
    bind_common_script_api(sky_vm.getVM());
    bind_devtools_imgui(sky_vm.getVM());
    if (!sky_vm.runFile("sky.nut")) fatal("error in sky script");
    bind_sky_hooks(sky_vm.getVM());
  } catch (const sqbind::SquirrelError& e) {
    error = e.msg;
  }
  show_first_sky_error(error);
}

void close_sky_script() {
  release_sky_hooks();
  sky_vm.close();
}

// A re-run that fails to compile or run is shown like a script exception.
void reload_sky_script() {
  if (!sky_vm.getVM() || !sky_vm.isModified()) return;
  String error;
  try {
    if (!sky_vm.rerunFiles(false)) throw sqbind::SquirrelError(sky_vm.getVM());
    bind_sky_hooks(sky_vm.getVM());
  } catch (const sqbind::SquirrelError& e) {
    error = e.msg;
  }
  show_first_sky_error(error);
  refresh_sky_colors();
}

// A mistake repeated every frame would otherwise show a message box every frame.
void update_sky_script_imgui(int place) {
  if (do_imgui_hook.isNull()) return;
  if (const char* error = call_script_imgui_hook(do_imgui_hook, place, sky_imgui_reports, sky_imgui_name))
    show_sky_error(error);
}
