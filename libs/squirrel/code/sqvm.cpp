// The VM's object protocol (get/set/new slot/delete with delegation and
// metamethods, arithmetic, comparison, conversion to string) and its calls.
#include "sqvm.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {
// Spare slots added on top of what a call or push strictly needs, so that a native can push a few
// values before the stack has to grow again.
const SQInteger kStackOverhead = 32;
// Longest result concat accepts, 67108864 bytes. A joined length of exactly this passes, one byte
// more raises.
const int64_t kMaxString = 1 << 26;
typedef int64_t SQInt64;
// Nested C++ entries into the interpreter (natives calling back into scripts),
// across every VM on this thread.
const SQInteger kMaxNesting = 120;
// Held per thread and not per VM because all the VMs on a thread share one C++ stack, which is
// what this count protects. The limit is a variable so that callErrorHandler can lift it for a
// while.
thread_local SQInteger t_nesting = 0;
thread_local SQInteger t_maxNesting = kMaxNesting;
// The error handler's room beyond the limits: enough for a handler that
// prints the call stack or calls a few script functions.
const SQInteger kHandlerFrames = 200;
const SQInteger kHandlerStack = 1 << 16;
// With the usual limit of 120, an error handler may reach a nesting of 128.
const SQInteger kHandlerNesting = 8;

// Counts one C++ entry for the lifetime of a scope. The check comes before the increment: when the
// constructor throws, its destructor does not run, so a refused entry leaves the count unchanged.
struct NestGuard {
  SQVM* v;
  explicit NestGuard(SQVM* vm) : v(vm) {
    if (t_nesting >= t_maxNesting) v->raise("stack overflow");
    t_nesting++;
  }
  ~NestGuard() { t_nesting--; }
};
}  // namespace

SQVM::SQVM(SQSharedState* ss, bool owns) : SQCollectable(ss), _ss(ss), _ownsState(owns) {}

SQVM::~SQVM() {
  // Finalizing first means the release hook runs when the stack, the root table and the handlers
  // have already been dropped.
  finalize();
  if (_releasehook) _releasehook(_foreignptr, 0);
}

SQVM* sq_newvm(SQSharedState* ss, bool owns) { return new SQVM(ss, owns); }

void SQVM::init(SQVM* friendvm, SQInteger stacksize) {
  // The floor of 16 also keeps the size above zero, which the doubling in growStackSlow depends
  // on.
  _stack.resize(size_t(stacksize < 16 ? 16 : stacksize));
  if (friendvm) {
    // A VM with a friend shares that VM's root table object, so globals set in one are seen in the
    // other. Without a friend it gets an empty table of its own.
    _roottable = friendvm->_roottable;
    _errorhandler = friendvm->_errorhandler;
    setDebugHook(friendvm->_debughook, friendvm->_nativedebughook);
  } else {
    _roottable = SQObjectPtr(sq_newtable_object(_ss));
  }
}

void SQVM::mark(SQCollector& gc) {
  // Walks the whole storage and not just the part below _top, so values held in slots above the
  // top are marked as well.
  for (SQInteger i = 0; i < SQInteger(_stack.size()); i++) gc.mark(_stack[size_t(i)]);
  for (auto& ci : _callsstack) gc.mark(ci.closure);
  gc.mark(_roottable);
  gc.mark(_lasterror);
  gc.mark(_errorhandler);
  gc.mark(_debughook);
  gc.mark(_suspendValue);
  gc.mark(_outsideFrame);
  for (auto& o : _scratchArgs) gc.mark(o);
}

void SQVM::finalize() {
  // Has to run while the stack still holds its values: open outers refer to slots, and closing
  // copies the values out. Nulling the slots first would leave closures that outlive the VM with
  // nulls.
  closeOuters(0);
  _callsstack.clear();
  _etraps.clear();
  for (auto& o : _stack) o.Null();
  _roottable.Null();
  _lasterror.Null();
  _errorhandler.Null();
  _debughook.Null();
  _suspendValue.Null();
  _outsideFrame.Null();
  _scratchArgs.clear();
  _top = _stackbase = 0;
}

// ---- stack

void SQVM::growStackSlow(SQInteger needed) {
  // Checked before any change, so a refused growth leaves the stack as it was. Since needed is
  // within _maxStack here, the cap below cannot bring the new size under it. From 1024 slots with
  // 3000 needed, the size goes to 2048, then 4096, then down to _maxStack if that is smaller.
  if (needed > _maxStack) raise("stack overflow");
  SQInteger n = SQInteger(_stack.size()) * 2;
  while (n < needed) n *= 2;
  n = std::min(n, _maxStack);
  _stack.resize(size_t(n));
  // The resize may move the slots, so pointers and references into _stack taken earlier are
  // invalid. The epoch is advanced here as it is when a frame is added.
  _epoch += 2;
}

void SQVM::push(const SQObject& o) {
  if (_top >= SQInteger(_stack.size())) {
    // The argument may itself be a slot of this stack, and growing would leave the reference
    // dangling, so the value is copied first.
    SQObjectPtr keep(o);
    growStack(_top + kStackOverhead);
    _stack[size_t(_top++)] = keep;
    return;
  }
  _stack[size_t(_top++)] = o;
}

// Never below the running frame: a native that pops too much cannot eat its caller's values.
void SQVM::pop(SQInteger n) {
  for (SQInteger i = 0; i < n && _top > _stackbase; i++) _stack[size_t(--_top)].Null();
}

// Positive indexes count from the frame's base starting at 1, negative ones back from the top.
// With base 10 and top 14, index 1 is slot 10, index -1 is slot 13, and index 5 lands on slot 14,
// which is outside.
SQObjectPtr& SQVM::stackGet(SQInteger idx) {
  SQInteger abs = idx > 0 ? _stackbase + idx - 1 : _top + idx;
  if (idx == 0 || abs < _stackbase || abs >= _top) {  // outside the frame: reads as null
    // Cleared on each such access because the caller gets a writable reference and may have stored
    // something in it the time before.
    _outsideFrame.Null();
    return _outsideFrame;
  }
  return _stack[size_t(abs)];
}

// ---- errors

void SQVM::raise(const char* fmt, ...) {
  // Longer messages are cut at 511 characters. The exception carries no data; the error value
  // travels in _lasterror, which therefore has to be set before the throw.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  _lasterror = SQObjectPtr(_ss->newString(buf));
  throw SQScriptError();
}

// The way for a native to fail without throwing: the error is recorded and the code goes back as
// the native's result. callNative turns a negative result into the same exception that raise would
// throw.
SQInteger SQVM::errorReturn(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  _lasterror = SQObjectPtr(_ss->newString(buf));
  return SQ_ERROR;
}

SQInteger SQVM::missingIndexReturn() {
  _lasterror = _ss->_missingindex;
  return SQ_ERROR;
}

// The value may be of any type, null included. A null thrown from _get or _set has a special
// meaning, see fallbackGet and set.
void SQVM::throwValue(const SQObject& o) {
  _lasterror = o;
  throw SQScriptError();
}

// Error texts show strings and numbers as they are, any other value by its type.
void SQVM::errorText(const SQObject& o, SQObjectPtr& out) {
  if (o._type == OT_STRING || sq_isnumeric(o)) toString(o, out);
  else out = SQObjectPtr(_ss->newString(sq_typename(o._type)));
}

void SQVM::raiseIdxError(const SQObject& key) {
  if (key._type == OT_STRING) raise("the index '%.200s' does not exist", _stringval(key));
  SQObjectPtr s;
  errorText(key, s);
  raise("the index '%.50s' does not exist", _stringval(s));
}

void SQVM::raiseCompareError(const SQObject& a, const SQObject& b) {
  SQObjectPtr x, y;
  errorText(a, x);
  errorText(b, y);
  raise("comparison between '%.50s' and '%.50s'", _stringval(x), _stringval(y));
}

// ---- get

bool SQVM::metaMethod(const SQObject& self, SQMetaMethod mm, SQObjectPtr& closure) {
  switch (self._type) {
    case OT_TABLE:
    case OT_USERDATA: {
      SQTable* d = self._type == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
      return d && d->get(_ss->_metamethodnames[mm], closure);
    }
    case OT_INSTANCE: {
      const SQObjectPtr* m = _instance(self)->_class ? _instance(self)->_class->metaMethod(mm) : nullptr;
      if (!m) return false;
      closure = *m;
      return true;
    }
    default:
      return false;
  }
}

bool SQVM::callMetaMethod(const SQObject& closure, const SQObject& self, const SQObject* args, SQInteger nargs,
                          SQObjectPtr& out) {
  // Room for self and three arguments, so nargs must not exceed 3. Copying them here also frees
  // callValues from depending on where the caller's values live.
  SQObjectPtr argv[4];
  argv[0] = self;
  for (SQInteger i = 0; i < nargs; i++) argv[i + 1] = args[i];
  // no error handler inside: a `throw null` from _get is no error to report
  callValues(closure, argv, nargs + 1, out);
  return true;
}

// Looks beyond the object's own slots: the delegate first, then the object's _get. The delegate is
// read with a full get, so the search recurses along the chain and a _get farther along runs
// before a nearer one, with that farther delegate's owner as self. A delegate's built-in table
// methods are also found before this object's own _get.
bool SQVM::fallbackGet(const SQObject& self, const SQObject& key, SQObjectPtr& out) {
  if (self._type == OT_TABLE || self._type == OT_USERDATA) {
    SQTable* d = self._type == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
    if (d && get(SQObjectPtr(d), key, out, false, false)) return true;
  }
  if (self._type != OT_TABLE && self._type != OT_USERDATA && self._type != OT_INSTANCE) return false;
  SQObjectPtr mm;
  if (!metaMethod(self, MT_GET, mm)) return false;
  try {
    callMetaMethod(mm, self, &key, 1, out);
    return true;
  } catch (const SQScriptError&) {
    // The error value tells the two cases apart: null means the handler declined the key, while
    // anything else is a real failure and goes on to the caller.
    if (_lasterror._type != OT_NULL) throw;
    return false;  // `throw null` from _get: the key is simply missing
  }
}

// The built-in methods of a type, such as those of arrays or strings, asked after the object and
// its delegates. Userdata has no entry in the switch and yields false.
bool SQVM::defaultDelegateGet(const SQObject& self, const SQObject& key, SQObjectPtr& out) {
  SQObjectPtr* d = nullptr;
  switch (self._type) {
    case OT_TABLE: d = &_ss->_table_default_delegate; break;
    case OT_ARRAY: d = &_ss->_array_default_delegate; break;
    case OT_STRING: d = &_ss->_string_default_delegate; break;
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: d = &_ss->_number_default_delegate; break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: d = &_ss->_closure_default_delegate; break;
    case OT_GENERATOR: d = &_ss->_generator_default_delegate; break;
    case OT_THREAD: d = &_ss->_thread_default_delegate; break;
    case OT_CLASS: d = &_ss->_class_default_delegate; break;
    case OT_INSTANCE: d = &_ss->_instance_default_delegate; break;
    case OT_WEAKREF: d = &_ss->_weakref_default_delegate; break;
    default: return false;
  }
  // A default delegate that is not a table counts as having no methods.
  return d->_type == OT_TABLE && _table(*d)->get(key, out);
}

// Search order is the object's own contents, then delegates and _get, then the built-in methods,
// then the root table. With raw set the two middle steps are skipped; the root table is consulted
// just when rootFallback asks for it. A false result means not found, and other failures are
// thrown.
bool SQVM::get(const SQObject& self, const SQObject& key, SQObjectPtr& out, bool raw, bool rootFallback) {
  switch (self._type) {
    case OT_TABLE:
      if (_table(self)->get(key, out)) return true;
      break;
    case OT_ARRAY:
      if (sq_isnumeric(key)) {
        if (_array(self)->get(sq_tointeger(key), out)) return true;
        // A numeric index out of range is an error at once, even for a raw get, and no delegate is
        // asked. Other keys go on, which is how array methods are found.
        raiseIdxError(key);
      }
      break;
    case OT_INSTANCE:
      if (_instance(self)->get(key, out)) return true;
      break;
    case OT_CLASS:
      if (_class(self)->get(key, out)) return true;
      break;
    case OT_STRING:
      if (sq_isnumeric(key)) {
        SQInteger n = sq_tointeger(key);
        if (n < 0 || n >= _string(self)->_len) raiseIdxError(key);
        // Indexing a string gives the character's code and not a one-character string: "abc"[0] is
        // 97.
        out = SQObjectPtr(SQInteger(_stringval(self)[n]));
        return true;
      }
      break;
    default:
      break;
  }
  if (!raw) {
    if (fallbackGet(self, key, out)) return true;
    if (defaultDelegateGet(self, key, out)) return true;
  }
  if (rootFallback && _roottable._type == OT_TABLE && _table(_roottable)->get(key, out)) return true;
  return false;
}

void SQVM::getThrow(const SQObject& self, const SQObject& key, SQObjectPtr& out) {
  if (!get(self, key, out, false, false)) raiseIdxError(key);
}

// ---- set / new slot / delete

bool SQVM::set(const SQObject& self, const SQObject& key, const SQObject& val, bool raw) {
  switch (self._type) {
    case OT_TABLE:
      if (_table(self)->set(key, val)) return true;
      break;
    case OT_ARRAY:
      if (!sq_isnumeric(key)) raise("indexing %s with %s", "array", sq_typename(key._type));
      if (_array(self)->set(sq_tointeger(key), val)) return true;
      // This call throws, so control does not run on into the instance case.
      raiseIdxError(key);
    case OT_INSTANCE:
      if (_instance(self)->set(key, val)) return true;
      break;
    case OT_CLASS:
      raise("trying to set 'class'");  // a class changes only through `<-`
    default:
      break;
  }
  // A raw set stops at the object's own slots, with no delegate and no _set.
  if (raw) return false;
  // as for a get, the delegate is asked first: a key held along its chain is
  // set where it is, else the farthest _set along the chain takes it, and this
  // table's own _set comes last
  if (self._type == OT_TABLE && _table(self)->_delegate &&
      set(SQObjectPtr(_table(self)->_delegate), key, val, false))
    return true;
  if (self._type == OT_TABLE || self._type == OT_USERDATA || self._type == OT_INSTANCE) {
    SQObjectPtr mm;
    if (metaMethod(self, MT_SET, mm)) {
      SQObjectPtr args[2] = {SQObjectPtr(key), SQObjectPtr(val)}, res;
      try {
        callMetaMethod(mm, self, args, 2, res);
        return true;
      } catch (const SQScriptError&) {
        // Same convention as for _get: `throw null` says the key is missing, and setThrow then
        // reports it as a nonexistent index.
        if (_lasterror._type != OT_NULL) throw;
        return false;
      }
    }
  }
  return false;
}

void SQVM::setThrow(const SQObject& self, const SQObject& key, const SQObject& val) {
  if (set(self, key, val, false)) return;
  SQObjectType t = self._type;
  // Separates a type that cannot be assigned to from a missing key in one that can.
  if (t != OT_TABLE && t != OT_INSTANCE && t != OT_USERDATA) raise("trying to set '%s'", sq_typename(t));
  raiseIdxError(key);
}

void SQVM::newSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool isStatic) {
  if (key._type == OT_NULL) raise("null cannot be used as index");
  switch (self._type) {
    case OT_TABLE: {
      SQObjectPtr mm;
      // _newslot is asked just for keys the table does not hold yet. An existing key is
      // overwritten directly, without running the metamethod.
      if (_table(self)->_delegate && !_table(self)->find(key) && metaMethod(self, MT_NEWSLOT, mm)) {
        SQObjectPtr args[2] = {SQObjectPtr(key), SQObjectPtr(val)}, res;
        callMetaMethod(mm, self, args, 2, res);
        return;
      }
      _table(self)->newSlot(key, val);
      return;
    }
    case OT_CLASS:
      if (!_class(self)->newSlot(key, val, isStatic)) {
        // The class reports a plain failure, so the lock is tested afterwards to choose the
        // message.
        if (_class(self)->_locked) raise("trying to modify a class that has already been instantiated");
        raise("the index '%s' does not exist", "class member");
      }
      return;
    case OT_INSTANCE:
      raise("class instances do not support the new slot operator");
    default:
      raise("indexing %s with %s", sq_typename(self._type), sq_typename(key._type));
  }
}

void SQVM::deleteSlot(const SQObject& self, const SQObject& key, SQObjectPtr& out) {
  if (self._type != OT_TABLE && self._type != OT_INSTANCE && self._type != OT_USERDATA)
    raise("attempt to delete a slot from a %s", sq_typename(self._type));
  SQObjectPtr mm;
  // A _delslot handler replaces the deletion altogether: nothing is removed here, and its return
  // value becomes the result of the delete.
  if (metaMethod(self, MT_DELSLOT, mm)) {
    callMetaMethod(mm, self, &key, 1, out);
    return;
  }
  if (self._type != OT_TABLE) raise("cannot delete a slot from %s", sq_typename(self._type));
  // The value is read out before the removal because the delete expression yields it. A missing
  // key raises and leaves the table unchanged.
  if (!_table(self)->get(key, out)) raiseIdxError(key);
  _table(self)->remove(key);
}

// Arrays and strings are answered by a range test because get would raise on an index past the
// end. For an array of 3, indexes 0 to 2 give true, 3 gives false, and a key that is not a number
// gives false.
bool SQVM::inOp(const SQObject& self, const SQObject& key) {
  SQObjectPtr dummy;
  switch (self._type) {
    case OT_ARRAY:
      if (!sq_isnumeric(key)) return false;
      return sq_tointeger(key) >= 0 && sq_tointeger(key) < _array(self)->size();
    case OT_STRING:
      if (!sq_isnumeric(key)) return false;
      return sq_tointeger(key) >= 0 && sq_tointeger(key) < _string(self)->_len;
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_CLASS:
    case OT_USERDATA:
      return get(self, key, dummy, true, false);  // own slots only
    default:
      return false;
  }
}

// Makes a shallow copy of an array: the new one holds the same element values, and nested
// containers are shared. Arrays return early, since they have no _cloned step.
void SQVM::clone(const SQObject& self, SQObjectPtr& out) {
  switch (self._type) {
    case OT_TABLE:
      spendValues(_table(self)->_capacity);  // the copy walks every slot, used or not
      out = SQObjectPtr(_table(self)->clone());
      break;
    case OT_INSTANCE:
      out = SQObjectPtr(_instance(self)->clone());
      break;
    case OT_ARRAY: {
      spendValues(_array(self)->size());
      SQArray* a = new SQArray(_ss);
      // The new array is put into an owning pointer before its values are copied, so it is
      // released if the copy runs out of memory.
      out = SQObjectPtr(a);
      a->_values = _array(self)->_values;
      return;
    }
    default:
      raise("cloning a %s", sq_typename(self._type));
  }
  SQObjectPtr mm, res;
  // The handler runs on the copy as self and gets the original as its argument, so it can adjust
  // the copy before anyone else sees it.
  if (metaMethod(out, MT_CLONED, mm)) callMetaMethod(mm, out, &self, 1, res);
}

// ---- arithmetic

static const char kArithSymbols[] = "+-*/%";

// The op number indexes kArithSymbols, the two switches and the mms table, so all four must keep
// the order + - * / %. Integer pairs are tried first, then mixed numbers as floats, then string
// joining, then the metamethod of the left operand. The right operand's metamethod is not
// consulted.
void SQVM::arith(int op, const SQObject& a, const SQObject& b, SQObjectPtr& out) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
    // Unsigned operands make overflow wrap modulo 2^32, where signed overflow would be undefined
    // in C++. For example 65536 * 65536 gives 0.
    uint32_t x = uint32_t(_integer(a)), y = uint32_t(_integer(b));
    switch (op) {
      case 0: out = SQInteger(x + y); return;
      case 1: out = SQInteger(x - y); return;
      case 2: out = SQInteger(x * y); return;
      case 3:
        if (y == 0) raise("division by zero");
        // The smallest integer divided by -1 does not fit and can trap on some processors, so this
        // case is done as a wrapping negation. The remainder by -1 is 0 for the same reason,
        // without dividing.
        if (_integer(b) == -1) out = SQInteger(0u - x);
        else out = SQInteger(_integer(a) / _integer(b));
        return;
      case 4:
        if (y == 0) raise("modulo by zero");
        if (_integer(b) == -1) out = SQInteger(0);
        else out = SQInteger(_integer(a) % _integer(b));
        return;
    }
  }
  if (sq_isnumeric(a) && sq_isnumeric(b)) {
    // One float operand is enough to come here: 7 / 2 is 3, but 7 / 2.0 is 3.5. Division by zero
    // is not an error on this path and follows floating-point rules. fmod takes the sign of the
    // left operand, so -7 % 3.0 is -1.
    SQFloat x = sq_tofloat(a), y = sq_tofloat(b);
    switch (op) {
      case 0: out = SQFloat(x + y); return;
      case 1: out = SQFloat(x - y); return;
      case 2: out = SQFloat(x * y); return;
      case 3: out = SQFloat(x / y); return;
      case 4: out = SQFloat(std::fmod(x, y)); return;
    }
  }
  // Either side being a string makes + a join, so "a" + 1 is "a1". This comes before the
  // metamethod lookup, so an object added to a string is turned into text and its _add is not run.
  if (op == 0 && (a._type == OT_STRING || b._type == OT_STRING)) {
    concat(a, b, out);
    return;
  }
  static const SQMetaMethod mms[] = {MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_MODULO};
  SQObjectPtr mm;
  if (metaMethod(a, mms[op], mm)) {
    callMetaMethod(mm, a, &b, 1, out);
    return;
  }
  raise("arith op %c on between '%s' and '%s'", kArithSymbols[op], sq_typename(a._type), sq_typename(b._type));
}

// Takes integers alone, with no conversion of floats and no metamethods. Ops 0 to 5 are and, or,
// xor, shift left, arithmetic shift right and logical shift right.
void SQVM::bitwise(int op, const SQObject& a, const SQObject& b, SQObjectPtr& out) {
  if (a._type != OT_INTEGER || b._type != OT_INTEGER)
    raise("bitwise op between '%s' and '%s'", sq_typename(a._type), sq_typename(b._type));
  uint32_t x = uint32_t(_integer(a)), y = uint32_t(_integer(b));
  switch (op) {
    case 0: out = SQInteger(x & y); break;
    case 1: out = SQInteger(x | y); break;
    case 2: out = SQInteger(x ^ y); break;
    // Shift counts are taken modulo 32, because shifting a 32-bit value by 32 or more is undefined
    // in C++. Thus 1 << 33 is 1 << 1, which is 2.
    case 3: out = SQInteger(x << (y & 31)); break;
    // Shifts the signed value and keeps the sign, so -8 by 1 is -4. The logical form below shifts
    // in zeros, so the same input gives 2147483644.
    case 4: out = SQInteger(_integer(a) >> (y & 31)); break;
    case 5: out = SQInteger(x >> (y & 31)); break;
  }
}

void SQVM::negate(const SQObject& a, SQObjectPtr& out) {
  if (a._type == OT_INTEGER) {
    // Unsigned subtraction keeps the negation of the smallest integer defined; it wraps round to
    // itself.
    out = SQInteger(0u - uint32_t(_integer(a)));
    return;
  }
  if (a._type == OT_FLOAT) {
    out = SQFloat(-_float(a));
    return;
  }
  SQObjectPtr mm;
  if (metaMethod(a, MT_UNM, mm)) {
    callMetaMethod(mm, a, nullptr, 0, out);
    return;
  }
  raise("attempt to negate a %s", sq_typename(a._type));
}

// Values of one type are compared raw, and an integer equals a float of the same value, so 1 ==
// 1.0. _cmp has no say in equality, and other mixed types are unequal without an error.
bool SQVM::isEqual(const SQObject& a, const SQObject& b) {
  if (a._type == b._type) return sq_rawequal(a, b);
  if (sq_isnumeric(a) && sq_isnumeric(b)) return sq_tofloat(a) == sq_tofloat(b);
  return false;
}

// Gives a negative, zero or positive result. Null sorts before a value of any other type; other
// mixed types raise unless both are numbers.
SQInteger SQVM::compare(const SQObject& a, const SQObject& b) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER)
    return _integer(a) == _integer(b) ? 0 : (_integer(a) < _integer(b) ? -1 : 1);
  if (sq_isnumeric(a) && sq_isnumeric(b)) {
    SQFloat x = sq_tofloat(a), y = sq_tofloat(b);
    // A NaN on either side is neither equal nor less, so it gives 1.
    return x == y ? 0 : (x < y ? -1 : 1);
  }
  if (a._type != b._type) {
    if (a._type == OT_NULL) return -1;
    if (b._type == OT_NULL) return 1;
    raiseCompareError(a, b);
  }
  switch (a._type) {
    case OT_STRING: {
      spendBytes(std::min(_string(a)->_len, _string(b)->_len));  // equal prefixes are read to their end
      int r = strcmp(_stringval(a), _stringval(b));
      return r == 0 ? 0 : (r < 0 ? -1 : 1);
    }
    case OT_BOOL:
    case OT_NULL:
      return _integer(a) == _integer(b) ? 0 : (_integer(a) < _integer(b) ? -1 : 1);
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      SQObjectPtr mm, res;
      if (metaMethod(a, MT_CMP, mm)) {
        callMetaMethod(mm, a, &b, 1, res);
        if (res._type != OT_INTEGER) raise("_cmp must return an integer");
        // The handler's integer is passed on as it is, so callers should test its sign and not
        // compare it with 1 or -1.
        return _integer(res);
      }
      [[fallthrough]];
    }
    default:
      // Without a _cmp, objects are ordered by address: the order is stable while both live, but
      // differs from run to run.
      if (_refcounted(a) == _refcounted(b)) return 0;
      return a._unVal.raw < b._unVal.raw ? -1 : 1;
  }
}

// ---- strings

static SQInteger format_pointer(char* buf, size_t n, const char* tname, const void* p) {
  return snprintf(buf, n, "(%s : 0x%p)", tname, p);
}

// Leaves a string in out on each path that returns, which textOf relies on when it reads the
// result as one.
void SQVM::toString(const SQObject& o, SQObjectPtr& out) {
  char buf[128];
  switch (o._type) {
    case OT_STRING: out = o; return;
    case OT_INTEGER: out = SQObjectPtr(_ss->newString(buf, SQInteger(sq_int_text(_integer(o), buf)))); return;
    case OT_FLOAT: snprintf(buf, sizeof(buf), "%g", double(_float(o))); break;
    case OT_BOOL: snprintf(buf, sizeof(buf), "%s", _integer(o) ? "true" : "false"); break;
    case OT_NULL: snprintf(buf, sizeof(buf), "null"); break;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
      SQObjectPtr mm;
      if (metaMethod(o, MT_TOSTRING, mm)) {
        callMetaMethod(mm, o, nullptr, 0, out);
        if (out._type == OT_STRING) return;  // anything else falls back to the plain form
      }
      [[fallthrough]];
    }
    default: {
      format_pointer(buf, sizeof(buf), sq_typename(o._type), o._unVal.pRefCounted);
      // Some C libraries print %p with its own 0x, which gives "(table : 0x0x1f0)". The move
      // closes the gap over the second prefix, terminator included, leaving "(table : 0x1f0)".
      char* p = strstr(buf, "0x0x");
      if (p) memmove(p + 2, p + 4, strlen(p + 4) + 1);
    }
  }
  out = SQObjectPtr(_ss->newString(buf));
}

// Gives access to a value's characters without creating a string object for integers. The text
// points into o, buf or keep, so all three must stay alive and unchanged while it is used.
void SQVM::textOf(const SQObject& o, char* buf, SQObjectPtr& keep, const SQChar*& text, SQInteger& len) {
  if (o._type == OT_STRING) {
    text = _stringval(o);
    len = _string(o)->_len;
  } else if (o._type == OT_INTEGER) {
    text = buf;
    len = SQInteger(sq_int_text(_integer(o), buf));
  } else {
    toString(o, keep);
    text = _stringval(keep);
    len = _string(keep)->_len;
  }
}

void SQVM::concat(const SQObject& a, const SQObject& b, SQObjectPtr& out) {
  // A signed 64-bit integer takes at most 20 characters in decimal, so 32 bytes hold any integer
  // textOf writes here.
  char bufa[32], bufb[32];
  SQObjectPtr keepa, keepb;
  const SQChar *ta, *tb;
  SQInteger la, lb;
  textOf(a, bufa, keepa, ta, la);
  textOf(b, bufb, keepb, tb, lb);
  // Added in 64 bits so that two long strings cannot overflow the sum and slip past the limit. The
  // cost is charged before the joined string is allocated.
  if (la + SQInt64(lb) > kMaxString) raise("string too long");
  spendBytes(la + SQInt64(lb));
  out = SQObjectPtr(_ss->newJoinedString(ta, la, tb, lb));
}

void SQVM::typeOf(const SQObject& o, SQObjectPtr& out) {
  SQObjectPtr mm;
  // Whatever _typeof returns is handed on, with no check that it is a string.
  if ((o._type == OT_TABLE || o._type == OT_INSTANCE || o._type == OT_USERDATA) && metaMethod(o, MT_TYPEOF, mm)) {
    callMetaMethod(mm, o, nullptr, 0, out);
    return;
  }
  out = SQObjectPtr(_ss->newString(sq_typename(o._type)));
}

// ---- outers

SQOuter* SQVM::findOuter(SQInteger idx) {
  SQOuter** link = &_openouters;
  while (*link && (*link)->_idx > idx) link = &(*link)->_nextopen;
  if (*link && (*link)->_idx == idx) return *link;
  SQOuter* o = new SQOuter(_ss);
  o->_vm = this;
  o->_idx = idx;
  o->_nextopen = *link;
  o->_uiRef++;  // the open list's reference
  *link = o;
  return o;
}

// Detaches the captured variables at or above fromIdx before their slots are reused. The list's
// order lets it stop at the first lower slot: with 9, 7 and 4 open, closing from 7 takes two and
// leaves 4.
void SQVM::closeOuters(SQInteger fromIdx) {
  while (_openouters && _openouters->_idx >= fromIdx) {
    SQOuter* o = _openouters;
    _openouters = o->_nextopen;
    // From here on the outer owns the value, and a null _vm says that it no longer refers to a
    // stack slot.
    o->_value = _stack[size_t(o->_idx)];
    o->_vm = nullptr;
    o->_nextopen = nullptr;
    // Gives up the list's reference; an outer that no closure holds any more is freed here.
    if (--o->_uiRef == 0) sq_release_object(o);
  }
}

// ---- calls

// "integer|float" for a parameter mask, a name per type bit: both kinds of
// function read "function|function".
static void mask_names(SQInteger mask, char* buf, size_t size) {
  buf[0] = 0;
  for (int bit = 0; bit < 24; bit++) {
    if (!(mask & (SQInteger(1) << bit))) continue;
    if (buf[0]) strncat(buf, "|", size - strlen(buf) - 1);
    strncat(buf, sq_typename(SQObjectType(1u << bit)), size - strlen(buf) - 1);
  }
}

bool SQVM::checkParams(SQNativeClosure* nc, SQInteger nargs, SQInteger stackbase) {
  // A positive count must match exactly, a negative one is a minimum, and zero accepts any number.
  // With -2, calls with 2 or 5 arguments pass and a call with 1 raises.
  SQInteger n = nc->_nparamscheck;
  if ((n > 0 && nargs != n) || (n < 0 && nargs < -n)) raise("wrong number of parameters");
  const SQInteger* masks = nc->_typecheck.data();
  // Arguments beyond the masks are not type-checked, and masks for optional arguments that were
  // left out are skipped. A mask of -1 accepts any type.
  SQInteger count = std::min(SQInteger(nc->_typecheck.size()), nargs);
  const SQObjectPtr* args = _stack.data() + stackbase;
  for (SQInteger i = 0; i < count; i++) {
    SQInteger mask = masks[i];
    SQObjectType t = args[i]._type;
    if (mask != -1 && !(_RAW_TYPE(t) & SQUnsignedInteger(mask))) [[unlikely]] {
      char expected[128];
      mask_names(mask, expected, sizeof(expected));
      raise("parameter %d has an invalid type '%s' ; expected: '%s'", int(i), sq_typename(t), expected);
    }
  }
  return true;
}

// The frame record holds the closure: the native may overwrite the slot it was called from.
void SQVM::callNative(SQNativeClosure* nc, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out) {
  if (SQInteger(_callsstack.size()) >= _maxFrames) raise("stack overflow");
  checkParams(nc, nargs, stackbase);
  SQInteger nouters = SQInteger(nc->_outervalues.size());
  growStack(stackbase + nargs + nouters + kStackOverhead);
  SQCallInfo& ci = _callsstack.emplace_back();
  ci.closure = SQObjectPtr(nc);
  ci.base = stackbase;
  ci.prevtop = _top;
  ci.prevbase = _stackbase;
  ci.native = true;
  _epoch += 2;
  SQInteger depth = SQInteger(_callsstack.size());
  _stackbase = stackbase;
  _top = stackbase + nargs;
  // The captured values follow the arguments, so the native finds them at the top of its stack.
  for (SQInteger k = 0; k < nouters; k++) _stack[size_t(_top++)] = nc->_outervalues[size_t(k)];
  _nnativecalls++;
  SQInteger ret = 0;
  bool failed = false;
  try {
    // A positive result means the value on top is the return value, zero means it returns null,
    // and a negative one means it failed with the error in _lasterror.
    ret = nc->_function(this);
    if (ret < 0) failed = true;
  } catch (const SQScriptError&) {
    failed = true;
  } catch (const SQOutOfMemory&) {
    _lasterror = SQObjectPtr(_ss->newString("out of memory"));
    failed = true;
  } catch (...) {
    // Any other C++ exception becomes a script error too, so that the frame below is still removed
    // and scripts can catch it.
    char buf[64];
    snprintf(buf, sizeof(buf), "Exception in native function %p", reinterpret_cast<void*>(nc->_function));
    _lasterror = SQObjectPtr(_ss->newString(buf));
    failed = true;
  }
  _nnativecalls--;
  // A native that returns has dealt with any error of the calls it made: the
  // next error is a new one, for the handler to hear.
  if (!failed) _errorNotified = false;
  // The result is moved out before the cleanup loop nulls the native's slots.
  if (!failed && ret > 0 && _top > _stackbase) out = std::move(_stack[size_t(_top - 1)]);
  else if (!failed) out.Null();
  if (SQInteger(_callsstack.size()) > depth) [[unlikely]] {
    while (SQInteger(_callsstack.size()) > depth) leaveFrame();
  }
  // The record is fetched again because calls made by the native push onto the same list and may
  // have moved it, leaving ci dangling.
  SQCallInfo& mine = _callsstack.back();
  SQInteger top = _top;
  _top = mine.prevtop;
  _stackbase = mine.prevbase;
  _callsstack.pop_back();
  // Clears up to the native's own last top, which drops the arguments, the captured values and
  // anything it left pushed.
  for (SQInteger i = stackbase; i < top; i++) _stack[size_t(i)].Null();
  if (failed) throw SQScriptError();
}

void SQVM::createInstance(SQClass* c, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out) {
  SQObjectPtr inst(c->createInstance());
  if (c->_constructoridx >= 0) {
    // The constructor runs with the new instance in the first argument slot, in place of the
    // caller's `this`. Its return value goes to dummy, so the call yields the instance whatever
    // the constructor returns.
    SQObjectPtr ctor = c->_methods[size_t(c->_constructoridx)].val;
    _stack[size_t(stackbase)] = inst;
    SQObjectPtr dummy;
    callThrow(ctor, nargs, stackbase, dummy);
  }  // without a constructor the arguments are ignored
  out = inst;
}

// Returns true when a script frame was entered and still has to be run by the interpreter, and
// false when the call is complete and its result is in immediate.
bool SQVM::startCall(const SQObject& fn, SQInteger nargs, SQInteger stackbase, SQInteger target, bool root,
                     SQObjectPtr& immediate) {
  switch (fn._type) {
    case OT_CLOSURE: {
      SQClosure* c = _closure(fn);
      // Calling a generator function runs none of its body. The arguments are laid out as for a
      // normal call, then the whole register window is moved into the generator, which starts at
      // the first instruction when resumed.
      if (c->proto()->_bgenerator) {
        growStack(stackbase + c->proto()->_stacksize + kStackOverhead);
        prepareArgs(c, nargs, stackbase);
        SQGenerator* g = new SQGenerator(_ss, fn);
        immediate = SQObjectPtr(g);
        SQInteger n = c->proto()->_stacksize;
        g->_stack.resize(size_t(n));
        for (SQInteger i = 0; i < n; i++) g->_stack[size_t(i)] = std::move(_stack[size_t(stackbase + i)]);
        g->_ip = c->proto()->_instructions.data();
        if (_closure(fn)->_env._type == OT_WEAKREF) g->_stack[0] = _weakref(c->_env)->_obj;
        if (_hookOn) generatorHooks(c->proto());
        return false;
      }
      // A bound environment replaces the `this` the caller passed, which sits in the first
      // argument slot.
      if (c->_env._type == OT_WEAKREF) _stack[size_t(stackbase)] = _weakref(c->_env)->_obj;
      enterFrame(c, nargs, stackbase, target, root);
      return true;
    }
    case OT_NATIVECLOSURE:
      if (_nativeclosure(fn)->_env._type == OT_WEAKREF) _stack[size_t(stackbase)] = _weakref(_nativeclosure(fn)->_env)->_obj;
      callNative(_nativeclosure(fn), nargs, stackbase, immediate);
      return false;
    case OT_CLASS:
      createInstance(_class(fn), nargs, stackbase, immediate);
      return false;
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      SQObjectPtr mm;
      if (metaMethod(fn, MT_CALL, mm)) {
        // fn may refer to a slot that the growth moves or the shift overwrites, so it is held in a
        // copy.
        SQObjectPtr self(fn);
        growStack(stackbase + nargs + 1 + kStackOverhead);
        // Copies from the top down so that no argument is overwritten before it is read. With two
        // arguments, slot 1 goes to 2, then 0 to 1, and the called object takes slot 0. The
        // handler thus gets the original `this` as its first argument after self.
        for (SQInteger i = nargs; i > 0; i--) _stack[size_t(stackbase + i)] = _stack[size_t(stackbase + i - 1)];
        _stack[size_t(stackbase)] = self;
        if (_top < stackbase + nargs + 1) _top = stackbase + nargs + 1;
        // The recursion lets the handler itself be anything callable, such as a class or another
        // object with _call.
        return startCall(mm, nargs + 1, stackbase, target, root, immediate);
      }
      break;
    }
    default:
      break;
  }
  raise("attempt to call '%s'", sq_typename(fn._type));
}

// Runs a call to its end from C++ and lets errors through as exceptions. The frame is entered as a
// root with target -1, so the result comes back through out and not through a stack slot.
void SQVM::callThrow(const SQObject& closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out) {
  NestGuard guard(this);
  SQObjectPtr fn(closure);
  SQInteger savedTop = _top;
  if (_top < stackbase + nargs) _top = stackbase + nargs;
  if (!startCall(fn, nargs, stackbase, -1, true, out)) {
    _top = savedTop;
    return;
  }
  // When execute reports false, the top is left where it is and not put back.
  if (execute(SQInteger(_callsstack.size()) - 1, out)) _top = savedTop;
}

bool SQVM::wakeup(const SQObject& val, SQObjectPtr& out, bool raiseErrors, bool throwError) {
  // The value becomes the result of the call that suspended; a negative target means that nobody
  // uses it.
  if (_suspendTarget >= 0) _stack[size_t(_suspendTarget)] = val;
  _suspended = false;
  _throwOnWakeup = throwError;
  SQErrorScope scope(this, raiseErrors, _suspendEntry);
  try {
    NestGuard guard(this);
    execute(_suspendEntry, out);
  } catch (const SQScriptError&) {
    _errorNotified = false;
    return false;
  } catch (const SQOutOfMemory&) {
    _lasterror = SQObjectPtr(_ss->newString("out of memory"));
    return false;
  }
  return true;
}

namespace {

// Runs a host-entered call, turning a script error or exhausted memory into a
// false result; without raiseerror no error handler sees what happens inside.
template <class F>
bool run_host_call(SQVM* v, bool raiseerror, F&& body) {
  bool ok = true;
  SQErrorScope scope(v, raiseerror);
  try {
    body();
  } catch (const SQScriptError&) {
    ok = false;
  } catch (const SQOutOfMemory&) {
    v->_lasterror = SQObjectPtr(v->_ss->newString("out of memory"));
    ok = false;
  }
  // With no interpreter run active, the failure has reached the host and the next error counts as
  // a new one. Deeper inside, the flag stays, so an error still on its way out is not announced
  // twice.
  if (v->_nexecutes == 0) v->_errorNotified = false;
  return ok;
}

}  // namespace

bool SQVM::resumeFromHost(const SQObject& generator, SQObjectPtr& out, bool raiseerror) {
  return run_host_call(this, raiseerror, [&] {
    NestGuard guard(this);
    // The frame stores a bare pointer to the generator, so this reference keeps it alive while it
    // runs.
    SQObjectPtr keep(generator);
    resumeGenerator(_generator(keep), -1);
    // resumeGenerator builds an ordinary frame; marking it as root makes this execute call end
    // with it, instead of running on into the frames below.
    _callsstack.back().root = true;
    execute(SQInteger(_callsstack.size()) - 1, out);
  });
}

bool SQVM::call(const SQObject& closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out, bool raiseerror) {
  return run_host_call(this, raiseerror, [&] { callThrow(closure, nargs, stackbase, out); });
}

// Places the arguments above the current top, calls, and restores the top on both outcomes. The
// args array must not lie in _stack, since the growth may move the slots before they are read.
void SQVM::callValues(const SQObject& closure, const SQObject* args, SQInteger nargs, SQObjectPtr& out,
                      bool raiseErrors) {
  SQErrorScope scope(this, raiseErrors);
  SQObjectPtr fn(closure);
  SQInteger base = _top;
  growStack(base + nargs + kStackOverhead);
  for (SQInteger i = 0; i < nargs; i++) _stack[size_t(base + i)] = args[i];
  _top = base + nargs;
  try {
    callThrow(fn, nargs, base, out);
  } catch (...) {
    for (SQInteger i = base; i < _top; i++) _stack[size_t(i)].Null();
    _top = base;
    throw;
  }
  // Released at once, so that finished arguments are not kept alive by slots above the top.
  for (SQInteger i = base; i < _top; i++) _stack[size_t(i)].Null();
  _top = base;
}

// ---- generators

void SQVM::resumeGenerator(SQGenerator* g, SQInteger target) {
  if (g->_state == SQGenerator::eDead) raise("resuming dead generator");
  if (g->_state == SQGenerator::eRunning) raise("resuming active generator");
  if (SQInteger(_callsstack.size()) >= _maxFrames) raise("stack overflow");
  SQClosure* c = _closure(g->_func);
  SQInteger n = SQInteger(g->_stack.size());
  SQInteger base = _top;
  growStack(base + n + kStackOverhead);
  for (SQInteger i = 0; i < n; i++) _stack[size_t(base + i)] = std::move(g->_stack[size_t(i)]);
  _callsstack.emplace_back();
  SQCallInfo& ci = _callsstack.back();
  ci.ip = g->_ip;
  ci.literals = c->proto()->_literals.data();
  ci.closure = g->_func;
  ci.base = base;
  ci.prevtop = _top;
  ci.prevbase = _stackbase;
  ci.target = target;
  ci.generator = g;
  SQInteger depth = SQInteger(_callsstack.size()) - 1;
  for (auto& t : g->_etraps) {
    // A saved trap belongs to wherever the generator last ran. Its base and frame number are
    // rewritten for the present position, for instance from base 40 to base 100.
    SQExceptionTrap nt = t;
    nt.stackbase = base;
    nt.frame = depth;
    _etraps.push_back(nt);
    ci.ntraps++;
  }
  g->_etraps.clear();
  g->_state = SQGenerator::eRunning;
  _stackbase = base;
  _top = base + n;
  _epoch += 2;
  // each resume is a call for a debug hook; the first one's is heard at the first instruction
  if (_hookOn && g->_ip != c->proto()->_instructions.data()) callDebugHook('c');
}

void SQVM::yieldGenerator(const SQObject& val) {
  SQCallInfo& ci = _callsstack.back();
  SQGenerator* g = ci.generator;
  if (!g) raise("internal error: yield outside a generator");
  // val may sit in the frame that is about to be left, so it is copied before the frame goes.
  SQObjectPtr v(val);
  SQInteger n = SQInteger(_closure(ci.closure)->proto()->_stacksize);
  // The generator gives up its slots and may come back at another base, so variables captured by
  // closures must be detached from the stack now.
  closeOuters(ci.base);
  g->_stack.resize(size_t(n));
  for (SQInteger i = 0; i < n; i++) g->_stack[size_t(i)] = _stack[size_t(ci.base + i)];
  g->_ip = ci.ip;
  // The frame's traps are the last ntraps of the shared list: with 5 in the list and 2 of its own,
  // entries 3 and 4 are saved, in order.
  for (SQInteger i = 0; i < ci.ntraps; i++) g->_etraps.push_back(_etraps[_etraps.size() - size_t(ci.ntraps) + size_t(i)]);
  g->_state = SQGenerator::eSuspended;
  // Read before leaveFrame, which removes the record that ci refers to. The yielded value is
  // stored after it, into a slot that belongs to the resuming frame.
  SQInteger target = ci.target;
  leaveFrame();
  if (target >= 0) _stack[size_t(target)] = v;
}

// ---- debug information

SQInteger SQVM::currentLine(const SQCallInfo& ci) const {
  if (ci.native || ci.closure._type != OT_CLOSURE) return -1;
  SQFunctionProto* f = _closure(ci.closure)->proto();
  // The instruction pointer already stands past the instruction being run, so one is taken off. A
  // frame that has not started yet would give -1 and is clamped to the first instruction.
  SQInteger op = SQInteger(ci.ip - f->_instructions.data()) - 1;
  return f->lineAt(op < 0 ? 0 : op);
}

bool SQVM::stackInfo(SQInteger level, SQObjectPtr& funcname, SQObjectPtr& source, SQInteger& line) {
  SQInteger n = SQInteger(_callsstack.size());
  if (level < 0 || level >= n) return false;
  // Level 0 is the newest frame: with 3 frames, level 0 reads entry 2 and level 2 reads entry 0.
  const SQCallInfo& ci = _callsstack[size_t(n - 1 - level)];
  if (ci.closure._type == OT_CLOSURE) {
    SQFunctionProto* f = _closure(ci.closure)->proto();
    funcname = f->_name;
    source = f->_sourcename;
  } else {
    funcname = ci.closure._type == OT_NATIVECLOSURE ? _nativeclosure(ci.closure)->_name : SQObjectPtr();
    source = _ss->_nativesource;
  }
  line = currentLine(ci);
  return true;
}

// Reports an error and leaves the VM's error state as it found it. The handler gets the root table
// as `this` and the error value as its argument. Anything it throws is swallowed, so the original
// error carries on.
void SQVM::callErrorHandler(const SQObject& error) {
  if (_errorhandler._type != OT_CLOSURE && _errorhandler._type != OT_NATIVECLOSURE) return;
  SQObjectPtr saved(_lasterror), res;
  // the handler, or a native it calls, returns well, which marks the errors
  // before it as dealt with; this one is still on its way out
  bool notified = _errorNotified;
  SQObjectPtr args[2] = {_roottable, SQObjectPtr(error)};
  // The limits are raised so that a handler can still run after a stack overflow. The values found
  // here are put back afterwards, not the constants, so an error inside a handler restores the
  // raised limits of the outer one.
  SQInteger frames = _maxFrames, slots = _maxStack, nesting = t_maxNesting;
  _maxFrames = frames + kHandlerFrames;
  _maxStack = slots + kHandlerStack;
  t_maxNesting = nesting + kHandlerNesting;
  try {
    callValues(_errorhandler, args, 2, res);
  } catch (...) {
  }
  _maxFrames = frames;
  _maxStack = slots;
  t_maxNesting = nesting;
  _lasterror = saved;
  _errorNotified = notified;
}
