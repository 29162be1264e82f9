// The call-stack print that documents every run-time script error in the log:
// the CALLSTACK section names each calling level with its native file path and
// line (a runaway recursion's middle levels folded into one line), the LOCALS
// section every named local of the innermost twenty levels.
#include "misc/qy_fatal.h"
#include "misc/qy_paths.h"
#include "sqstdaux.h"
#include "squirrel/sqbind_core.h"

namespace sqbind {

namespace {

void print_levels(SQVM* vm, SQPRINTFUNCTION pf, const char* errorText) {
  SQStackInfos si;
  SQInteger foldFrom, foldTo;
  sqstd_foldedlevels(vm, &foldFrom, &foldTo);
  // level 0 is the error handler itself
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(vm, level, &si)); level++) {
    if (level == foldFrom && foldTo > foldFrom) {
      pf(vm, "... %d levels left out ...\n", int(foldTo - foldFrom));
      level = foldTo - 1;
      continue;
    }
    const char* fn = si.funcname ? si.funcname : "unknown";
    PathString path = si.source ? get_real_path(si.source) : PathString("unknown");
    if (level == 1)
      pf(vm, "%s(%d): ERROR: %s (in %s())\n", path.buf, int(si.line), errorText, fn);
    else
      pf(vm, "%s(%d): function %s() (CALLSTACK)\n", path.buf, int(si.line), fn);
  }
}

// One line for the value on the stack top.
void print_local(SQVM* vm, SQPRINTFUNCTION pf, const char* name) {
  switch (sq_gettype(vm, -1)) {
    case OT_NULL: pf(vm, "[%s] NULL\n", name); break;
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(vm, -1, &i);
      pf(vm, "[%s] %d\n", name, int(i));
      break;
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(vm, -1, &f);
      pf(vm, "[%s] %.14g\n", name, double(f));
      break;
    }
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(vm, -1, &b);
      pf(vm, "[%s] %s\n", name, b ? "true" : "false");
      break;
    }
    case OT_STRING: {
      const char* s = nullptr;
      sq_getstring(vm, -1, &s);
      pf(vm, "[%s] \"%s\"\n", name, s);
      break;
    }
    case OT_TABLE: pf(vm, "[%s] TABLE\n", name); break;
    case OT_ARRAY: pf(vm, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: pf(vm, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: pf(vm, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: pf(vm, "[%s] GENERATOR\n", name); break;
    case OT_USERDATA: pf(vm, "[%s] USERDATA\n", name); break;
    case OT_USERPOINTER: pf(vm, "[%s] USERPOINTER\n", name); break;
    case OT_THREAD: pf(vm, "[%s] THREAD\n", name); break;
    case OT_CLASS: pf(vm, "[%s] CLASS\n", name); break;
    case OT_INSTANCE: pf(vm, "[%s] INSTANCE\n", name); break;
    case OT_WEAKREF: pf(vm, "[%s] WEAKREF\n", name); break;
    default: ASSERT(0);
  }
}

}  // namespace

void print_call_stack(SQVM* vm, const char* errorText) {
  if (SQPRINTFUNCTION pf = sq_getprintfunc(vm)) print_call_stack(vm, errorText, pf);
}

void print_call_stack(SQVM* vm, const char* errorText, SQPRINTFUNCTION pf) {
  pf(vm, "\nCALLSTACK\n");
  print_levels(vm, pf, errorText);
  pf(vm, "\nLOCALS\n");
  for (SQUnsignedInteger level = 0; level < 20; level++) {
    for (SQUnsignedInteger seq = 0;; seq++) {
      const char* name = sq_getlocal(vm, level, seq);
      if (!name) break;
      print_local(vm, pf, name);
      sq_poptop(vm);
    }
  }
}

}  // namespace sqbind
