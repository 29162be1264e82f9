#include "sqVMReload.h"

#include <physfs.h>
#include <strings.h>

#include "fileNotify.h"
#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_reports.h"

namespace {

SqReloadableVM* owner_of(SQVM* vm) { return sqbind::getReg<SqReloadableVM*>(vm, "SqReloadableVM"); }

void reload_compiler_error(SQVM* vm, const char* message, const char* sourceName, SQInteger line, SQInteger column) {
  char text[1024];
  debug("%s", sformat(text, "%s(%d,%d): error: %s", sourceName, int(line), int(column), message));
  owner_of(vm)->lastError = text;
}

// At the level that raised it; a native's error is raised at its caller's line.
void note_run_error(SQVM* vm, const char* message) {
  char text[1024];
  owner_of(vm)->lastError = at_script_line(vm, message, text);
}

// One report, which a host calling the script every frame may capture; the
// call-stack print ends its first line.
SQInteger reload_error_handler(SQVM* vm) {
  const char* text = nullptr;
  if (sq_gettop(vm) < 2 || SQ_FAILED(sq_getstring(vm, 2, &text))) text = "unknown";
  note_run_error(vm, text);
  if (!sq_getprintfunc(vm)) return 0;
  sqbind::begin_report("script error:");
  if (sq_gettop(vm) >= 1) sqbind::print_call_stack(vm, text, sqbind::report_print);
  return 0;
}

}  // namespace

int64_t script_file_time(const char* path) {
  PHYSFS_Stat st;
  return PHYSFS_stat(path, &st) ? st.modtime : -1;
}

SqReloadableVM::~SqReloadableVM() { close(); }

bool SqReloadableVM::open(int initialStackSize) {
  close();
  vm = sqbind::create_vm(initialStackSize);
  if (!vm) return false;
  sq_setcompilererrorhandler(vm, reload_compiler_error);
  sq_newclosure(vm, reload_error_handler, 0);
  sq_seterrorhandler(vm);
  sqbind::setReg(vm, "SqReloadableVM", static_cast<void*>(this));
  return bindNatives();
}

void SqReloadableVM::close() {
  if (!vm) return;
  sqbind::close_vm(vm);
  vm = nullptr;
  files.clear();
  lastError = "";
  skippedError = "";
}

bool SqReloadableVM::runFile(const char* path) {
  for (const ScriptFile& f : files)
    if (strcasecmp(f.path, path) == 0) return true;
  ScriptFile& f = files.push();
  f.path = path;
  f.realPath = get_real_path(path);
  f.modTime = script_file_time(path);
  // f may move while the file runs: an include appends to the list
  return runScript(path);
}

bool SqReloadableVM::isModified() {
  for (const ScriptFile& f : files)
    if (was_real_file_changed(f.realPath) && script_file_time(f.path) != f.modTime) return true;
  return false;
}

bool SqReloadableVM::reload(bool all) { return rerunFiles(all); }

// A run's failure leaves the VM's last error as lastError, with its place, so
// that every caller showing the VM's error shows where it lies. A file that
// can't be read reached no handler and names itself already.
bool SqReloadableVM::runScript(const char* path) {
  lastError = "";
  if (sqbind::do_file(vm, path)) return true;
  if (lastError.empty())
    lastError = sqbind::SquirrelError(vm).msg;
  else
    sq_throwerror(vm, lastError);
  return false;
}

bool SqReloadableVM::rerunFiles(bool all) {
  for (int i = 0; i < files.num; i++) {
    int64_t t = script_file_time(files[i].path);
    if (!all && t == files[i].modTime) continue;
    files[i].modTime = t;
    // the path is copied: an include during the run may move the list
    String path = files[i].path;
    if (runScript(path)) continue;
    if (!files[i].included) return false;
    noteSkipped(lastError);
  }
  return true;
}

bool SqReloadableVM::includeFile(const char* path) {
  int at = files.num;
  bool ran = runFile(path);
  if (files.num > at) files[at].included = true;
  if (!ran) noteSkipped(lastError);
  return ran;
}

void SqReloadableVM::noteSkipped(const char* error) {
  if (skippedError.empty()) skippedError = error;
}

const char* at_script_line(SQVM* vm, const char* message, char (&text)[1024]) {
  SQStackInfos si;
  if (SQ_SUCCEEDED(sq_stackinfos(vm, 1, &si)))
    return sformat(text, "%s(%d): %s", si.source ? si.source : "unknown", int(si.line), message);
  return sformat(text, "%s", message);
}
