/*
 * Times script calls with a stack of start ticks: profiler_hook pushes the clock on a call event,
 * and profiler_return pops it on a return event and logs calls that reach the threshold.
 */
#include "scriptProfiler.h"

#include "misc/qy_fatal.h"
#include "misc/qy_paths.h"
#include "misc/qy_time.h"

DynArray<int64_t> script_profile_stack;
int64_t script_profile_min_ticks = 0;

namespace {

constexpr int PROFILE_STACK_RESERVE = 1000;

PathString source_path(const char* source) { return source ? get_real_path(source) : PathString("unknown"); }

void profiler_return(const char* source, int line, const char* func) {
  // Starting clears the stack, so a call already running at that moment has no entry and its
  // return can arrive here with nothing to pop.
  if (script_profile_stack.empty()) {
    debug("%s(%d): ERROR: profiler stack is empty when returning from %s", source_path(source).buf, line, func);
    return;
  }
  int64_t elapsed = get_ref_time() - script_profile_stack.back();
  script_profile_stack.resize(script_profile_stack.num - 1);
  // The entry is already popped, so the depth left sets the indent: none for an outermost call,
  // two spaces for one made inside it.
  if (elapsed >= script_profile_min_ticks)
    debug("%*s%s(%d) %s : %d ms", script_profile_stack.num * 2, "", source_path(source).buf, line, func,
          get_time_msec(elapsed));
}

void profiler_hook(SQVM*, SQInteger type, const char* source, SQInteger line, const char* func) {
  if (type == 'c') script_profile_stack.push(get_ref_time());
  else if (type == 'r') profiler_return(source, int(line), func ? func : "unknown");
}

}  // namespace

void start_script_profiling(SQVM* vm, int ms) {
  script_profile_min_ticks = msec_to_ticks(ms);
  script_profile_stack.clear();
  if (script_profile_stack.cap < PROFILE_STACK_RESERVE) script_profile_stack.reserve(PROFILE_STACK_RESERVE);
  sq_setnativedebughook(vm, profiler_hook);
}

void stop_script_profiling(SQVM* vm) { sq_setnativedebughook(vm, nullptr); }
