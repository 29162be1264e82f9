// Shared by the API's source files: stack access and the guard that turns the
// VM's internal exceptions into an SQRESULT.
#pragma once
#include "sqvm.h"

inline SQObjectPtr& stk(HSQUIRRELVM v, SQInteger idx) { return v->stackGet(idx); }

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
