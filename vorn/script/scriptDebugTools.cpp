// Debugging aids for scripts: a deliberate crash that exercises the crash
// report handler, debug drawing, the script debug hook, native paths and the
// call profiler.
#include <signal.h>

#include "misc/qy_fatal.h"
#include "misc/qy_paths.h"
#include "scriptApiParts.h"
#include "scriptProfiler.h"
#include "squirrel/sqbind.h"

template <>
struct sqbind::Conv<PathString> {
  static void push(SQVM* vm, const PathString& s) { sq_pushstring(vm, s.buf, -1); }
};

using sqbind::bindFunction;

namespace {

// A processor exception becomes a script error only where the crash report
// handler is in place: its signal handler and this thread's alternate stack.
bool crash_report_handler_ready() {
  struct sigaction sa = {};
  stack_t ss = {};
  return sigaction(SIGSEGV, nullptr, &sa) == 0 && (sa.sa_flags & SA_SIGINFO) && sigaltstack(nullptr, &ss) == 0 &&
         !(ss.ss_flags & SS_DISABLE);
}

// Reads address 0, which is never mapped. The read cannot corrupt anything, and
// without the handler the call is refused instead of ending the process.
[[gnu::noinline]] void crash() {
  debug("!!! crash() called !!!");
  if (!crash_report_handler_ready()) throw sqbind::SquirrelError("crash(): no crash report handler on this thread");
  volatile int* volatile nowhere = nullptr;
  (void)*nowhere;
}

// Closures and native closures install, null removes; anything else is ignored.
void set_debug_hook(SQVM* vm, sqbind::SqObject f) {
  SQObjectType t = f.obj._type;
  if (t != OT_CLOSURE && t != OT_NATIVECLOSURE && t != OT_NULL) return;
  sq_pushobject(vm, f.obj);
  sq_setdebughook(vm);
}

PathString script_real_path(const char* path) { return get_real_path(path); }

}  // namespace

void bind_script_debug_tools(SQVM* vm) {
  bindFunction(vm, &crash, "crash");
  bind_script_debug_draw(vm);
  bindFunction(vm, &set_debug_hook, "set_debug_hook");
  bindFunction(vm, &script_real_path, "get_real_path");
  bindFunction(vm, &start_script_profiling, "start_profiling");
  bindFunction(vm, &stop_script_profiling, "stop_profiling");
}
