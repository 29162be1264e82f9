/*
 * Gives a VM its standard error reports. sqstd_seterrorhandlers installs one handler for compile
 * errors and one for runtime errors; the second prints the error and then calls
 * sqstd_printcallstack for the frames and their locals. Output goes through the function returned
 * by sq_geterrorfunc, and without one nothing is printed.
 */
#include "sqstdaux.h"

namespace {

// Prints the value on top of the stack and leaves it there; the caller pops it.
void print_local(HSQUIRRELVM v, SQPRINTFUNCTION pf, const SQChar* name) {
  SQInteger i;
  SQFloat f;
  const SQChar* s;
  SQBool b;
  switch (sq_gettype(v, -1)) {
    case OT_NULL: pf(v, "[%s] NULL\n", name); break;
    case OT_INTEGER: sq_getinteger(v, -1, &i); pf(v, "[%s] %d\n", name, i); break;
    case OT_FLOAT: sq_getfloat(v, -1, &f); pf(v, "[%s] %.14g\n", name, double(f)); break;
    case OT_USERPOINTER: pf(v, "[%s] USERPOINTER\n", name); break;
    case OT_STRING: sq_getstring(v, -1, &s); pf(v, "[%s] \"%s\"\n", name, s); break;
    case OT_TABLE: pf(v, "[%s] TABLE\n", name); break;
    case OT_ARRAY: pf(v, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: pf(v, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: pf(v, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: pf(v, "[%s] GENERATOR\n", name); break;
    case OT_USERDATA: pf(v, "[%s] USERDATA\n", name); break;
    case OT_THREAD: pf(v, "[%s] THREAD\n", name); break;
    case OT_CLASS: pf(v, "[%s] CLASS\n", name); break;
    case OT_INSTANCE: pf(v, "[%s] INSTANCE\n", name); break;
    case OT_WEAKREF: pf(v, "[%s] WEAKREF\n", name); break;
    case OT_BOOL: sq_getbool(v, -1, &b); pf(v, "[%s] %s\n", name, b ? "true" : "false"); break;
    default: break;
  }
}

SQInteger aux_errorhandler(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  if (!pf) return 0;
  // Stays in use when the handler is called without an error value. Index 1 is `this`, so the
  // error is at 2.
  const SQChar* err = "unknown";
  if (sq_gettop(v) >= 2) sq_getstring(v, 2, &err);
  pf(v, "\nAN ERROR HAS OCCURED [%s]\n", err);
  sqstd_printcallstack(v);
  return 0;
}

void aux_compiler_error(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line, SQInteger column) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  if (pf) pf(v, "%s line = (%d) column = (%d) : error %s\n", source, line, column, desc);
}

}  // namespace

// Yields the range of levels to leave out, `to` excluded. For 250 levels it is 11 to 241: 230 are
// skipped, and the first and last ten remain. Up to 100 levels both ends are equal, meaning no
// fold.
void sqstd_foldedlevels(HSQUIRRELVM v, SQInteger* from, SQInteger* to) {
  const SQInteger kFoldAbove = 100, kKeep = 10;
  SQStackInfos si;
  SQInteger levels = 0;
  while (SQ_SUCCEEDED(sq_stackinfos(v, levels + 1, &si))) levels++;
  *from = *to = levels + 1;
  if (levels <= kFoldAbove) return;
  *from = 1 + kKeep;
  *to = levels + 1 - kKeep;
}

void sqstd_printcallstack(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  if (!pf) return;
  SQStackInfos si;
  SQInteger foldFrom, foldTo;
  sqstd_foldedlevels(v, &foldFrom, &foldTo);
  pf(v, "\nCALLSTACK\n");
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++) {
    if (level == foldFrom && foldTo > foldFrom) {
      pf(v, "... %d levels left out ...\n", foldTo - foldFrom);
      // The loop's increment then lands on foldTo, the first level to print again.
      level = foldTo - 1;
      continue;
    }
    pf(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname ? si.funcname : "unknown",
       si.source ? si.source : "unknown", si.line);
  }
  pf(v, "\nLOCALS\n");
  for (SQInteger level = 0; level < 10; level++) {
    const SQChar* name;
    // sq_getlocal pushes the value along with returning its name, hence the pop on each round. A
    // null name ends the level.
    for (SQUnsignedInteger seq = 0; (name = sq_getlocal(v, SQUnsignedInteger(level), seq)); seq++) {
      print_local(v, pf, name);
      sq_pop(v, 1);
    }
  }
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  sq_setcompilererrorhandler(v, aux_compiler_error);
  sq_newclosure(v, aux_errorhandler, 0);
  sq_seterrorhandler(v);
}
