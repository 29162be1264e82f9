// The script functions every reloadable VM gets: including files, log lines
// and the virtual file system's listing.
#include <physfs.h>

#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "misc/qy_time.h"
#include "sqVMReload.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "squirrel/sqbind.h"

using sqbind::bindFunction;

namespace {

bool script_file_readable(const char* path) {
  PHYSFS_Stat st;
  // The type check comes first, so a directory is turned down without an attempt to open it.
  if (!PHYSFS_stat(path, &st) || st.filetype != PHYSFS_FILETYPE_REGULAR) return false;
  PHYSFS_File* f = PHYSFS_openRead(path);
  if (f) PHYSFS_close(f);
  return f != nullptr;
}

// Logged and kept at the include's line, as a script error would show.
void skip_unreadable(SQVM* vm, SqReloadableVM* owner, const char* why) {
  char text[1024];
  // This call also fills text, which noteSkipped then keeps, so the order matters.
  debug("%s", at_script_line(vm, why, text));
  owner->noteSkipped(text);
}

void script_debug(SQVM* vm) {
  debug_start_line();
  debug_("%7.2f|", get_time_sec(get_time_since_start()));
  // Slot 1 holds the script's `this`, so the arguments start at 2. top is read once, before the
  // conversions push anything.
  for (SQInteger i = 2, top = sq_gettop(vm); i <= top; i++) {
    const char* text = "";
    if (SQ_SUCCEEDED(sq_tostring(vm, i))) {
      // text points into the string that sq_tostring pushed, so it is printed before the pop. A
      // value that can't be converted is left out of the line.
      sq_getstring(vm, -1, &text);
      debug_(" %s", text);
      sq_poptop(vm);
    }
  }
  debug_("\n");
  debug_flush();
}

void script_debug_tp(SQVM* vm) {
  SQStackInfos si;
  // Level 0 is this native itself, level 1 the script function that called it.
  if (SQ_FAILED(sq_stackinfos(vm, 1, &si))) {
    debug("unknown(0): TRACE (VM %p)", static_cast<void*>(vm));
    return;
  }
  PathString path = si.source ? get_real_path(si.source) : PathString("unknown");
  debug("%s(%d): TRACE in %s()", path.buf, int(si.line), si.funcname ? si.funcname : "unknown");
}

sqbind::SqObject enumerate_files(SQVM* vm, const char* dir) {
  sq_newarray(vm, 0);
  // A null list leaves the array empty. The names end with a null pointer, and the script strings
  // are copies, so the list can be freed after the loop.
  if (char** names = PHYSFS_enumerateFiles(dir)) {
    for (char** n = names; *n; n++) {
      sq_pushstring(vm, *n, -1);
      sq_arrayappend(vm, -2);
    }
    PHYSFS_freeList(names);
  }
  // Takes the array from the stack top before the pop removes it there.
  sqbind::SqObject list(vm, -1);
  sq_poptop(vm);
  return list;
}

bool is_directory(const char* path) {
  PHYSFS_Stat st;
  return PHYSFS_stat(path, &st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

}  // namespace

String unreadable_script(const char* path) {
  if (script_file_readable(path)) return String();
  char text[320];
  return sformat(text, "can't read script file '%s'", path);
}

SQInteger script_include(SQVM* vm) {
  const char* path = sqbind::get<const char*>(vm, 2);
  SqReloadableVM* owner = sqbind::getReg<SqReloadableVM*>(vm, "SqReloadableVM");
  String why = unreadable_script(path);
  // The result of includeFile is dropped and 0 returned in both cases, so the including script
  // runs on after a failure.
  if (why.empty())
    owner->includeFile(path);
  else
    skip_unreadable(vm, owner, why);
  return 0;
}

bool SqReloadableVM::bindNatives() {
  // Raw, so that its error reaches the script with its text, where a bound
  // function's throw becomes "Exception in native function".
  sq_pushroottable(vm);
  sq_pushstring(vm, "include", -1);
  sq_newclosure(vm, &script_include, 0);
  // -3 is the root table, below the name and the closure. newslot pops those two, and the pop
  // after it removes the table.
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  bindFunction(vm, &script_debug, "debug");
  bindFunction(vm, &script_debug_tp, "debug_tp");
  bindFunction(vm, &enumerate_files, "enumerate_files");
  bindFunction(vm, &is_directory, "is_directory");
  // Both libraries register into the table on top of the stack, so the root table has to be there
  // during the two calls.
  sq_pushroottable(vm);
  sqstd_register_mathlib(vm);
  sqstd_register_stringlib(vm);
  sq_poptop(vm);
  return true;
}
