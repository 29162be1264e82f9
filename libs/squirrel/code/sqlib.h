// Helpers shared by the native libraries: argument access, results, and the
// registration of native functions with Squirrel's parameter type masks.
#pragma once
#include "sqvm.h"

struct SQRegFunction {
  const SQChar* name;
  SQFUNCTION f;
  SQInteger nparamscheck;
  const SQChar* typemask;
  SQLEAFFUNCTION leaf = nullptr;
};

inline SQObjectPtr& sq_arg(SQVM* v, SQInteger n) { return v->stackGet(n); }
inline SQInteger sq_nargs(SQVM* v) { return v->getTop(); }
inline SQInteger sq_ret(SQVM* v, const SQObject& o) {
  v->push(o);
  return 1;
}
inline SQInteger sq_ret_int(SQVM* v, SQInteger i) { return sq_ret(v, SQObjectPtr(i)); }
inline SQInteger sq_ret_bool(SQVM* v, bool b) { return sq_ret(v, SQObjectPtr::fromBool(b)); }
inline SQInteger sq_ret_str(SQVM* v, const SQChar* s, SQInteger len = -1) {
  return sq_ret(v, SQObjectPtr(v->_ss->newString(s, len)));
}

// Parses a mask such as "t|c" per parameter; false on a malformed mask.
bool sq_compile_typemask(SqVec<SQInteger>& out, const SQChar* mask);
SQNativeClosure* sq_make_native(SQVM* v, const SQRegFunction& r);
void sq_register_functions(SQVM* v, SQTable* t, const SQRegFunction* funcs);

void sq_register_baselib(SQVM* v);
void sq_register_regexp(SQVM* v, SQTable* where);
bool sq_stackinfo_table(SQVM* v, SQVM* target, SQInteger level, SQObjectPtr& out);
void sq_init_default_delegates(SQVM* v);
