// The dispatch loop. Registers are re-read from the stack at every instruction
// because any call may grow (and move) the stack; slow paths copy their operands
// first for the same reason.
#include <algorithm>
#include <cmath>

#include "sqvm.h"

#define R_BASE() (_stack.data() + _callsstack.back().base)
#define RA (R[i.a])
#define RB (R[i.b])
#define RKB ((i.x & SQ_XK_B) ? K[i.b] : R[i.b])
#define RKC ((i.x & SQ_XK_C) ? K[i.c] : R[i.c])
#define ABS(reg) (ci->base + (reg))
#define OPCASE(name) \
  case OP_##name:     \
  op_##name:

// Frame entry and exit live beside the dispatch loop so that they inline into it.
namespace {
const SQInteger kStackOverheadExec = 32;
}  // namespace

SQInteger SQVM::prepareArgs(SQClosure* c, SQInteger nargs, SQInteger base) {
  SQFunctionProto* f = c->proto();
  SQInteger nparams = SQInteger(f->_parameters.size());
  if (nargs == nparams && !f->_varparams) return nparams;
  SQInteger ndef = SQInteger(c->_defaultparams.size());
  if (f->_varparams) {
    if (nargs < nparams - ndef) raise("wrong number of parameters");
    for (SQInteger i = nargs; i < nparams; i++) _stack[size_t(base + i)] = c->_defaultparams[size_t(i - (nparams - ndef))];
    SQArray* va = new SQArray(_ss);
    SQObjectPtr vargv(va);
    for (SQInteger i = nparams; i < nargs; i++) {
      va->_values.push_back(std::move(_stack[size_t(base + i)]));
    }
    _stack[size_t(base + nparams)] = vargv;
    return nparams + 1;
  }
  if (nargs > nparams || nargs < nparams - ndef) raise("wrong number of parameters");
  for (SQInteger i = nargs; i < nparams; i++) _stack[size_t(base + i)] = c->_defaultparams[size_t(i - (nparams - ndef))];
  return nparams;
}

void SQVM::pushFrame(SQClosure* c, SQFunctionProto* f, SQInteger base, SQInteger target, bool root) {
  // the closure's count is taken here: the counting constructor is out of line
  c->_uiRef++;
  _callsstack.emplace_back(c, f->_instructions.data(), f->_literals.data(), base, _top, _stackbase, target, root);
  _stackbase = base;
  _top = base + f->_stacksize;
  _epoch += 2;
}

// The common call (room on both stacks, no operation budget, exactly the
// parameters) makes no call of its own.
void SQVM::openFrame(SQClosure* c, SQInteger nargs, SQInteger base, SQInteger target, bool root) {
  SQFunctionProto* f = c->proto();
  if (_callsstack.size() == _callsstack.capacity() || SQInteger(_callsstack.size()) >= _maxFrames ||
      _opbudget >= 0 || base + f->_stacksize + kStackOverheadExec > SQInteger(_stack.size()) ||
      nargs != f->_exactargs) [[unlikely]] {
    enterFrameSlow(c, nargs, base, target, root);
    return;
  }
  pushFrame(c, f, base, target, root);
}

void SQVM::enterFrame(SQClosure* c, SQInteger nargs, SQInteger base, SQInteger target, bool root) {
  openFrame(c, nargs, base, target, root);
}

void SQVM::enterFrameSlow(SQClosure* c, SQInteger nargs, SQInteger base, SQInteger target, bool root) {
  if (SQInteger(_callsstack.size()) >= _maxFrames) raise("stack overflow");
  spendOp();
  SQFunctionProto* f = c->proto();
  growStack(base + f->_stacksize + kStackOverheadExec);
  if (nargs != SQInteger(f->_parameters.size()) || f->_varparams) prepareArgs(c, nargs, base);
  pushFrame(c, f, base, target, root);
}

// What only some frames need at their end: their traps dropped, their captured
// registers closed, their generator finished.
void SQVM::leaveFrameExtras(SQCallInfo& ci) {
  for (SQInteger i = 0; i < ci.ntraps; i++) _etraps.pop_back();
  if (_openouters && _openouters->_idx >= ci.base) closeOuters(ci.base);
  if (ci.generator && ci.generator->_state == SQGenerator::eRunning) {
    ci.generator->_state = SQGenerator::eDead;
    ci.generator->_stack.clear();
  }
}

void SQVM::popFrame() {
  _epoch += 2;
  SQCallInfo& ci = _callsstack.back();
  if (ci.ntraps || ci.generator || (_openouters && _openouters->_idx >= ci.base)) [[unlikely]]
    leaveFrameExtras(ci);
  SQInteger from = ci.base, to = _top;
  _top = ci.prevtop;
  _stackbase = ci.prevbase;
  _callsstack.pop_back();
  // the frame's arguments die with it (the caller's result slot lies below them);
  // each slot is nulled by one copy, and only a count reaching zero can run
  // code that moves the stack
  static constexpr SQObject kNull = {OT_NULL, {}};
  for (SQObjectPtr *p = _stack.data() + from, *end = _stack.data() + to; p < end; p++) {
    if (!ISREFCOUNTED(p->_type)) [[likely]] {
      memcpy(static_cast<void*>(p), &kNull, sizeof(SQObject));
      continue;
    }
    SQRefCounted* obj = p->_unVal.pRefCounted;
    memcpy(static_cast<void*>(p), &kNull, sizeof(SQObject));
    if (--obj->_uiRef == 0) {
      SQInteger at = p - _stack.data();
      sq_release_object(obj);
      p = _stack.data() + at;
      end = _stack.data() + to;
    }
  }
}

void SQVM::leaveFrame() { popFrame(); }

const char* sq_opname(int op) {
  static const char* names[] = {
#define SQ_OP_NAME(name) #name,
      SQ_OPCODES(SQ_OP_NAME)
#undef SQ_OP_NAME
  };
  return op >= 0 && op < OP_COUNT ? names[op] : "?";
}

// A debug hook is told of each script frame an error ends, as of a return.
void SQVM::unwindTo(SQInteger frames) {
  while (SQInteger(_callsstack.size()) > frames) {
    if (_hookOn && !_callsstack.back().native && _callsstack.back().closure._type == OT_CLOSURE) [[unlikely]]
      returnHooks();
    leaveFrame();
  }
}

bool SQVM::execute(SQInteger entry, SQObjectPtr& out) {
  _nexecutes++;
  for (;;) {
    try {
      bool done = run(entry, out);
      _nexecutes--;
      return done;
    } catch (const SQScriptError&) {
    } catch (const SQOutOfMemory&) {
      _lasterror = SQObjectPtr(_ss->newString("out of memory"));
    }
    try {
      handleError(entry);
    } catch (...) {
      _nexecutes--;
      throw;
    }
  }
}

// Moves control to the innermost trap of this execute(), or unwinds and rethrows.
void SQVM::handleError(SQInteger entry) {
  // The handler hears an error no trap inside the current call catches (a
  // constructor's frames run inside their caller's call): `call` reports an
  // error its caller catches, `pcall` and natives' callbacks pass it on unheard.
  bool trapped = !_etraps.empty() && _etraps.back().frame >= entry;
  bool caught = !_etraps.empty() && _etraps.back().frame >= _errorFloor;
  if (!_errorNotified && _raiseErrors && !caught) {
    _errorNotified = true;
    callErrorHandler(_lasterror);
  }
  if (trapped) {
    SQExceptionTrap trap = _etraps.back();
    unwindTo(trap.frame + 1);
    _etraps.pop_back();
    SQCallInfo& ci = _callsstack.back();
    ci.ntraps--;
    ci.ip = trap.ip;
    _top = ci.base + _closure(ci.closure)->proto()->_stacksize;
    _stackbase = ci.base;
    _stack[size_t(ci.base + trap.extarget)] = _lasterror;
    _errorNotified = false;
    return;
  }
  unwindTo(entry);
  throw SQScriptError();
}

void SQVM::foreachStep(SQInstruction i, SQObjectPtr* R) {
  SQCallInfo* ci = &_callsstack.back();  // valid until the first call out
  SQObjectPtr container = RA;
  SQObjectPtr& pos = R[i.a + 1];
  SQInteger idx = pos._type == OT_INTEGER ? _integer(pos) : 0;
  SQObjectPtr key, val;
  switch (container._type) {
    case OT_ARRAY:
      if (idx >= _array(container)->size()) break;
      R[i.a + 2] = idx;
      R[i.a + 3] = sq_deref_weak(_array(container)->_values[size_t(idx)]);
      pos = SQInteger(idx + 1);
      return;
    case OT_TABLE: {
      SQInteger n = _table(container)->next(idx, key, val);
      if (n < 0) break;
      R[i.a + 2] = key;
      R[i.a + 3] = val;
      pos = SQInteger(n + 1);
      return;
    }
    case OT_CLASS: {
      SQInteger n = _class(container)->next(idx, key, val);
      if (n < 0) break;
      R[i.a + 2] = key;
      R[i.a + 3] = val;
      pos = SQInteger(n + 1);
      return;
    }
    case OT_STRING:
      if (idx >= _string(container)->_len) break;
      R[i.a + 2] = idx;
      R[i.a + 3] = SQInteger(_stringval(container)[idx]);
      pos = SQInteger(idx + 1);
      return;
    case OT_INSTANCE:
    case OT_USERDATA: {
      SQObjectPtr mm;
      if (metaMethod(container, MT_NEXTI, mm)) {
        SQObjectPtr prev = pos._type == OT_NULL ? SQObjectPtr() : SQObjectPtr(R[i.a + 2]);
        SQObjectPtr nextkey;
        callMetaMethod(mm, container, &prev, 1, nextkey);
        if (nextkey._type == OT_NULL) break;
        getThrow(container, nextkey, val);
        R = R_BASE();
        R[i.a + 1] = SQInteger(1);
        R[i.a + 2] = nextkey;
        R[i.a + 3] = val;
        return;
      }
      if (container._type == OT_INSTANCE) {
        SQInteger n = _class(SQObjectPtr(_instance(container)->_class))->next(idx, key, val);
        if (n < 0) break;
        _instance(container)->get(key, val);
        R[i.a + 2] = key;
        R[i.a + 3] = val;
        pos = SQInteger(n + 1);
        return;
      }
      raise("cannot iterate %s", sq_typename(container._type));
    }
    case OT_GENERATOR: {
      SQGenerator* g = _generator(container);
      if (g->_state == SQGenerator::eDead) break;
      R[i.a + 2] = idx;
      pos = SQInteger(idx + 1);
      resumeGenerator(g, ABS(i.a + 3));
      return;
    }
    default:
      raise("cannot iterate %s", sq_typename(container._type));
  }
  if (sq_sbx(i) < 0) spendOp();
  _callsstack.back().ip += sq_sbx(i);
}


// Every opcode's general handler under each combination of literal flags.
static void sq_fill_handlers(void** table, void* const* general, int count) {
  for (int v = 0; v < 8; v++)
    for (int op = 0; op < count; op++) table[v * 256 + op] = general[op];
}

// Sets two slots at once from values held by a container: both are taken before
// either old value is let go (dropping one could run a release hook).
static inline void set_pair(SQObjectPtr& x, SQObjectPtr& y, const SQObject& a, const SQObject& b) {
  SQObject na = a, nb = b;
  sq_addref(na);
  sq_addref(nb);
  SQObject ox = x, oy = y;
  static_cast<SQObject&>(x) = na;
  static_cast<SQObject&>(y) = nb;
  sq_release(ox);
  sq_release(oy);
}

// Slow paths live outside the dispatch loop: their temporaries and the calls
// they make would otherwise crowd the loop's registers.
#define SLOW_FRAME()                            \
  SQCallInfo* ci = &_callsstack.back();         \
  SQObjectPtr* R = _stack.data() + ci->base;    \
  const SQObjectPtr* K = ci->literals;          \
  (void)K

void SQVM::opGetSlow(SQInstruction i) {
  SLOW_FRAME();
  SQObjectPtr s(RB), k(RKC), v;
  getThrow(s, k, v);
  R_BASE()[i.a] = std::move(v);
}

// A native called from script: its leaf when it has one, else with a frame.
// True when the call suspended the VM.
bool SQVM::opCallNative(SQInstruction i, SQInteger entry) {
  SLOW_FRAME();
  SQNativeClosure* nc = _nativeclosure(R[i.b]);
  SQObjectPtr res;
  SQInteger target = (i.x & 1) ? -1 : ABS(i.a);
  if (nc->_leaf && nc->_nparamscheck == i.c && nc->_leaf(this, &R[i.b + 1], res)) {
    if (target >= 0) R[i.a] = std::move(res);
    return false;
  }
  callNative(nc, i.c, ABS(i.b + 1), res);
  if (target >= 0) _stack[size_t(target)] = std::move(res);
  if (!_suspended) return false;
  _suspendTarget = target;
  _suspendEntry = entry;
  return true;
}

void SQVM::opSetSlow(SQInstruction i) {
  SLOW_FRAME();
  SQObjectPtr s(RA), k(RKB), v(RKC);
  setThrow(s, k, v);
}

void SQVM::opGetVarSlow(SQInstruction i) {
  SLOW_FRAME();
  SQObjectPtr s(R[0]), key(K[i.c]), v;
  if (!get(s, key, v, false, true)) raiseIdxError(key);
  R_BASE()[i.a] = std::move(v);
}

void SQVM::opSetVarSlow(SQInstruction i) {
  SLOW_FRAME();
  SQObjectPtr s(R[0]), key(K[i.b]), val(RKC);
  if (!set(s, key, val, false) && !(_roottable._type == OT_TABLE && _table(_roottable)->set(key, val)))
    raiseIdxError(key);
}

void SQVM::opArithSlow(SQInstruction i) {
  SLOW_FRAME();
  SQObjectPtr x(RKB), y(RKC), r;
  arith(i.op - OP_ADD, x, y, r);
  R_BASE()[i.a] = std::move(r);
}

SQInteger SQVM::compareCopies(const SQObject& a, const SQObject& b) {
  SQObjectPtr x(a), y(b);
  return compare(x, y);
}

// The frame state lives in locals; `_epoch` changes whenever the call stack or
// the value stack may have moved (a call, a return, a stack growth), and the
// locals are then reloaded. ci->ip is kept current so that nested calls and
// errors see where this frame stands. `_epoch` is always even, so the local copy
// can hold two odd marks: `_epoch - 1` asks for a reload, `_epoch + 1` means a
// debug hook is on and wants every instruction while the frame state stands
// (the jumps of the frame live only in the local ip then). Setting a hook always
// comes with an epoch change.
// Aligned to a cache line: the speed of the whole loop otherwise moves with the
// size of whatever code the linker puts before it.
[[gnu::aligned(64)]] bool SQVM::run(SQInteger entry, SQObjectPtr& out) {
  if (_throwOnWakeup) {  // woken up with an error: it is raised where the thread stopped
    _throwOnWakeup = false;
    throw SQScriptError();
  }
  SQCallInfo* ci = nullptr;
  SQObjectPtr* R = nullptr;
  const SQObjectPtr* K = nullptr;
  const SQInstruction* ip = nullptr;
  uint32_t epoch = _epoch - 1;
#define LOAD_FRAME() (ci = &_callsstack.back(), R = _stack.data() + ci->base, K = ci->literals, ip = ci->ip)
  // After a call or a return made here: the frame state of the new innermost
  // frame, stale only for a debug hook to hear of the change.
#define ENTER_LOADED_FRAME() (LOAD_FRAME(), epoch = _hookOn ? _epoch - 1 : _epoch)
#define SQ_OP_HANDLER(name) &&op_##name,
  static void* const kGeneric[OP_COUNT] = {SQ_OPCODES(SQ_OP_HANDLER)};
#undef SQ_OP_HANDLER
  // Handlers by opcode and the low flags (op + 256 * (x & 7): literal operands,
  // GET's SQ_X_SELF): the common operand shapes of the hot instructions have
  // their own, the rest share one.
  static void* kHandlers[8 * 256];
  static const bool kHandlersReady =
      (sq_fill_handlers(kHandlers, kGeneric, OP_COUNT),
       kHandlers[OP_ADD] = &&add_rr, kHandlers[OP_ADD + 256] = &&add_kr, kHandlers[OP_ADD + 512] = &&add_rk,
       kHandlers[OP_SUB] = &&sub_rr, kHandlers[OP_SUB + 256] = &&sub_kr, kHandlers[OP_SUB + 512] = &&sub_rk,
       kHandlers[OP_MUL] = &&mul_rr, kHandlers[OP_MUL + 256] = &&mul_kr, kHandlers[OP_MUL + 512] = &&mul_rk,
       kHandlers[OP_BAND] = &&band_rr, kHandlers[OP_BAND + 256] = &&band_kr, kHandlers[OP_BAND + 512] = &&band_rk,
       kHandlers[OP_BOR] = &&bor_rr, kHandlers[OP_BOR + 256] = &&bor_kr, kHandlers[OP_BOR + 512] = &&bor_rk,
       kHandlers[OP_BXOR] = &&bxor_rr, kHandlers[OP_BXOR + 256] = &&bxor_kr, kHandlers[OP_BXOR + 512] = &&bxor_rk,
       kHandlers[OP_JCMP] = &&jcmp_r, kHandlers[OP_JCMP + 256] = &&jcmp_k,
       kHandlers[OP_JCMP + 1024] = &&jcmp_r, kHandlers[OP_JCMP + 1280] = &&jcmp_k,  // odd comparison kinds
       kHandlers[OP_GET] = &&get_r, kHandlers[OP_GET + 512] = &&get_k,
       kHandlers[OP_GET + 1024] = &&get_self_r, kHandlers[OP_GET + 1536] = &&get_self_k,
       kHandlers[OP_SET] = &&set_rr, kHandlers[OP_SET + 256] = &&set_kr, kHandlers[OP_SET + 512] = &&set_rk, true);
  (void)kHandlersReady;
  for (;;) {
    if (epoch != _epoch) [[unlikely]] {
      if (epoch != _epoch + 1) LOAD_FRAME();
      epoch = _epoch;
      if (_hookOn) {
        ci->ip = ip + 1;
        lineHook(ip);
        ci = &_callsstack.back();
        R = _stack.data() + ci->base;
        K = ci->literals;
        epoch = _hookOn ? _epoch + 1 : _epoch;
      }
    }
    const SQInstruction i = *ip++;
    ci->ip = ip;
    // Threaded dispatch: no range check (the compiler and the bytecode reader
    // only let known opcodes through), and each handler keeps its own jump.
    uint16_t opx;  // the opcode and, above it, the literal flags
    memcpy(&opx, &i, sizeof opx);
    goto* kHandlers[opx & 0x7FF];
    switch (SQOpcode(i.op)) {
      OPCASE(LOADK) RA = K[i.b]; break;
      OPCASE(LOADINT) RA = SQInteger(sq_sbx(i)); break;
      OPCASE(LOADNULLS)
        for (SQInteger n = 0; n < i.b; n++) R[i.a + n].Null();
        break;
      OPCASE(LOADBOOL) RA = SQObjectPtr::fromBool(i.b != 0); break;
      OPCASE(LOADROOT) RA = _roottable; break;
      OPCASE(MOVE) RA = RB; break;
      OPCASE(GETOUTER) RA = _outer(_closure(ci->closure)->_outervalues[i.b])->ref(); break;
      OPCASE(SETOUTER) _outer(_closure(ci->closure)->_outervalues[i.a])->ref() = RB; break;
      OPCASE(NEWTABLE) RA = SQObjectPtr(sq_newtable_object(_ss, i.b)); break;
      OPCASE(NEWARRAY) {
        SQArray* a = new SQArray(_ss);
        RA = SQObjectPtr(a);
        a->_values.reserve(i.b);
        break;
      }
      OPCASE(APPEND)
        if (RA._type != OT_ARRAY) raise("internal error: append to a %s", sq_typename(RA._type));  // read bytecode
        _array(RA)->_values.push_back(RKB);
        break;
      OPCASE(NEWSLOT) {
        SQObjectPtr self = RA, key = RKB, val = RKC;
        newSlot(self, key, val, false);
        break;
      }
      OPCASE(GET)
        if (i.x & SQ_X_SELF) R[i.a + 1] = RB;
      get_placed: {  // the fast handlers come here with the object placed
        const SQObject& self = RB;
        const SQObject& key = RKC;
        if (self._type == OT_TABLE) {
          SQTable* t = _table(self);
          if (SQTable::Node* n = key._type == OT_STRING ? t->findString(_string(key)) : t->find(key)) {
            RA = sq_deref_weak(n->val);
            break;
          }
        } else if (self._type == OT_ARRAY && key._type == OT_INTEGER) {
          SQArray* a = _array(self);
          SQInteger k = _integer(key);
          if (k >= 0 && k < a->size()) {
            RA = sq_deref_weak(a->_values[size_t(k)]);
            break;
          }
        } else if (self._type == OT_INSTANCE) {
          if (const SQObject* v = _instance(self)->slot(key)) {
            RA = sq_deref_weak(*v);
            break;
          }
        } else if (key._type == OT_STRING && (_RAW_TYPE(self._type) & (_RT_ARRAY | _RT_STRING | _RT_INTEGER | _RT_FLOAT))) {
          // a method of the default delegate: these types have no named slots of their own
          const SQObjectPtr& dd = self._type == OT_ARRAY    ? _ss->_array_default_delegate
                                  : self._type == OT_STRING ? _ss->_string_default_delegate
                                                            : _ss->_number_default_delegate;
          if (SQTable::Node* n = _table(dd)->findString(_string(key))) {
            RA = sq_deref_weak(n->val);
            break;
          }
        }
        opGetSlow(i);
        break;
      }
      OPCASE(SET) {
        const SQObject& key = RKB;
        if (RA._type == OT_ARRAY && key._type == OT_INTEGER) {
          SQArray* a = _array(RA);
          SQInteger k = _integer(key);
          if (k >= 0 && k < a->size()) {
            a->_values[size_t(k)] = RKC;
            break;
          }
        } else if (RA._type == OT_TABLE) {
          SQTable* t = _table(RA);
          if (SQTable::Node* n = key._type == OT_STRING ? t->findString(_string(key)) : t->find(key)) {
            n->val = RKC;
            break;
          }
        }
        opSetSlow(i);
        break;
      }
      OPCASE(GETVAR) {
        // fast path in the lookup order: this, its default delegate, the root
        const SQObject& self = R[0];
        SQString* name = _string(K[i.c]);
        uint16_t& hint = const_cast<SQInstruction*>(ip - 1)->b;  // the node found last time
        const SQObjectPtr* dd = nullptr;
        if (self._type == OT_TABLE) {
          if (SQTable::Node* n = _table(self)->findString(name, hint)) {
            RA = sq_deref_weak(n->val);
            break;
          }
          if (!_table(self)->_delegate) dd = &_ss->_table_default_delegate;
        } else if (self._type == OT_INSTANCE) {
          if (const SQObject* v = _instance(self)->slot(name, hint)) {
            RA = sq_deref_weak(*v);
            break;
          }
          if (!_instance(self)->_class->metaMethod(MT_GET)) dd = &_ss->_instance_default_delegate;
        }
        if (dd && !_table(*dd)->findString(name) && _roottable._type == OT_TABLE) {
          if (SQTable::Node* n = _table(_roottable)->findString(name, hint)) {
            RA = sq_deref_weak(n->val);
            break;
          }
        }
        opGetVarSlow(i);
        break;
      }
      OPCASE(SETVAR) {
        const SQObject& self = R[0];
        if (self._type == OT_TABLE) {
          if (SQTable::Node* n = _table(self)->findString(_string(K[i.b]))) {
            n->val = RKC;
            break;
          }
        } else if (self._type == OT_INSTANCE) {
          uint16_t& hint = const_cast<SQInstruction*>(ip - 1)->a;  // the node found last time
          if (SQObjectPtr* v = _instance(self)->field(_string(K[i.b]), hint)) {
            *v = RKC;
            break;
          }
        }
        opSetVarSlow(i);
        break;
      }
      OPCASE(DELETE) {
        SQObjectPtr self(RB), key(RKC), v;
        deleteSlot(self, key, v);
        R = R_BASE();
        RA = v;
        break;
      }
      OPCASE(ADD)
      OPCASE(SUB)
      OPCASE(MUL)
      OPCASE(DIV)
      OPCASE(MOD) {
        const SQObject& a = RKB;
        const SQObject& b = RKC;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
          uint32_t x = uint32_t(_integer(a)), y = uint32_t(_integer(b));
          if (i.op == OP_ADD) {
            RA = SQInteger(x + y);
            break;
          }
          if (i.op == OP_SUB) {
            RA = SQInteger(x - y);
            break;
          }
          if (i.op == OP_MUL) {
            RA = SQInteger(x * y);
            break;
          }
        } else if (a._type == OT_FLOAT && b._type == OT_FLOAT && i.op != OP_MOD) {
          SQFloat x = _float(a), y = _float(b);
          RA = SQFloat(i.op == OP_ADD ? x + y : i.op == OP_SUB ? x - y : i.op == OP_MUL ? x * y : x / y);
          break;
        } else if (i.op == OP_ADD && ((a._type | b._type) & _RT_STRING) &&
                   (_RAW_TYPE(a._type) & (_RT_STRING | _RT_INTEGER | _RT_FLOAT)) &&
                   (_RAW_TYPE(b._type) & (_RT_STRING | _RT_INTEGER | _RT_FLOAT))) {
          // string building: neither side needs a script call to become text,
          // so the operands are read in place
          SQObjectPtr r;
          concat(a, b, r);
          RA = std::move(r);
          break;
        }
        opArithSlow(i);
        break;
      }
      OPCASE(BAND)
      OPCASE(BOR)
      OPCASE(BXOR)
      OPCASE(SHL)
      OPCASE(SHR)
      OPCASE(USHR) {
        const SQObject& a = RKB;
        const SQObject& b = RKC;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER && i.op <= OP_BXOR) {
          uint32_t x = uint32_t(_integer(a)), y = uint32_t(_integer(b));
          RA = SQInteger(i.op == OP_BAND ? x & y : i.op == OP_BOR ? x | y : x ^ y);
          break;
        }
        SQObjectPtr r;
        bitwise(i.op - OP_BAND, RKB, RKC, r);
        RA = std::move(r);
        break;
      }
      OPCASE(EQ)
      OPCASE(NE) {
        bool eq = isEqual(RKB, RKC);
        RA = SQObjectPtr::fromBool(i.op == OP_EQ ? eq : !eq);
        break;
      }
      OPCASE(LT)
      OPCASE(LE)
      OPCASE(GT)
      OPCASE(GE)
      OPCASE(CMP3) {
        const SQObject& a = RKB;
        const SQObject& b = RKC;
        SQInteger c;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
          c = _integer(a) == _integer(b) ? 0 : (_integer(a) < _integer(b) ? -1 : 1);
        } else {
          c = compareCopies(a, b);
          R = R_BASE();
        }
        switch (i.op) {
          case OP_LT: RA = SQObjectPtr::fromBool(c < 0); break;
          case OP_LE: RA = SQObjectPtr::fromBool(c <= 0); break;
          case OP_GT: RA = SQObjectPtr::fromBool(c > 0); break;
          case OP_GE: RA = SQObjectPtr::fromBool(c >= 0); break;
          default: RA = c; break;
        }
        break;
      }
      OPCASE(IN) {
        SQObjectPtr key(RKB), self(R[i.c]);
        bool r = inOp(self, key);
        R = R_BASE();
        RA = SQObjectPtr::fromBool(r);
        break;
      }
      OPCASE(INSTANCEOF) {
        // the class operand is named first
        if (R[i.c]._type != OT_CLASS) raise("cannot apply instanceof between a %s and a %s", sq_typename(R[i.c]._type),
                                            sq_typename(RB._type));
        bool r = RB._type == OT_INSTANCE && _instance(RB)->instanceOf(_class(R[i.c]));
        RA = SQObjectPtr::fromBool(r);
        break;
      }
      OPCASE(NOT) RA = SQObjectPtr::fromBool(sq_isfalse(RB)); break;
      OPCASE(NEG) {
        SQObjectPtr a(RB), r;
        negate(a, r);
        R = R_BASE();
        RA = std::move(r);
        break;
      }
      OPCASE(BNOT)
        if (RB._type != OT_INTEGER) raise("attempt to perform a bitwise op on a %s", sq_typename(RB._type));
        RA = SQInteger(~_integer(RB));
        break;
      OPCASE(TYPEOF) {
        SQObjectPtr a(RB), r;
        typeOf(a, r);
        R = R_BASE();
        RA = std::move(r);
        break;
      }
      OPCASE(CLONE) {
        SQObjectPtr a(RB), r;
        clone(a, r);
        R = R_BASE();
        RA = std::move(r);
        break;
      }
      OPCASE(JMP)
        if (sq_sbx(i) < 0) spendOp();
        ip += sq_sbx(i);
        break;
      OPCASE(JZ)
        if (sq_isfalse(RA)) {
          if (sq_sbx(i) < 0) spendOp();
          ip += sq_sbx(i);
        }
        break;
      OPCASE(JNZ)
        if (sq_sbx(i) < 0) spendOp();
        if (!sq_isfalse(RA)) ip += sq_sbx(i);
        break;
      OPCASE(JCMP) {
        const SQObject& a = RA;
        const SQObject& b = RKB;
        int kind = i.x >> 2;
        bool r;
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
          SQInteger x = _integer(a), y = _integer(b);
          r = kind == SQ_JCMP_LT ? x < y : kind == SQ_JCMP_LE ? x <= y : kind == SQ_JCMP_GT ? x > y
            : kind == SQ_JCMP_GE ? x >= y : kind == SQ_JCMP_EQ ? x == y : x != y;
        } else if (kind == SQ_JCMP_EQ || kind == SQ_JCMP_NE) {
          r = isEqual(a, b) == (kind == SQ_JCMP_EQ);
        } else {
          SQInteger c = compareCopies(a, b);
          r = kind == SQ_JCMP_LT ? c < 0 : kind == SQ_JCMP_LE ? c <= 0 : kind == SQ_JCMP_GT ? c > 0 : c >= 0;
          // a _cmp call may have moved the frame state, which is then read back from the frame
          if (r) _callsstack.back().ip = ip + 1;
        }
        if (r) ++ip;  // skip the jump taken when false
        break;
      }
      OPCASE(CLOSURE) {
        SQClosure* parent = _closure(ci->closure);
        SQFunctionProto* f = _funcproto(parent->proto()->_functions[i.b]);
        SQClosure* c = new SQClosure(_ss, f);
        SQObjectPtr cref(c);
        for (auto& ov : f->_outervalues) {
          if (ov.fromLocal) c->_outervalues.push_back(SQObjectPtr(findOuter(ABS(ov.src))));
          else c->_outervalues.push_back(parent->_outervalues[size_t(ov.src)]);
        }
        for (SQInteger n = 0; n < f->_ndefaultparams; n++) c->_defaultparams.push_back(R[i.c + n]);
        RA = cref;
        break;
      }
      OPCASE(CALL) {
        const SQObject& f = RB;
        if (f._type == OT_CLOSURE && !_closure(f)->proto()->_bgenerator && _closure(f)->_env._type == OT_NULL) {
          openFrame(_closure(f), i.c, ABS(i.b + 1), (i.x & 1) ? -1 : ABS(i.a), false);
          ENTER_LOADED_FRAME();
          break;
        }
        if (f._type == OT_NATIVECLOSURE && _nativeclosure(f)->_env._type == OT_NULL) {
          bool suspended = opCallNative(i, entry);
          epoch = _epoch - 1;
          if (suspended) return false;
          break;
        }
        SQObjectPtr fn = f, res;
        SQInteger target = (i.x & 1) ? -1 : ABS(i.a);
        if (startCall(fn, i.c, ABS(i.b + 1), target, false, res)) {
          epoch = _epoch - 1;
          break;
        }
        epoch = _epoch - 1;
        if (target >= 0) _stack[size_t(target)] = std::move(res);
        if (_suspended) {
          _suspendTarget = target;
          _suspendEntry = entry;
          return false;
        }
        break;
      }
      OPCASE(TAILCALL) {
        SQObjectPtr fn = RB;
        if (fn._type == OT_CLOSURE && !_closure(fn)->proto()->_bgenerator && !ci->generator &&
            _closure(fn)->_env._type == OT_NULL) {
          SQInteger nargs = i.c;
          // the replaced frame returns with the last one
          uint16_t folded = _hookOn ? uint16_t(std::min(ci->ntailcalls + 1, 0xFFFF)) : 0;
          _scratchArgs.resize(size_t(nargs));
          for (SQInteger n = 0; n < nargs; n++) _scratchArgs[size_t(n)] = std::move(R[i.b + 1 + n]);
          SQInteger base = ci->base, target = ci->target;
          bool root = ci->root;
          leaveFrame();
          for (SQInteger n = 0; n < nargs; n++) _stack[size_t(base + n)] = std::move(_scratchArgs[size_t(n)]);
          enterFrame(_closure(fn), nargs, base, target, root);
          _callsstack.back().ntailcalls = folded;
          epoch = _epoch - 1;
          break;
        }
        // not a plain script function: an ordinary call into R[b]; the RETURN
        // the compiler put after this instruction hands the result on
        SQObjectPtr res;
        SQInteger target = ABS(i.b);
        if (startCall(fn, i.c, ABS(i.b + 1), target, false, res)) {
          epoch = _epoch - 1;
          break;
        }
        epoch = _epoch - 1;
        _stack[size_t(target)] = std::move(res);
        if (_suspended) {
          _suspendTarget = target;
          _suspendEntry = entry;
          return false;
        }
        break;
      }
      OPCASE(RETURN) {
        if (_hookOn) [[unlikely]] {
          returnHooks();
          ci = &_callsstack.back();
          R = R_BASE();
        }
        // the frame's registers die here, unless a closure still sees them
        auto result = [&](SQObjectPtr& to) {
          if (!i.x) to.Null();
          else if (_openouters && _openouters->_idx >= ci->base) to = RA;
          else to = std::move(RA);
        };
        bool root = ci->root;
        SQInteger target = ci->target;
        // a caller's register takes the result before the frame goes; the
        // host's value, and a register inside the frame (read bytecode), after
        if (!root && target < ci->base) [[likely]] {
          if (target >= 0) result(_stack[size_t(target)]);
          popFrame();
          ENTER_LOADED_FRAME();
          break;
        }
        SQObjectPtr val;
        result(val);
        popFrame();
        if (root) {
          out = std::move(val);
          return true;
        }
        _stack[size_t(target)] = std::move(val);
        ENTER_LOADED_FRAME();
        break;
      }
      OPCASE(YIELD) {
        SQObjectPtr val;
        if (i.x) val = RA;
        if (_hookOn) [[unlikely]] {
          callDebugHook('r');  // a yield returns to the resume
          ci = &_callsstack.back();
        }
        bool root = ci->root;  // resumed by the host: the value goes back to it
        yieldGenerator(val);
        if (root) {
          out = std::move(val);
          return true;
        }
        epoch = _epoch - 1;
        break;
      }
      OPCASE(RESUME) {
        if (RB._type != OT_GENERATOR) raise("trying to resume a '%s',only genenerator can be resumed", sq_typename(RB._type));
        resumeGenerator(_generator(RB), ABS(i.a));
        epoch = _epoch - 1;
        break;
      }
      OPCASE(FOREACH) {
        // tables and arrays step here without calling out; the rest may call
        // metamethods or resume a generator
        SQObjectPtr* it = &RA;
        SQInteger idx = it[1]._type == OT_INTEGER && _integer(it[1]) > 0 ? _integer(it[1]) : 0;
        if (it[0]._type == OT_TABLE) {
          const SQTable* t = _table(it[0]);
          while (idx < t->_capacity && t->_nodes[idx].key._type == OT_NULL) idx++;
          if (idx >= t->_capacity) {
            if (sq_sbx(i) < 0) spendOp();
            ip += sq_sbx(i);
            break;
          }
          set_pair(it[2], it[3], t->_nodes[idx].key, sq_deref_weak(t->_nodes[idx].val));
          it[1] = SQInteger(idx + 1);
          if (ip->op == OP_POSTFOREACH) ip++;  // only a generator can have died
          break;
        }
        if (it[0]._type == OT_ARRAY) {
          const SQArray* a = _array(it[0]);
          if (idx >= a->size()) {
            if (sq_sbx(i) < 0) spendOp();
            ip += sq_sbx(i);
            break;
          }
          it[2] = idx;
          it[3] = sq_deref_weak(a->_values[size_t(idx)]);
          it[1] = SQInteger(idx + 1);
          if (ip->op == OP_POSTFOREACH) ip++;
          break;
        }
        foreachStep(i, R);
        epoch = _epoch - 1;  // it may have jumped or resumed a generator
        break;
      }
      OPCASE(POSTFOREACH)
        if (RA._type == OT_GENERATOR && _generator(RA)->_state == SQGenerator::eDead) {
          if (sq_sbx(i) < 0) spendOp();
          ip += sq_sbx(i);
        }
        break;
      OPCASE(PUSHTRAP) {
        // A handler behind its trap can repeat the code between them: each turn pushes a trap.
        if (sq_sbx(i) < 0) spendOp();
        SQExceptionTrap t;
        t.stackbase = ci->base;
        t.stacksize = 0;
        t.ip = ci->ip + sq_sbx(i);
        t.extarget = i.a;
        t.frame = SQInteger(_callsstack.size()) - 1;
        _etraps.push_back(t);
        ci->ntraps++;
        break;
      }
      OPCASE(POPTRAP)
        if (ci->ntraps == 0) raise("internal error: no trap to leave");  // read bytecode
        _etraps.pop_back();
        ci->ntraps--;
        break;
      OPCASE(THROW) throwValue(RA);
      OPCASE(NEWCLASS) {
        SQClass* base = nullptr;
        if (i.x & 1) {
          if (RB._type != OT_CLASS) raise("trying to inherit from a %s", sq_typename(RB._type));
          base = _class(RB);
        }
        SQClass* c = new SQClass(_ss, base);
        SQObjectPtr cref(c);
        if (i.x & 2) c->_attributes = R[i.c];
        if (base) {
          SQObjectPtr mm;
          if (const SQObjectPtr* inh = base->metaMethod(MT_INHERITED)) {
            SQObjectPtr attrs = (i.x & 2) ? SQObjectPtr(R[i.c]) : SQObjectPtr(), res;
            callMetaMethod(*inh, cref, &attrs, 1, res);
            R = R_BASE();
          }
        }
        RA = cref;
        break;
      }
      OPCASE(NEWMEMBER) {
        SQObjectPtr c(RA), key(R[i.b]), val(R[i.b + 1]), attrs((i.x & 2) ? SQObjectPtr(R[i.b + 2]) : SQObjectPtr());
        if (c._type != OT_CLASS) raise("internal error: member of a %s", sq_typename(c._type));  // read bytecode
        bool isStatic = i.x & 1;
        if (const SQObjectPtr* nm = _class(c)->metaMethod(MT_NEWMEMBER)) {
          SQObjectPtr res, argv[5] = {c, key, val, attrs, SQObjectPtr::fromBool(isStatic)};
          callValues(*nm, argv, 5, res);
          break;
        }
        newSlot(c, key, val, isStatic);
        if (i.x & 2) _class(c)->setAttributes(key, attrs);
        break;
      }
      OPCASE(GETBASE) {
        SQClosure* c = _closure(ci->closure);
        if (c->_base._type == OT_CLASS && _class(c->_base)->_base) RA = SQObjectPtr(_class(c->_base)->_base);
        else RA.Null();
        break;
      }
      OPCASE(CLOSE) closeOuters(ABS(i.a)); break;
      case OP_COUNT: break;
    }
    continue;

    // Operand shapes with their own handler: integers, arrays and string-keyed
    // tables in place, everything else through the general handler.
#define SQ_ARITH_FAST(label, OPER, B, C, general)                                     \
  label : {                                                                           \
    const SQObject& a = B;                                                            \
    const SQObject& b = C;                                                            \
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {                             \
      RA = SQInteger(uint32_t(_integer(a)) OPER uint32_t(_integer(b)));               \
      continue;                                                                       \
    }                                                                                 \
    goto general;                                                                     \
  }
    SQ_ARITH_FAST(add_rr, +, R[i.b], R[i.c], op_ADD)
    SQ_ARITH_FAST(add_kr, +, K[i.b], R[i.c], op_ADD)
    SQ_ARITH_FAST(add_rk, +, R[i.b], K[i.c], op_ADD)
    SQ_ARITH_FAST(sub_rr, -, R[i.b], R[i.c], op_SUB)
    SQ_ARITH_FAST(sub_kr, -, K[i.b], R[i.c], op_SUB)
    SQ_ARITH_FAST(sub_rk, -, R[i.b], K[i.c], op_SUB)
    SQ_ARITH_FAST(mul_rr, *, R[i.b], R[i.c], op_MUL)
    SQ_ARITH_FAST(mul_kr, *, K[i.b], R[i.c], op_MUL)
    SQ_ARITH_FAST(mul_rk, *, R[i.b], K[i.c], op_MUL)
    SQ_ARITH_FAST(band_rr, &, R[i.b], R[i.c], op_BAND)
    SQ_ARITH_FAST(band_kr, &, K[i.b], R[i.c], op_BAND)
    SQ_ARITH_FAST(band_rk, &, R[i.b], K[i.c], op_BAND)
    SQ_ARITH_FAST(bor_rr, |, R[i.b], R[i.c], op_BOR)
    SQ_ARITH_FAST(bor_kr, |, K[i.b], R[i.c], op_BOR)
    SQ_ARITH_FAST(bor_rk, |, R[i.b], K[i.c], op_BOR)
    SQ_ARITH_FAST(bxor_rr, ^, R[i.b], R[i.c], op_BXOR)
    SQ_ARITH_FAST(bxor_kr, ^, K[i.b], R[i.c], op_BXOR)
    SQ_ARITH_FAST(bxor_rk, ^, R[i.b], K[i.c], op_BXOR)
#undef SQ_ARITH_FAST

#define SQ_JCMP_FAST(label, B)                                                                       \
  label : {                                                                                          \
    const SQObject& a = RA;                                                                          \
    const SQObject& b = B;                                                                           \
    if (a._type != OT_INTEGER || b._type != OT_INTEGER) goto op_JCMP;                                \
    SQInteger x = _integer(a), y = _integer(b);                                                      \
    int kind = i.x >> 2;                                                                             \
    if (kind == SQ_JCMP_LT ? x < y : kind == SQ_JCMP_LE ? x <= y : kind == SQ_JCMP_GT ? x > y        \
        : kind == SQ_JCMP_GE ? x >= y : kind == SQ_JCMP_EQ ? x == y : x != y)                        \
      ++ip; /* skip the jump taken when false */                                                     \
    continue;                                                                                        \
  }
    SQ_JCMP_FAST(jcmp_r, R[i.b])
    SQ_JCMP_FAST(jcmp_k, K[i.b])
#undef SQ_JCMP_FAST

#define SQ_GET_FAST(label, C)                                                                 \
  label : {                                                                                   \
    const SQObject& self = RB;                                                                \
    const SQObject& key = C;                                                                  \
    if (self._type == OT_ARRAY && key._type == OT_INTEGER) {                                  \
      SQArray* arr = _array(self);                                                            \
      SQInteger k = _integer(key);                                                            \
      if (k >= 0 && k < arr->size()) {                                                        \
        RA = sq_deref_weak(arr->_values[size_t(k)]);                                          \
        continue;                                                                             \
      }                                                                                       \
    } else if (self._type == OT_TABLE && key._type == OT_STRING) {                            \
      if (SQTable::Node* n = _table(self)->findString(_string(key))) {                        \
        RA = sq_deref_weak(n->val);                                                           \
        continue;                                                                             \
      }                                                                                       \
    } else if (self._type == OT_INSTANCE && key._type == OT_STRING) {                         \
      if (const SQObject* v = _instance(self)->slot(_string(key))) {                          \
        RA = sq_deref_weak(*v);                                                               \
        continue;                                                                             \
      }                                                                                       \
    }                                                                                         \
    goto get_placed;                                                                          \
  }
    SQ_GET_FAST(get_r, R[i.c])
    SQ_GET_FAST(get_k, K[i.c])
#undef SQ_GET_FAST
  get_self_r:
    R[i.a + 1] = RB;
    goto get_r;
  get_self_k:
    R[i.a + 1] = RB;
    goto get_k;

#define SQ_SET_FAST(label, B, C)                                                              \
  label : {                                                                                   \
    const SQObject& self = RA;                                                                \
    const SQObject& key = B;                                                                  \
    if (self._type == OT_ARRAY && key._type == OT_INTEGER) {                                  \
      SQArray* arr = _array(self);                                                            \
      SQInteger k = _integer(key);                                                            \
      if (k >= 0 && k < arr->size()) {                                                        \
        arr->_values[size_t(k)] = C;                                                          \
        continue;                                                                             \
      }                                                                                       \
    } else if (self._type == OT_TABLE && key._type == OT_STRING) {                            \
      if (SQTable::Node* n = _table(self)->findString(_string(key))) {                        \
        n->val = C;                                                                           \
        continue;                                                                             \
      }                                                                                       \
    }                                                                                         \
    goto op_SET;                                                                              \
  }
    SQ_SET_FAST(set_rr, R[i.b], R[i.c])
    SQ_SET_FAST(set_kr, K[i.b], R[i.c])
    SQ_SET_FAST(set_rk, R[i.b], K[i.c])
#undef SQ_SET_FAST
  }
#undef ENTER_LOADED_FRAME
#undef LOAD_FRAME
}
