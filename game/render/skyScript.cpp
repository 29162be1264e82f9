// The sky's script side: the hooks of "sky.nut", the sky vectors they give for
// a sun direction, and reloading the script when it changes. A script that
// fails in any way shows its error once per call and the defaults stand in.
#include <physfs.h>

#include <cmath>
#include <cstdio>

#include "misc/qy_errors.h"
#include "misc/qy_fatal.h"
#include "scriptHost.h"
#include "sky.h"

SQVM* sky_vm = nullptr;

namespace {

sqbind::SqFunc<sqbind::SqObject> get_sky_colors_hook;
sqbind::SqFunc<void> do_imgui_hook;
int64_t sky_script_time = -1;

const char SKY_SCRIPT[] = "sky.nut";

void show_sky_error(const char* text) {
  char buf[2048];
  snprintf(buf, sizeof buf, "Error in sky script:\n%s", text);
  error_message(buf);
}

int64_t script_time() {
  PHYSFS_Stat st;
  return PHYSFS_stat(SKY_SCRIPT, &st) ? int64_t(st.modtime) : -1;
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

// Runs "sky.nut" into the VM; a failed run is reported by the result.
bool run_sky_script() {
  sky_script_time = script_time();
  return sqbind::do_file(sky_vm, SKY_SCRIPT);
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
}

void release_sky_hooks() {
  get_sky_colors_hook = sqbind::SqFunc<sqbind::SqObject>();
  do_imgui_hook = sqbind::SqFunc<void>();
}

void open_sky_script() {
  sky_vm = sqbind::create_vm(1024);
  if (!sky_vm) fatal("error creating sky script VM");
  try {
    bind_common_script_api(sky_vm);
    bind_devtools_imgui(sky_vm);
    if (!run_sky_script()) fatal("error in sky script");
    bind_sky_hooks(sky_vm);
  } catch (const sqbind::SquirrelError& e) {
    show_sky_error(e.msg);
  }
}

void close_sky_script() {
  release_sky_hooks();
  sqbind::close_vm(sky_vm);
  sky_vm = nullptr;
}

// The script is re-run when its file time changed since it last ran.
void reload_sky_script() {
  if (!sky_vm || script_time() == sky_script_time) return;
  try {
    if (!run_sky_script()) throw sqbind::SquirrelError(sky_vm);
    bind_sky_hooks(sky_vm);
  } catch (const sqbind::SquirrelError& e) {
    show_sky_error(e.msg);
  }
  refresh_sky_colors();
}

void update_sky_script_imgui(int place) {
  if (do_imgui_hook.isNull()) return;
  try {
    do_imgui_hook(place);
  } catch (const sqbind::SquirrelError& e) {
    show_sky_error(e.msg);
  }
}
