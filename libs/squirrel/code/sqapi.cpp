// The C API over the VM: VMs and threads, compiling, the stack, pushes and
// gets, calls and errors, host references. Every entry point that may run script
// code or allocate turns the VM's internal exceptions into SQRESULT values with
// the error in the VM's last error.
#include <cstdio>

#include "sqapi.h"
#include "sqcompiler.h"
#include "sqlib.h"

// ---- virtual machine

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  void* mem = sq_vm_malloc(sizeof(SQSharedState));
  if (!mem) return nullptr;
  // The state is built in memory from the VM's allocator, so sq_close has to run the destructor by
  // hand and give the block back with the same size.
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

HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
  SQVM* t = sq_newvm(friendvm->_ss, false);
  // Holds the new thread while init runs and until the friend's stack refers to it. The returned
  // pointer carries no reference, so before that stack slot is popped the caller needs another,
  // such as from sq_addref.
  SQObjectPtr ref(t);
  t->init(friendvm, initialstacksize);
  friendvm->push(ref);
  return t;
}

void sq_close(HSQUIRRELVM v) {
  // Kept apart from v, which the release below may free. The order matters: the objects are
  // finalized while the root VM still exists, and the shared release hook runs before the state
  // that stores it is destroyed.
  SQSharedState* ss = v->_ss;
  v->finalize();
  ss->finalizeAll();
  ss->_rootvm = nullptr;
  if (--v->_uiRef == 0) sq_release_object(v);
  if (ss->_releasehook) ss->_releasehook(ss->_foreignptr, 0);
  ss->~SQSharedState();
  sq_vm_free(ss, sizeof(SQSharedState));
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
// The shared pointer and hook belong to the state that the VM has in common with its threads; the
// plain ones belong to a single VM.
void sq_setsharedforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_ss->_foreignptr = p; }
SQUserPointer sq_getsharedforeignptr(HSQUIRRELVM v) { return v->_ss->_foreignptr; }
void sq_setvmreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) { v->_releasehook = hook; }
SQRELEASEHOOK sq_getvmreleasehook(HSQUIRRELVM v) { return v->_releasehook; }
void sq_setsharedreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) { v->_ss->_releasehook = hook; }
SQRELEASEHOOK sq_getsharedreleasehook(HSQUIRRELVM v) { return v->_ss->_releasehook; }

void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
  v->_ss->_printfunc = printfunc;
  v->_ss->_errorfunc = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_ss->_printfunc; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->_ss->_errorfunc; }

void sq_seterrorhandler(HSQUIRRELVM v) {
  SQObjectPtr& h = stk(v, -1);
  // Null clears the handler; a value of another type is ignored and the old handler stays. The
  // stack top is popped in each case.
  if (h._type == OT_CLOSURE || h._type == OT_NATIVECLOSURE || h._type == OT_NULL) v->_errorhandler = h;
  v->pop();
}

SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  // only from a native called by script code the host started (the main VM too)
  if (v->_nnativecalls != 1 || v->_nexecutes != 1)
    return v->errorReturn("cannot suspend through native calls/metamethods");
  // Just a flag: the native still has to return. sq_call or sq_wakeupvm then turns it into the
  // suspended state.
  v->_suspended = true;
  v->_suspendValue.Null();
  return 0;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
  if (v->_state != SQ_VMSTATE_SUSPENDED) return v->errorReturn("cannot resume a vm that is not running any code");
  SQObjectPtr val, out;
  if (resumedret) {
    val = stk(v, -1);
    v->pop();
  }
  v->_state = SQ_VMSTATE_RUNNING;
  bool ok = v->wakeup(val, out, raiseerror != 0, throwerror != 0);
  // The resumed code may have suspended again, so the state is taken from the flag before the flag
  // is cleared. In that case the value pushed below is the new suspend value, not a return value.
  v->_state = v->_suspended ? SQ_VMSTATE_SUSPENDED : SQ_VMSTATE_IDLE;
  v->_suspended = false;
  if (!ok) return SQ_ERROR;
  if (retval) v->push(v->_state == SQ_VMSTATE_SUSPENDED ? v->_suspendValue : out);
  return SQ_OK;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) { return v->_state; }
SQInteger sq_getversion() { return SQUIRREL_VERSION_NUMBER; }

// ---- compiler

void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_ss->_compilererrorhandler = f; }
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->_ss->_debuginfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->_ss->_notifyallexceptions = enable != 0; }

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  SQObjectPtr closure;
  if (!sq_compile_buffer(v, s, size, sourcename, raiseerror != 0, closure)) return SQ_ERROR;
  v->push(closure);
  return SQ_OK;
}

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror) {
  SqVec<SQChar> text;
  SQInteger ok = sq_api_guard(v, [&] {
    // A zero from the reader ends the source. The guard turns a failed allocation while the text
    // grows into an error result.
    for (SQInteger c; (c = read(p)) != 0;) text.push_back(SQChar(c));
  });
  if (SQ_FAILED(ok)) return ok;
  return sq_compilebuffer(v, text.data(), SQInteger(text.size()), sourcename, raiseerror);
}

// ---- stack

SQInteger sq_gettop(HSQUIRRELVM v) { return v->getTop(); }

void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  SQInteger top = v->getTop();
  if (newtop < 0) newtop = 0;
  if (top > newtop) v->pop(top - newtop);
  else
    while (top++ < newtop) v->push(SQObjectPtr());
}

void sq_pop(HSQUIRRELVM v, SQInteger n) { v->pop(n); }
void sq_poptop(HSQUIRRELVM v) { v->pop(); }
// Pushes a copy, not a reference to the slot, which would dangle if the push moved the stack.
void sq_push(HSQUIRRELVM v, SQInteger idx) { v->push(SQObjectPtr(stk(v, idx))); }
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) { dest->push(SQObjectPtr(stk(src, idx))); }

void sq_remove(HSQUIRRELVM v, SQInteger idx) {
  // Positive indexes count from the frame's base and negative ones from the top: with base 10 and
  // top 15, 2 is slot 11 and -1 is slot 14. Zero or a slot outside the frame is ignored.
  SQInteger abs = idx > 0 ? v->_stackbase + idx - 1 : v->_top + idx;
  if (idx == 0 || abs < v->_stackbase || abs >= v->_top) return;
  for (SQInteger i = abs; i < v->_top - 1; i++) v->_stack[size_t(i)] = std::move(v->_stack[size_t(i + 1)]);
  v->pop();
}

SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  return sq_api_guard(v, [&] { v->growStack(v->_top + nsize); });
}

SQInteger sq_cmp(HSQUIRRELVM v) {
  SQObjectPtr a = stk(v, -2), b = stk(v, -1);
  SQInteger r = 0;
  // Comparing can run a script metamethod, so it is guarded and works on copies. On an error r
  // stays 0, the same result as for equal values.
  sq_api_guard(v, [&] { r = v->compare(a, b); });
  return r;
}

// ---- pushes

void sq_pushroottable(HSQUIRRELVM v) { v->push(v->_roottable); }
void sq_pushregistrytable(HSQUIRRELVM v) { v->push(v->_ss->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->push(v->_ss->_consttable); }
void sq_pushnull(HSQUIRRELVM v) { v->push(SQObjectPtr()); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->push(SQObjectPtr(n)); }
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->push(SQObjectPtr(f)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->push(SQObjectPtr::fromBool(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->push(SQObjectPtr::fromUserPointer(p)); }
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->push(obj); }

void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  if (!s) v->push(SQObjectPtr());
  else v->push(SQObjectPtr(v->_ss->newString(s, len)));
}

SQRESULT sq_setroottable(HSQUIRRELVM v) {
  SQObjectPtr t = stk(v, -1);
  if (t._type != OT_TABLE && t._type != OT_NULL) return v->errorReturn("ivalid type");
  v->_roottable = t;
  v->pop();
  return SQ_OK;
}

SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  SQObjectPtr t = stk(v, -1);
  if (t._type != OT_TABLE) return v->errorReturn("ivalid type, expected table");
  v->_ss->_consttable = t;
  v->pop();
  return SQ_OK;
}

// ---- gets, with Squirrel's numeric conversions

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return stk(v, idx)._type; }

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  SQObjectPtr& o = stk(v, idx);
  // On a type error *i keeps its old value; the other getters that return SQRESULT do the same.
  if (!sq_isnumeric(o)) return sq_type_error(v, o, "integer");
  *i = sq_tointeger(o);
  return SQ_OK;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  SQObjectPtr& o = stk(v, idx);
  if (!sq_isnumeric(o)) return sq_type_error(v, o, "float");
  *f = sq_tofloat(o);
  return SQ_OK;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_BOOL) return sq_type_error(v, o, "bool");
  *b = _integer(o) ? SQTrue : SQFalse;
  return SQ_OK;
}

// Takes a value of whatever type by its truth, so it can't fail, unlike sq_getbool, which accepts
// just a bool.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) { *b = sq_isfalse(stk(v, idx)) ? SQFalse : SQTrue; }

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_STRING) return sq_type_error(v, o, "string");
  *c = _stringval(o);
  return SQ_OK;
}

SQRESULT sq_getstringandsize(HSQUIRRELVM v, SQInteger idx, const SQChar** c, SQInteger* size) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_STRING) return sq_type_error(v, o, "string");
  *c = _stringval(o);
  *size = _string(o)->_len;
  return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_USERPOINTER) return sq_type_error(v, o, "userpointer");
  *p = _userpointer(o);
  return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_THREAD) return sq_type_error(v, o, "thread");
  *thread = _thread(o);
  return SQ_OK;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stk(v, idx), s;
  SQRESULT r = sq_api_guard(v, [&] { v->toString(o, s); });
  if (SQ_SUCCEEDED(r)) v->push(s);
  return r;
}

SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stk(v, idx), s;
  SQRESULT r = sq_api_guard(v, [&] { v->typeOf(o, s); });
  if (SQ_SUCCEEDED(r)) v->push(s);
  return r;
}

SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) { return sq_hash_value(stk(v, idx)); }

SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
  SQChar* p = nullptr;
  // The buffer belongs to the shared state, so a later call may reuse it; null means it couldn't
  // be provided.
  sq_api_guard(v, [&] { p = v->_ss->scratchPad(minsize); });
  return p;
}

// ---- calls and errors

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  if (params < 1 || params >= v->getTop()) return v->errorReturn("wrong number of parameters");  // `this` and the callee
  SQObjectPtr res;
  // params counts `this` but not the callee, which lies just below: with callee, `this` and two
  // arguments pushed, params is 3, base is the slot of `this` and base - 1 the callee.
  SQInteger base = v->_top - params;
  SQObjectPtr fn = v->_stack[size_t(base - 1)];
  bool ok = v->call(fn, params, base, res, raiseerror != 0);
  if (v->_suspended) {  // the closure and arguments stay for sq_wakeupvm
    v->_suspended = false;
    v->_state = SQ_VMSTATE_SUSPENDED;
    return SQ_OK;
  }
  // Arguments go on failure as well, but the callee stays for the caller to pop, under the result
  // if there is one.
  v->pop(params);
  if (!ok) return SQ_ERROR;
  if (retval) v->push(res);
  return SQ_OK;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
  SQObjectPtr g = stk(v, -1), res;
  if (g._type != OT_GENERATOR) return v->errorReturn("only generators can be resumed");
  if (!v->resumeFromHost(g, res, raiseerror != 0)) return SQ_ERROR;
  if (retval) v->push(res);
  return SQ_OK;
}

SQRESULT sq_getcallee(HSQUIRRELVM v) {
  if (v->_callsstack.empty()) return v->errorReturn("no closure in the calls stack");
  v->push(v->_callsstack.back().closure);
  return SQ_OK;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  // The text is made into a VM string, so err may be a local buffer. The fixed SQ_ERROR lets a
  // native return this call directly.
  v->_lasterror = SQObjectPtr(v->_ss->newString(err));
  return SQ_ERROR;
}

SQRESULT sq_throwobject(HSQUIRRELVM v) {
  v->_lasterror = stk(v, -1);
  v->pop();
  return SQ_ERROR;
}

void sq_getlasterror(HSQUIRRELVM v) { v->push(v->_lasterror); }
void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->_ss->collectGarbage(v); }

SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) {
  SQArray* found = new SQArray(v->_ss);
  // Owns the array, so it is freed when the guard fails or when nothing was found and null is
  // pushed instead.
  SQObjectPtr ref(found);
  return sq_api_guard(v, [&] {
    v->_ss->collectGarbage(v, &found->_values);
    v->push(found->_values.empty() ? SQObjectPtr() : ref);
  });
}

// ---- host references: counted in the shared state's ref table, a collector root

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po) {
  *po = stk(v, idx);
  // The copy adds no reference. A caller keeping it after the slot is gone must call sq_addref
  // first.
  return SQ_OK;
}

void sq_resetobject(HSQOBJECT* po) {
  po->_type = OT_NULL;
  po->_unVal.raw = 0;
}

void sq_addref(HSQUIRRELVM v, HSQOBJECT* po) {
  if (!ISREFCOUNTED(po->_type)) return;
  SQTable* refs = _table(v->_ss->_refs);
  SQObjectPtr n;
  refs->get(*po, n);
  // The table maps an object to its count of host references; a first call stores 1. The entry
  // itself keeps the object alive, and the count is apart from references held by scripts and
  // stacks.
  refs->newSlot(*po, SQObjectPtr(SQInteger(n._type == OT_INTEGER ? _integer(n) + 1 : 1)));
}

SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po) {
  if (!ISREFCOUNTED(po->_type)) return SQTrue;
  SQTable* refs = _table(v->_ss->_refs);
  SQObjectPtr n;
  if (!refs->get(*po, n)) return SQFalse;
  if (_integer(n) > 1) {
    refs->set(*po, SQObjectPtr(SQInteger(_integer(n) - 1)));
    return SQFalse;
  }
  SQObject dying = *po;
  // Blanked before the entry goes, as removing it can destroy the object and run its release hook;
  // the copy in dying still supplies the key. SQTrue means the last host reference is gone, not
  // that the object is.
  sq_resetobject(po);
  refs->remove(dying);
  return SQTrue;
}

SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT* po) {
  SQObjectPtr n;
  // Counts host references alone, so a value that lies just on a stack reads as 0 until sq_addref.
  if (!ISREFCOUNTED(po->_type) || !_table(v->_ss->_refs)->get(*po, n)) return 0;
  return SQUnsignedInteger(_integer(n));
}

const SQChar* sq_objtostring(const HSQOBJECT* o) { return o->_type == OT_STRING ? _stringval(*o) : nullptr; }
SQBool sq_objtobool(const HSQOBJECT* o) { return o->_type == OT_BOOL && _integer(*o) ? SQTrue : SQFalse; }
SQInteger sq_objtointeger(const HSQOBJECT* o) { return sq_isnumeric(*o) ? sq_tointeger(*o) : 0; }
// A value that isn't a number gives 0, so callers that must tell it from a real 0 check the type
// first, as vec4_from_value does.
SQFloat sq_objtofloat(const HSQOBJECT* o) { return sq_isnumeric(*o) ? sq_tofloat(*o) : 0.0f; }
SQUserPointer sq_objtouserpointer(const HSQOBJECT* o) {
  return o->_type == OT_USERPOINTER ? _userpointer(*o) : nullptr;
}

// ---- memory

void* sq_malloc(SQUnsignedInteger size) { return sq_vm_malloc(size); }
// The caller must remember each block's size and pass it back here and to sq_free, which hand it
// to the VM's allocator.
void* sq_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize) {
  return sq_vm_realloc(p, oldsize, newsize);
}
void sq_free(void* p, SQUnsignedInteger size) { sq_vm_free(p, size); }
