// Object lifetime: allocation through the hooks, the unrolled release cascade,
// weak references and the collectable chain.
#include "sqobject.h"

#include "sqclass.h"
#include "sqfuncproto.h"
#include "sqtable.h"
#include "sqvm.h"

// The hook reports failure with null; throwing here means that no constructor runs on a null
// block.
void* SQRefCounted::operator new(size_t size) {
  void* p = sq_vm_malloc(size);
  if (!p) throw SQOutOfMemory();
  return p;
}

// The extra bytes follow the object in the same block, where a trailing one-element array such as
// SQUserData::_data can run on into them. The limit is tested before the sum, so the addition
// cannot wrap on a 64-bit build.
void* SQRefCounted::operator new(size_t size, size_t extra) {
  if (extra > (size_t(1) << 31)) throw SQOutOfMemory();
  void* p = sq_vm_malloc(size + extra);
  if (!p) throw SQOutOfMemory();
  return p;
}

void SQRefCounted::operator delete(void* p) { sq_vm_free(p, 0); }
// Pairs with the two-argument new and runs when a constructor throws there. sq_vm_free ignores its
// size argument, so 0 will do.
void SQRefCounted::operator delete(void* p, size_t) { sq_vm_free(p, 0); }

// A weak reference can outlive its target, so it is turned into null here instead of being left
// with a dangling pointer.
SQRefCounted::~SQRefCounted() {
  if (_weakref) {
    _weakref->_obj._type = OT_NULL;
    _weakref->_obj._unVal.raw = 0;
  }
}

// An object has at most one SQWeakRef at a time, so weak references to the same target compare
// equal by pointer. The link is uncounted both ways, and a new one starts with a count of zero:
// the caller must take a reference to keep it.
SQWeakRef* SQRefCounted::getWeakRef(SQObjectType type) {
  if (!_weakref) {
    _weakref = new SQWeakRef();
    _weakref->_obj._type = type;
    _weakref->_obj._unVal.pRefCounted = this;
  }
  return _weakref;
}

namespace {
// Objects whose count reached zero while another release was running. Thread
// local: independent VMs on different threads never share it. Given back after
// each cascade, so that no block outlives the VMs.
thread_local SqVec<SQRefCounted*>* t_pending = nullptr;
thread_local bool t_releasing = false;
}  // namespace

// Deleting an object releases what it holds, which enters here again; those calls only queue. With
// A holding B holding C, deleting A queues B, and the loop deletes B, which queues C, so the depth
// doesn't grow with the chain.
void sq_release_object(SQRefCounted* obj) {
  if (t_releasing) {
    // runs inside destructors: without memory for the queue, free at once
    if (!t_pending) {
      void* mem = sq_vm_malloc(sizeof(SqVec<SQRefCounted*>));
      if (!mem) {
        delete obj;
        return;
      }
      t_pending = new (mem) SqVec<SQRefCounted*>();
    }
    // Growing the queue can throw SQOutOfMemory, which must not leave a destructor, so the object
    // is deleted recursively instead.
    try {
      t_pending->push_back(obj);
    } catch (...) {
      delete obj;
    }
    return;
  }
  t_releasing = true;
  delete obj;
  while (t_pending && !t_pending->empty()) {
    // Popped before the delete, since that delete may push to the same vector and move its
    // storage.
    SQRefCounted* next = t_pending->back();
    t_pending->pop_back();
    delete next;
  }
  if (t_pending) {
    t_pending->~SqVec<SQRefCounted*>();
    sq_vm_free(t_pending, sizeof(SqVec<SQRefCounted*>));
    t_pending = nullptr;
  }
  t_releasing = false;
}

// Links the new object in at the head of the chain. Without a shared state it stays out of the
// chain, and the destructor makes the same test.
SQCollectable::SQCollectable(SQSharedState* ss) : _sharedstate(ss) {
  if (!ss) return;
  _next = ss->_gc_chain;
  if (_next) _next->_prev = this;
  ss->_gc_chain = this;
}

SQCollectable::~SQCollectable() {
  if (!_sharedstate) return;
  if (_prev) _prev->_next = _next;
  else _sharedstate->_gc_chain = _next;
  if (_next) _next->_prev = _prev;
}

// The payload is cleared first so that all its bits are defined even where a pointer is narrower
// than raw. The conversion to SQRefCounted* needs the complete types, hence the definitions here
// and not in the header.
#define SQ_PTR_CTOR(T, OT)             \
  SQObjectPtr::SQObjectPtr(T* p) {     \
    _type = OT;                        \
    _unVal.raw = 0;                    \
    _unVal.pRefCounted = p;            \
    sq_addref(*this);                  \
  }
SQ_PTR_CTOR(SQTable, OT_TABLE)
SQ_PTR_CTOR(SQArray, OT_ARRAY)
SQ_PTR_CTOR(SQString, OT_STRING)
SQ_PTR_CTOR(SQClosure, OT_CLOSURE)
SQ_PTR_CTOR(SQNativeClosure, OT_NATIVECLOSURE)
SQ_PTR_CTOR(SQGenerator, OT_GENERATOR)
SQ_PTR_CTOR(SQClass, OT_CLASS)
SQ_PTR_CTOR(SQInstance, OT_INSTANCE)
SQ_PTR_CTOR(SQWeakRef, OT_WEAKREF)
SQ_PTR_CTOR(SQUserData, OT_USERDATA)
SQ_PTR_CTOR(SQFunctionProto, OT_FUNCPROTO)
SQ_PTR_CTOR(SQOuter, OT_OUTER)
SQ_PTR_CTOR(SQVM, OT_THREAD)
#undef SQ_PTR_CTOR

const SQChar* sq_typename(SQObjectType t) {
  switch (_RAW_TYPE(t)) {
    case _RT_NULL: return "null";
    case _RT_INTEGER: return "integer";
    case _RT_FLOAT: return "float";
    case _RT_BOOL: return "bool";
    case _RT_STRING: return "string";
    case _RT_TABLE: return "table";
    case _RT_ARRAY: return "array";
    case _RT_GENERATOR: return "generator";
    case _RT_CLOSURE:
    case _RT_NATIVECLOSURE: return "function";
    case _RT_USERDATA:
    case _RT_USERPOINTER: return "userdata";
    case _RT_THREAD: return "thread";
    case _RT_FUNCPROTO: return "function";
    case _RT_CLASS: return "class";
    case _RT_INSTANCE: return "instance";
    case _RT_WEAKREF: return "weakref";
    case _RT_OUTER: return "outer";
  }
  return "unknown";
}

// A weak reference is read as its target, or as null once that has died. An index out of range,
// negative ones included, leaves out unchanged.
bool SQArray::get(SQInteger i, SQObjectPtr& out) const {
  if (i < 0 || i >= SQInteger(_values.size())) return false;
  out = sq_deref_weak(_values[size_t(i)]);
  return true;
}

// Stores the value as given, so a weak reference stays weak in the slot. Never grows the array.
bool SQArray::set(SQInteger i, const SQObject& v) {
  if (i < 0 || i >= SQInteger(_values.size())) return false;
  _values[size_t(i)] = v;
  return true;
}

void SQArray::mark(SQCollector& gc) {
  for (auto& v : _values) gc.mark(v);
}

SQUserData::~SQUserData() {
  // The hook runs while the delegate is still held.
  if (_hook) _hook(_data, _size);
  finalize();
}

void SQUserData::mark(SQCollector& gc) {
  if (_delegate) gc.markObject(_delegate);
}

// _delegate is a raw pointer that owns one count. With a count of 1, the temporary raises it to 2,
// sq_release drops it to 1 and the temporary's end frees the table. Clearing the field first makes
// a second call, as from the destructor, do nothing.
void SQUserData::finalize() {
  SQTable* d = _delegate;
  _delegate = nullptr;
  if (d) sq_release(SQObjectPtr(d));
}

// While the variable is open the result points into the VM stack, so it must not be kept across
// anything that can grow that stack.
SQObjectPtr& SQOuter::ref() { return _vm ? _vm->_stack[size_t(_idx)] : _value; }

SQInteger SQFunctionProto::lineAt(SQInteger op) const {
  SQInteger line = _lineinfos.empty() ? -1 : _lineinfos[0].line;
  for (auto& li : _lineinfos) {
    if (li.op > op) break;
    line = li.line;
  }
  return line;
}

// Copies references, not the captured variables, so the clone and the original see each other's
// changes to them. The result has a count of zero until the caller takes it.
SQClosure* SQClosure::clone() const {
  SQClosure* c = new SQClosure(_sharedstate, proto());
  c->_env = _env;
  c->_base = _base;
  c->_outervalues = _outervalues;
  c->_defaultparams = _defaultparams;
  return c;
}

// _function is left out because SQFunctionProto is not an SQCollectable and so is not in the
// chain.
void SQClosure::mark(SQCollector& gc) {
  gc.mark(_env);
  gc.mark(_base);
  for (auto& o : _outervalues) gc.mark(o);
  for (auto& o : _defaultparams) gc.mark(o);
}

void SQClosure::finalize() {
  _env.Null();
  _base.Null();
  _outervalues.clear();
  _defaultparams.clear();
}

size_t sq_int_text(SQInteger v, char* buf) {
  char digits[12];
  size_t n = 0;
  // Negating as unsigned gives the right magnitude for INT32_MIN too, 2147483648, where -v would
  // overflow.
  uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  // Digits come out last first, -120 giving 0, 2, 1, and are reversed below. The do loop makes 0
  // print one digit. buf needs 12 characters: sign, ten digits and the terminator.
  do {
    digits[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  size_t len = 0;
  if (v < 0) buf[len++] = '-';
  while (n) buf[len++] = digits[--n];
  buf[len] = 0;
  return len;
}

SQNativeClosure* SQNativeClosure::clone() const {
  SQNativeClosure* c = new SQNativeClosure(_sharedstate, _function);
  c->_outervalues = _outervalues;
  c->_typecheck = _typecheck;
  c->_nparamscheck = _nparamscheck;
  // Goes together with _nparamscheck, which decides when the leaf may be taken.
  c->_leaf = _leaf;
  c->_name = _name;
  c->_env = _env;
  return c;
}

void SQNativeClosure::mark(SQCollector& gc) {
  gc.mark(_env);
  gc.mark(_name);
  for (auto& o : _outervalues) gc.mark(o);
}

void SQNativeClosure::finalize() {
  _env.Null();
  _outervalues.clear();
}

void SQGenerator::mark(SQCollector& gc) {
  gc.mark(_func);
  for (auto& o : _stack) gc.mark(o);
}

void SQGenerator::finalize() {
  _stack.clear();
  _func.Null();
  // With the registers and the function gone, no frame is left to resume.
  _state = eDead;
}
