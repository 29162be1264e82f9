/*
 * Implements script classes and their instances on top of one lookup table per class, which maps a
 * member name to a tagged index into either the field defaults or the methods. A subclass starts
 * as a copy of its base's table and lists, so lookups never walk the base chain. Creating an
 * instance locks the class, because the instance is one memory block sized for the fields known at
 * that moment. Both types can be finalized before they are destroyed, so their methods test for a
 * null member table or class first.
 */
#include "sqclass.h"

#include "sqtable.h"

#include "sqfuncproto.h"
#include "sqtable.h"

SQClass::SQClass(SQSharedState* ss, SQClass* base) : SQCollectable(ss), _base(base) {
  _members = new SQTable(ss);
  _members->_uiRef++;
  if (!base) return;
  base->_uiRef++;
  // The subclass copies the base's fields now, so a field added to the base later would be missing
  // from it; locking rules that out.
  _base->_locked = true;
  _defaultvalues = base->_defaultvalues;
  _methods = base->_methods;
  for (SQInteger i = 0; i < MT_LAST; i++) _metamethods[i] = base->_metamethods[i];
  _typetag = nullptr;
  _hook = base->_hook;
  _udsize = base->_udsize;
  _constructoridx = base->_constructoridx;
  SQObjectPtr k, v;
  // The copied indexes stay valid because both member lists were copied whole and in the same
  // order.
  for (SQInteger pos = 0; (pos = base->_members->next(pos, k, v)) >= 0; pos++) _members->newSlot(k, v);
}

SQClass::~SQClass() { finalize(); }

void SQClass::finalize() {
  // The pointers are detached before anything is released, so a release that leads back here, or
  // the destructor's later call, finds nothing left to do.
  SQTable* m = _members;
  SQClass* b = _base;
  _members = nullptr;
  _base = nullptr;
  _defaultvalues.clear();
  _methods.clear();
  for (auto& mm : _metamethods) mm.Null();
  _attributes.Null();
  if (m) sq_release(SQObjectPtr(m));
  if (b) sq_release(SQObjectPtr(b));
}

void SQClass::mark(SQCollector& gc) {
  if (_members) gc.markObject(_members);
  if (_base) gc.markObject(_base);
  for (auto& m : _defaultvalues) {
    gc.mark(m.val);
    gc.mark(m.attrs);
  }
  for (auto& m : _methods) {
    gc.mark(m.val);
    gc.mark(m.attrs);
  }
  for (auto& mm : _metamethods) gc.mark(mm);
  gc.mark(_attributes);
}

// A closure stored as a method remembers its class so that `base` resolves.
static SQObjectPtr bind_to_class(SQClass* c, const SQObject& val) {
  // The closure is cloned so that one function stored in two classes gets a separate _base in
  // each. One that is already bound is stored as it is.
  if (val._type != OT_CLOSURE || _closure(val)->_base._type != OT_NULL) return SQObjectPtr(val);
  SQClosure* cl = _closure(val)->clone();
  SQObjectPtr r(cl);
  cl->_base = SQObjectPtr(c);
  return r;
}

bool SQClass::newSlot(const SQObject& key, const SQObject& val, bool isStatic) {
  if (!_members) return false;
  SQObjectPtr idx;
  bool belongs = _members->get(key, idx);
  bool method = isStatic || val._type == OT_CLOSURE || val._type == OT_NATIVECLOSURE;
  if (_locked && !method) return false;  // an instantiated class takes only methods
  // A name that is already a field stays one, even when the new value is a function: just its
  // default changes.
  if (belongs && (_integer(idx) & SQ_MEMBER_FIELD)) {
    _defaultvalues[size_t(SQ_MEMBER_INDEX(_integer(idx)))].val = val;
    return true;
  }
  if (!method && !belongs) {
    _members->newSlot(key, SQObjectPtr(SQInteger(_defaultvalues.size()) | SQ_MEMBER_FIELD));
    _defaultvalues.push_back({SQObjectPtr(val), SQObjectPtr()});
    return true;
  }
  SQObjectPtr bound = (val._type == OT_CLOSURE && !isStatic) ? bind_to_class(this, val) : SQObjectPtr(val);
  SQInteger mm = _sharedstate->metaMethodIndex(key);
  if (mm >= 0 && (bound._type == OT_CLOSURE || bound._type == OT_NATIVECLOSURE)) _metamethods[mm] = bound;
  // An inherited method already has an index, so an override replaces it in this class's own copy
  // of _methods and _constructoridx stays right.
  if (belongs) {
    _methods[size_t(SQ_MEMBER_INDEX(_integer(idx)))].val = bound;
  } else {
    if (key._type == OT_STRING && _string(key) == _string(_sharedstate->_constructoridx))
      _constructoridx = SQInteger(_methods.size());
    _members->newSlot(key, SQObjectPtr(SQInteger(_methods.size()) | SQ_MEMBER_METHOD));
    _methods.push_back({bound, SQObjectPtr()});
  }
  return true;
}

bool SQClass::get(const SQObject& key, SQObjectPtr& out) const {
  SQObjectPtr idx;
  if (!_members || !_members->get(key, idx)) return false;
  const auto& list = (_integer(idx) & SQ_MEMBER_FIELD) ? _defaultvalues : _methods;
  out = sq_deref_weak(list[size_t(SQ_MEMBER_INDEX(_integer(idx)))].val);
  return true;
}

bool SQClass::setAttributes(const SQObject& key, const SQObject& attrs) {
  SQObjectPtr idx;
  if (!_members || !_members->get(key, idx)) return false;
  auto& list = (_integer(idx) & SQ_MEMBER_FIELD) ? _defaultvalues : _methods;
  list[size_t(SQ_MEMBER_INDEX(_integer(idx)))].attrs = attrs;
  return true;
}

bool SQClass::getAttributes(const SQObject& key, SQObjectPtr& out) const {
  SQObjectPtr idx;
  if (!_members || !_members->get(key, idx)) return false;
  const auto& list = (_integer(idx) & SQ_MEMBER_FIELD) ? _defaultvalues : _methods;
  out = list[size_t(SQ_MEMBER_INDEX(_integer(idx)))].attrs;
  return true;
}

SQInteger SQClass::next(SQInteger pos, SQObjectPtr& key, SQObjectPtr& val) const {
  if (!_members) return -1;
  SQObjectPtr idx;
  SQInteger r = _members->next(pos, key, idx);
  if (r < 0) return r;
  const auto& list = (_integer(idx) & SQ_MEMBER_FIELD) ? _defaultvalues : _methods;
  val = sq_deref_weak(list[size_t(SQ_MEMBER_INDEX(_integer(idx)))].val);
  return r;
}

// Rounds the header up to a multiple of 16, so a size of 72 would become 80 and the values after
// it start aligned.
static size_t instance_header() { return (sizeof(SQInstance) + 15) & ~size_t(15); }

SQInstance* sq_alloc_instance(SQSharedState* ss, SQClass* c) {
  size_t nvalues = c->_defaultvalues.size();
  // The plain `new` size already covers SQInstance, so `extra` is just the padding, the field
  // values and the user bytes.
  size_t extra = instance_header() - sizeof(SQInstance) + nvalues * sizeof(SQObjectPtr) + size_t(c->_udsize);
  SQInstance* inst = new (extra) SQInstance(ss, c);
  return inst;
}

SQInstance* SQClass::createInstance() {
  _locked = true;
  return sq_alloc_instance(_sharedstate, this);
}

SQInstance::SQInstance(SQSharedState* ss, SQClass* c) : SQCollectable(ss) {
  _class = c;
  c->_uiRef++;
  _nvalues = SQInteger(c->_defaultvalues.size());
  _memsize = SQInteger(instance_header() + size_t(_nvalues) * sizeof(SQObjectPtr) + size_t(c->_udsize));
  _values = reinterpret_cast<SQObjectPtr*>(reinterpret_cast<unsigned char*>(this) + instance_header());
  // The memory behind the header is raw, so each value is built in place, and finalize has to
  // destroy it by hand.
  for (SQInteger i = 0; i < _nvalues; i++) new (&_values[i]) SQObjectPtr(c->_defaultvalues[size_t(i)].val);
  if (c->_udsize) _userpointer = _values + _nvalues;
  _hook = c->_hook;  // a class's release hook is its instances' default
}

SQInstance::~SQInstance() {
  if (_hook) {
    // The hook is cleared before it is called, so it runs once even though finalize makes the same
    // test.
    SQRELEASEHOOK hook = _hook;
    _hook = nullptr;
    hook(_userpointer, _memsize);
  }
  finalize();
}

void SQInstance::finalize() {
  if (_hook) {
    SQRELEASEHOOK hook = _hook;
    _hook = nullptr;
    hook(_userpointer, _memsize);
  }
  for (SQInteger i = 0; i < _nvalues; i++) _values[i].~SQObjectPtr();
  // Zero here keeps a second finalize from destroying the values again, and mark from visiting
  // them.
  _nvalues = 0;
  SQClass* c = _class;
  _class = nullptr;
  if (c) sq_release(SQObjectPtr(c));
}

void SQInstance::mark(SQCollector& gc) {
  if (_class) gc.markObject(_class);
  for (SQInteger i = 0; i < _nvalues; i++) gc.mark(_values[i]);
}

const SQObject* SQInstance::slot(const SQObject& key) const {
  if (!_class) return nullptr;
  return member(_class->_members->find(key));
}


bool SQInstance::set(const SQObject& key, const SQObject& val) {
  if (!_class) return false;
  SQTable::Node* n = _class->_members->find(key);
  // Methods and static members are shared through the class, so they cannot be set through an
  // instance.
  if (!n || !(_integer(n->val) & SQ_MEMBER_FIELD)) return false;
  _values[SQ_MEMBER_INDEX(_integer(n->val))] = val;
  return true;
}

bool SQInstance::instanceOf(const SQClass* c) const {
  for (const SQClass* k = _class; k; k = k->_base)
    if (k == c) return true;
  return false;
}

SQInstance* SQInstance::clone() const {
  // The new instance starts from the class defaults, which the loop then overwrites. User data
  // bytes are not copied.
  SQInstance* n = _class->createInstance();
  for (SQInteger i = 0; i < _nvalues && i < n->_nvalues; i++) n->_values[i] = _values[i];
  return n;
}
