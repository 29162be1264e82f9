#include "gameplayModes.h"

#include <physfs.h>

#include <cstring>

#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "misc/qy_utils.h"
#include "sqVMReload.h"
#include "sqstdmath.h"
#include "sqstdstring.h"

SQVM* scratch_vm = nullptr;

namespace {

const char sort_script[] =
    "modes.sort(@(a, b) (\"sortOrder\" in a ? a.sortOrder : 0) <=> (\"sortOrder\" in b ? b.sortOrder : 0))";

// Why the mode script run last failed, with its place; empty when it ran.
String mode_script_error;

void note_compile_error(SQVM*, const char* message, const char* source, SQInteger line, SQInteger column) {
  char text[1024];
  mode_script_error = sformat(text, "%s(%d,%d): error: %s", source, int(line), int(column), message);
}

// At the level that raised it; a native's error is raised at its caller's line.
SQInteger note_run_error(SQVM* vm) {
  const char* message = nullptr;
  if (sq_gettop(vm) < 2 || SQ_FAILED(sq_getstring(vm, 2, &message))) message = "unknown";
  char text[1024];
  mode_script_error = at_script_line(vm, message, text);
  return 0;
}

bool is_folder(const char* path) {
  PHYSFS_Stat st;
  return PHYSFS_stat(path, &st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

// Every info script runs in the one root table: the previous mode's table is
// removed first, so a script that defines none yields no mode instead of a
// second copy of the one before.
void forget_mode_info(SQVM* vm) {
  sq_pushroottable(vm);
  sq_pushstring(vm, "game_mode_info", -1);
  sq_rawdeleteslot(vm, -2, SQFalse);
  sq_poptop(vm);
}

// A mode left out of the list says why, each time the list is made.
void scan_mode(SQVM* vm, const sqbind::SqObject& modes, const char* name) {
  String why;
  sqbind::SqObject info = read_gameplay_mode(name, &why);
  if (info.isNull()) return debug("gameplay mode %s left out: %s", name, why.ptr());
  debug("found gameplay mode %s", name);
  info.setSlot("id", name);
  append_to_script_array(vm, modes, info);
}

void sort_modes(SQVM* vm) {
  if (!sqbind::compile_buffer(vm, sort_script, int(sizeof sort_script - 1), "modes sort")) return;
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
}

// A folder of "gameModes" with its "info.nut", whether or not that runs.
bool is_gameplay_mode(const char* name) {
  char folder[300], info[300];
  sformat(folder, "gameModes/%s", name);
  return name[0] != '.' && is_folder(folder) && PHYSFS_exists(sformat(info, "%s/info.nut", folder));
}

sqbind::SqObject root_table(SQVM* vm) {
  sq_pushroottable(vm);
  sqbind::SqObject root(vm, -1);
  sq_poptop(vm);
  return root;
}

// The script's own table, or why there is none.
sqbind::SqObject run_mode_script(SQVM* vm, const char* path, String& why) {
  char text[1024];
  forget_mode_info(vm);
  mode_script_error = "";
  if (!sqbind::do_file(vm, path)) {
    why = mode_script_error.empty() ? sqbind::SquirrelError(vm).msg : mode_script_error.ptr();
    return sqbind::SqObject();
  }
  sqbind::SqObject root = root_table(vm);
  if (root.has("game_mode_info")) {
    sqbind::SqObject info = root.getSlot<sqbind::SqObject>("game_mode_info");
    if (info.isTable()) return info;
  }
  why = sformat(text, "%s leaves no table in game_mode_info", path);
  return sqbind::SqObject();
}

}  // namespace

void init_scratch_vm() {
  close_scratch_vm();
  scratch_vm = sqbind::create_vm(1024);
  if (!scratch_vm) fatal("Can't create scratch VM");
  sq_pushroottable(scratch_vm);
  sqstd_register_mathlib(scratch_vm);
  sqstd_register_stringlib(scratch_vm);
  sq_poptop(scratch_vm);
  // Mode scripts only: their error is one line, logged where the mode is left out.
  sq_setcompilererrorhandler(scratch_vm, note_compile_error);
  sq_newclosure(scratch_vm, note_run_error, 0);
  sq_seterrorhandler(scratch_vm);
}

void close_scratch_vm() {
  sqbind::close_vm(scratch_vm);
  scratch_vm = nullptr;
}

sqbind::SqObject read_gameplay_mode(const char* name, String* why) {
  String unused;
  String& reason = why ? *why : unused;
  char path[300], text[1024];
  sformat(path, "gameModes/%s/info.nut", name);
  if (!scratch_vm) {
    reason = "no scratch VM";
    return sqbind::SqObject();
  }
  if (!PHYSFS_exists(path)) {
    reason = sformat(text, "can't read script file '%s'", path);
    return sqbind::SqObject();
  }
  return run_mode_script(scratch_vm, path, reason);
}

sqbind::SqObject scan_gameplay_modes() {
  SQVM* vm = scratch_vm;
  sqbind::SqObject modes = sqbind::create_array(vm, 0);
  char** names = PHYSFS_enumerateFiles("gameModes");
  for (char** p = names; p && *p; p++) {
    char folder[300];
    sformat(folder, "gameModes/%s", *p);
    if ((*p)[0] == '.' || !is_folder(folder)) continue;
    scan_mode(vm, modes, *p);
  }
  PHYSFS_freeList(names);
  sqbind::setGlobal(vm, "modes", modes);
  sort_modes(vm);
  return modes;
}

const char* with_gameplay_modes(char (&text)[1024], const char* reason) {
  int n = snprintf(text, sizeof text, "%s; the modes are:", reason);
  sqbind::SqObject modes = scan_gameplay_modes();
  for (int i = 0; i < modes.size(); i++) {
    const char* id = modes.getSlot<sqbind::SqObject>(i).getSlot<const char*>("id");
    if (n >= 0 && n < int(sizeof text) && strcmp(id, main_menu_mode_id) != 0)
      n += snprintf(text + n, sizeof text - size_t(n), " %s", id);
  }
  return text;
}

const char* gameplay_mode_refusal(char (&text)[1024], const char* name) {
  char reason[1024];
  String why;
  if (strcmp(name, main_menu_mode_id) == 0)
    sformat(reason, "The gameplay mode \"%s\" is the main menu's world, not one to start", name);
  else if (!is_gameplay_mode(name))
    sformat(reason, "No gameplay mode \"%s\" in gameModes", name);
  else if (read_gameplay_mode(name, &why).isTable())
    return nullptr;
  else
    sformat(reason, "The gameplay mode \"%s\" can't be started: %s", name, why.ptr());
  return with_gameplay_modes(text, reason);
}

void append_to_script_array(SQVM* vm, const sqbind::SqObject& array, sqbind::SqObject value) {
  sq_pushobject(vm, array.obj);
  sq_pushobject(vm, value.obj);
  sq_arrayappend(vm, -2);
  sq_poptop(vm);
  value.release();
}
