#include "gameplayModes.h"

#include <physfs.h>

#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "misc/qy_utils.h"
#include "sqstdmath.h"
#include "sqstdstring.h"

SQVM* scratch_vm = nullptr;

namespace {

const char sort_script[] =
    "modes.sort(@(a, b) (\"sortOrder\" in a ? a.sortOrder : 0) <=> (\"sortOrder\" in b ? b.sortOrder : 0))";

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

void scan_mode(SQVM* vm, const sqbind::SqObject& modes, const char* name) {
  sqbind::SqObject info = read_gameplay_mode(name);
  if (info.isNull()) return;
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

}  // namespace

void init_scratch_vm() {
  close_scratch_vm();
  scratch_vm = sqbind::create_vm(1024);
  if (!scratch_vm) fatal("Can't create scratch VM");
  sq_pushroottable(scratch_vm);
  sqstd_register_mathlib(scratch_vm);
  sqstd_register_stringlib(scratch_vm);
  sq_poptop(scratch_vm);
}

void close_scratch_vm() {
  sqbind::close_vm(scratch_vm);
  scratch_vm = nullptr;
}

sqbind::SqObject read_gameplay_mode(const char* name) {
  SQVM* vm = scratch_vm;
  if (!vm) return sqbind::SqObject();
  char path[300];
  sformat(path, "gameModes/%s/info.nut", name);
  if (!PHYSFS_exists(path)) return sqbind::SqObject();
  forget_mode_info(vm);
  try {
    if (!sqbind::do_file(vm, path)) return sqbind::SqObject();
    sqbind::SqObject info = sqbind::getGlobal<sqbind::SqObject>(vm, "game_mode_info");
    if (info.isTable()) return info;
  } catch (const sqbind::SquirrelError& e) {
    debug("Error in game mode script:\n%s", e.msg);
  }
  return sqbind::SqObject();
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

bool is_gameplay_mode(const char* name) {
  char folder[300], info[300];
  sformat(folder, "gameModes/%s", name);
  return name[0] != '.' && is_folder(folder) && PHYSFS_exists(sformat(info, "%s/info.nut", folder));
}

const char* no_gameplay_mode_message(char (&text)[1024], const char* name) {
  int n = snprintf(text, sizeof text, "No gameplay mode \"%s\" in gameModes; the modes are:", name);
  char** names = PHYSFS_enumerateFiles("gameModes");
  for (char** p = names; p && *p; p++)
    if (n >= 0 && n < int(sizeof text) && is_gameplay_mode(*p))
      n += snprintf(text + n, sizeof text - size_t(n), " %s", *p);
  PHYSFS_freeList(names);
  return text;
}

void append_to_script_array(SQVM* vm, const sqbind::SqObject& array, sqbind::SqObject value) {
  sq_pushobject(vm, array.obj);
  sq_pushobject(vm, value.obj);
  sq_arrayappend(vm, -2);
  sq_poptop(vm);
  value.release();
}
