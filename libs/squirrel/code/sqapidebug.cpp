// The C API's debug interface: call-stack levels, locals, function identity,
// the script and native debug hooks, and the engine's one-value debug print.
#include "misc/qy_fatal.h"
#include "sqapi.h"

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  SQObjectPtr name, src;
  SQInteger line;
  if (!v->stackInfo(level, name, src, line)) return SQ_ERROR;
  // the strings stay alive in the closure or the shared state's intern table
  si->funcname = name._type == OT_STRING ? _stringval(name) : nullptr;
  si->source = src._type == OT_STRING ? _stringval(src) : nullptr;
  si->line = line;
  return SQ_OK;
}

SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo* fi) {
  SQInteger n = SQInteger(v->_callsstack.size());
  if (level < 0 || level >= n) return v->errorReturn("the level doesn't exist");
  const SQCallInfo& ci = v->_callsstack[size_t(n - 1 - level)];
  if (ci.closure._type != OT_CLOSURE) return v->errorReturn("the object is not a closure");
  SQFunctionProto* f = _closure(ci.closure)->proto();
  fi->funcid = f;
  fi->name = f->_name._type == OT_STRING ? _stringval(f->_name) : "unknown";
  fi->source = f->_sourcename._type == OT_STRING ? _stringval(f->_sourcename) : "unknown";
  return SQ_OK;
}

SQUserPointer sq_objtofuncid(const HSQOBJECT* o) {
  if (o->_type == OT_CLOSURE) return _closure(*o)->proto();
  if (o->_type == OT_NATIVECLOSURE) return reinterpret_cast<SQUserPointer>(_nativeclosure(*o)->_function);
  return nullptr;
}

// Locals in register order (`this` first) among those live at the frame's
// instruction; the names point into strings the function prototype keeps alive.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger nseq) {
  SQInteger n = SQInteger(v->_callsstack.size());
  if (SQInteger(level) >= n) return nullptr;
  const SQCallInfo& ci = v->_callsstack[size_t(n - 1 - SQInteger(level))];
  if (ci.closure._type != OT_CLOSURE) return nullptr;
  SQFunctionProto* f = _closure(ci.closure)->proto();
  SQInteger op = SQInteger(ci.ip - f->_instructions.data()) - 1;
  const SQLocalVarInfo* found = nullptr;
  for (auto& lv : f->_localvarinfos) {
    if (lv.startOp > op || lv.endOp < op) continue;
    SQUnsignedInteger below = 0;
    for (auto& other : f->_localvarinfos)
      if (other.startOp <= op && other.endOp >= op && other.pos > lv.pos) below++;  // the last declared is 0
    if (below == nseq) found = &lv;
  }
  if (!found) return nullptr;
  v->push(v->_stack[size_t(ci.base + found->pos)]);
  return _stringval(found->name);
}

void sq_setdebughook(HSQUIRRELVM v) {
  SQObjectPtr h = stk(v, -1);
  v->pop();
  if (h._type == OT_CLOSURE || h._type == OT_NATIVECLOSURE) v->setDebugHook(h, nullptr);
  else if (h._type == OT_NULL) v->setDebugHook(SQObjectPtr(), nullptr);
}

void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook) { v->setDebugHook(SQObjectPtr(), hook); }

void sq_debug_object(HSQOBJECT* o) {
  if (o->_type == OT_NATIVECLOSURE) {
    debug("(native func %p)", reinterpret_cast<void*>(_nativeclosure(*o)->_function));
  } else if (o->_type == OT_INSTANCE) {
    debug("(instance UP=%p hook=%p)", _instance(*o)->_userpointer, reinterpret_cast<void*>(_instance(*o)->_hook));
  } else {
    // only a string has an object-to-string text here; the rest print as a null string would
    debug("%s", o->_type == OT_STRING ? _stringval(*o) : "(null)");
  }
}
