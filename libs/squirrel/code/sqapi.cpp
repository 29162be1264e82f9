// The C API over the VM. Every entry point that may run script code turns the
// VM's internal error exceptions into SQRESULT values.
#include <cstdio>

#include "sqcompiler.h"
#include "sqlib.h"

namespace {
SQObjectPtr& stk(HSQUIRRELVM v, SQInteger idx) { return v->stackGet(idx); }
}  // namespace

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  void* mem = sq_vm_malloc(sizeof(SQSharedState));
  if (!mem) return nullptr;
  SQSharedState* ss = new (mem) SQSharedState();
  ss->init();
  SQVM* v = sq_newvm(ss, true);
  v->_uiRef++;
  ss->_rootvm = v;
  v->init(nullptr, initialstacksize);
  sq_init_default_delegates(v);
  sq_register_baselib(v);
  return v;
}

void sq_close(HSQUIRRELVM v) {
  SQSharedState* ss = v->_ss;
  v->finalize();
  ss->finalizeAll();
  ss->_rootvm = nullptr;
  if (--v->_uiRef == 0) sq_release_object(v);
  ss->~SQSharedState();
  sq_vm_free(ss, sizeof(SQSharedState));
}

void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
  v->_ss->_printfunc = printfunc;
  v->_ss->_errorfunc = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_ss->_printfunc; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->_ss->_errorfunc; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_ss->_compilererrorhandler = f; }

void sq_seterrorhandler(HSQUIRRELVM v) {
  v->_errorhandler = stk(v, -1);
  v->pop();
}

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  SQObjectPtr closure;
  if (!sq_compile_buffer(v, s, size, sourcename, raiseerror != 0, closure)) return SQ_ERROR;
  v->push(closure);
  return SQ_OK;
}

SQInteger sq_gettop(HSQUIRRELVM v) { return v->getTop(); }

void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  SQInteger top = v->getTop();
  if (top > newtop) v->pop(top - newtop);
  else
    while (top++ < newtop) v->push(SQObjectPtr());
}

void sq_pop(HSQUIRRELVM v, SQInteger n) { v->pop(n); }
void sq_poptop(HSQUIRRELVM v) { v->pop(); }
void sq_push(HSQUIRRELVM v, SQInteger idx) { v->push(SQObjectPtr(stk(v, idx))); }
void sq_pushroottable(HSQUIRRELVM v) { v->push(v->_roottable); }
void sq_pushnull(HSQUIRRELVM v) { v->push(SQObjectPtr()); }
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  if (!s) v->push(SQObjectPtr());
  else v->push(SQObjectPtr(v->_ss->newString(s, len)));
}
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->push(SQObjectPtr(n)); }
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->push(SQObjectPtr(f)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->push(SQObjectPtr::fromBool(b != 0)); }
void sq_newtable(HSQUIRRELVM v) { v->push(SQObjectPtr(sq_newtable_object(v->_ss))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size) { v->push(SQObjectPtr(new SQArray(v->_ss, size))); }

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& a = stk(v, idx);
  if (a._type != OT_ARRAY) return v->errorReturn("the object is not an array");
  _array(a)->_values.push_back(stk(v, -1));
  v->pop();
  return SQ_OK;
}

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return stk(v, idx)._type; }

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  SQObjectPtr& o = stk(v, idx);
  if (sq_isnumeric(o)) *i = sq_tointeger(o);
  else if (o._type == OT_BOOL) *i = _integer(o);
  else return SQ_ERROR;
  return SQ_OK;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  SQObjectPtr& o = stk(v, idx);
  if (!sq_isnumeric(o)) return SQ_ERROR;
  *f = sq_tofloat(o);
  return SQ_OK;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_BOOL) return SQ_ERROR;
  *b = _integer(o) ? SQTrue : SQFalse;
  return SQ_OK;
}

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_STRING) return SQ_ERROR;
  *c = _stringval(o);
  return SQ_OK;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stk(v, idx), s;
  try {
    v->toString(o, s);
  } catch (const SQScriptError&) {
    return SQ_ERROR;
  }
  v->push(s);
  return SQ_OK;
}

void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQInteger nfreevars) {
  SQNativeClosure* nc = new SQNativeClosure(v->_ss, func);
  SQObjectPtr ref(nc);
  for (SQInteger i = 0; i < nfreevars; i++) nc->_outervalues.push_back(stk(v, i - nfreevars));
  v->pop(nfreevars);
  v->push(ref);
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  SQObjectPtr& o = stk(v, -1);
  if (o._type != OT_NATIVECLOSURE) return v->errorReturn("native closure expected");
  SQNativeClosure* nc = _nativeclosure(o);
  nc->_nparamscheck = nparamscheck;
  nc->_typecheck.clear();
  if (typemask && !sq_compile_typemask(nc->_typecheck, typemask)) {
    nc->_typecheck.clear();
    return SQ_ERROR;
  }
  return SQ_OK;
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_NATIVECLOSURE) return v->errorReturn("the object is not a nativeclosure");
  _nativeclosure(o)->_name = SQObjectPtr(v->_ss->newString(name));
  return SQ_OK;
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -2), val = stk(v, -1);
  v->pop(2);
  try {
    v->newSlot(self, key, val, bstatic != 0);
  } catch (const SQScriptError&) {
    return SQ_ERROR;
  }
  return SQ_OK;
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -1), out;
  v->pop();
  try {
    if (!v->get(self, key, out, false, false)) v->raiseIdxError(key);
  } catch (const SQScriptError&) {
    return SQ_ERROR;
  }
  v->push(out);
  return SQ_OK;
}

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  SQObjectPtr res;
  SQInteger base = v->_top - params;
  SQObjectPtr fn = v->_stack[size_t(base - 1)];
  bool ok = v->call(fn, params, base, res, raiseerror != 0);
  v->pop(params);
  if (!ok) return SQ_ERROR;
  if (retval) v->push(res);
  return SQ_OK;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  v->_lasterror = SQObjectPtr(v->_ss->newString(err));
  return SQ_ERROR;
}

void sq_getlasterror(HSQUIRRELVM v) { v->push(v->_lasterror); }
void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->_ss->collectGarbage(v); }

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  SQObjectPtr name, src;
  SQInteger line;
  if (!v->stackInfo(level, name, src, line)) return SQ_ERROR;
  si->funcname = name._type == OT_STRING ? _stringval(name) : nullptr;
  si->source = src._type == OT_STRING ? _stringval(src) : nullptr;
  si->line = line;
  return SQ_OK;
}

// The names returned point into strings the function prototype keeps alive.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger nseq) {
  SQInteger n = SQInteger(v->_callsstack.size());
  if (SQInteger(level) >= n) return nullptr;
  const SQCallInfo& ci = v->_callsstack[size_t(n - 1 - SQInteger(level))];
  if (ci.closure._type != OT_CLOSURE) return nullptr;
  SQFunctionProto* f = _closure(ci.closure)->proto();
  SQInteger op = SQInteger(ci.ip - f->_instructions.data()) - 1;
  SQUnsignedInteger seq = 0;
  for (auto& lv : f->_localvarinfos) {
    if (lv.startOp > op || lv.endOp < op) continue;
    if (seq++ == nseq) {
      v->push(v->_stack[size_t(ci.base + lv.pos)]);
      return _stringval(lv.name);
    }
  }
  return nullptr;
}
