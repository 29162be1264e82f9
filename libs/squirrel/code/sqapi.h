// Shared by the API's source files: stack access and the guard that turns the
// VM's internal exceptions into an SQRESULT.
#pragma once
#include "sqvm.h"

inline SQObjectPtr& stk(HSQUIRRELVM v, SQInteger idx) { return v->stackGet(idx); }

inline SQRESULT sq_type_error(HSQUIRRELVM v, const SQObject& o, const char* expected) {
  return v->errorReturn("wrong argument type, expected '%s' got '%s'", expected, sq_typename(o._type));
}

template <class F>
SQRESULT sq_api_guard(HSQUIRRELVM v, F&& body) {
  try {
    body();
  } catch (const SQScriptError&) {
    return SQ_ERROR;
  } catch (const SQOutOfMemory&) {
    v->_lasterror = SQObjectPtr(v->_ss->newString("out of memory"));
    return SQ_ERROR;
  }
  return SQ_OK;
}
