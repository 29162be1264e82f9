// The C API over values: containers and their slots, iteration, closures,
// user data, classes and instances, weak references and delegates.
#include <algorithm>

#include "sqapi.h"
#include "sqlib.h"

namespace {

SQRESULT type_error(HSQUIRRELVM v, const SQObject& o, const char* expected) { return sq_type_error(v, o, expected); }

// Yields a class itself or the class behind an instance. The result is null for other types and
// for an instance whose _class is null, so callers test it before use.
SQClass* class_of(const SQObject& o) {
  if (o._type == OT_CLASS) return _class(o);
  if (o._type == OT_INSTANCE) return _instance(o)->_class;
  return nullptr;
}

// Walks the delegate chain upward from the proposed delegate and reports whether it reaches the
// table being changed. If A already delegates to B, giving B the delegate A walks A, then B, and
// finds the loop. A table set as its own delegate matches on the first step, and a null d returns
// false, so clearing a delegate passes.
bool delegate_cycle(SQTable* start, SQTable* d) {
  for (SQTable* t = d; t; t = t->_delegate)
    if (t == start) return true;
  return false;
}

// Shared lookup for the array calls. It writes out only on success, and the raw pointer holds no
// reference of its own: the array lives on through whatever else refers to it, such as its stack
// slot.
SQRESULT array_at(HSQUIRRELVM v, SQInteger idx, SQArray*& out) {
  SQObjectPtr& a = stk(v, idx);
  if (a._type != OT_ARRAY) return type_error(v, a, "array");
  out = _array(a);
  return SQ_OK;
}

// Stores a class member with its attributes; the API's member calls.
SQRESULT new_member(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  // The index is resolved while key, value and attributes are still on the stack, so a negative
  // idx must count them. Copies are taken because the slots are popped before the values are used.
  SQObjectPtr self = stk(v, idx), key = stk(v, -3), val = stk(v, -2), attrs = stk(v, -1);
  if (self._type != OT_CLASS) return type_error(v, self, "class");
  // From here on the three operands are consumed whether or not the store succeeds, whereas the
  // type error above leaves them on the stack.
  v->pop(3);
  return sq_api_guard(v, [&] {
    v->newSlot(self, key, val, bstatic != 0);
    // Attributes belong to a member, so the slot is created first. Null attributes skip this step.
    if (attrs._type != OT_NULL) _class(self)->setAttributes(key, attrs);
  });
}

}  // namespace

// ---- containers

void sq_newtable(HSQUIRRELVM v) { v->push(SQObjectPtr(sq_newtable_object(v->_ss))); }
void sq_newtableex(HSQUIRRELVM v, SQInteger n) { v->push(SQObjectPtr(sq_newtable_object(v->_ss, n))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size) { v->push(SQObjectPtr(new SQArray(v->_ss, size))); }

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  SQArray* a = nullptr;
  if (SQ_FAILED(array_at(v, idx, a))) return SQ_ERROR;
  // The value is copied out before the pop because stk returns a reference to the slot itself. A
  // target that isn't an array returns earlier, with the value still on the stack.
  SQObjectPtr val = stk(v, -1);
  v->pop();
  return sq_api_guard(v, [&] { a->_values.push_back(val); });
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  SQArray* a = nullptr;
  if (SQ_FAILED(array_at(v, idx, a))) return SQ_ERROR;
  if (a->_values.empty()) return v->errorReturn("empty array");
  // The element is moved into a local before pop_back destroys its place in the vector, so it can
  // still be pushed afterwards.
  SQObjectPtr last = std::move(a->_values.back());
  a->_values.pop_back();
  if (pushval) v->push(last);
  return SQ_OK;
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
  SQArray* a = nullptr;
  if (SQ_FAILED(array_at(v, idx, a))) return SQ_ERROR;
  // This must come before the cast to size_t, where -1 would turn into a huge positive size.
  if (newsize < 0) return v->errorReturn("negative size");
  return sq_api_guard(v, [&] { a->_values.resize(size_t(newsize)); });
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
  SQArray* a = nullptr;
  if (SQ_FAILED(array_at(v, idx, a))) return SQ_ERROR;
  std::reverse(a->_values.begin(), a->_values.end());
  return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
  SQArray* a = nullptr;
  if (SQ_FAILED(array_at(v, idx, a))) return SQ_ERROR;
  // The upper bound is exclusive here but inclusive in sq_arrayinsert. With three elements,
  // removal accepts 0 to 2, while insertion accepts 0 to 3, 3 meaning an append.
  if (itemidx < 0 || itemidx >= a->size()) return v->errorReturn("index out of range");
  a->_values.erase(a->_values.begin() + itemidx);
  return SQ_OK;
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
  SQArray* a = nullptr;
  if (SQ_FAILED(array_at(v, idx, a))) return SQ_ERROR;
  if (destpos < 0 || destpos > a->size()) return v->errorReturn("index out of range");
  // The value is popped only once the array and the position have been accepted, so those two
  // failures leave it on the stack.
  SQObjectPtr val = stk(v, -1);
  v->pop();
  return sq_api_guard(v, [&] { a->_values.insert(a->_values.begin() + destpos, val); });
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type == OT_TABLE) _table(o)->clear();
  else if (o._type == OT_ARRAY) _array(o)->_values.clear();
  else return v->errorReturn("clear only works on table and array");
  return SQ_OK;
}

// For a class or an instance the answer is the class's user data size, not a count of members. An
// unsupported type returns the error result through the same integer, so callers must check for
// failure before using it as a size.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stk(v, idx);
  switch (o._type) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->countUsed();
    case OT_ARRAY: return _array(o)->size();
    case OT_USERDATA: return _userdata(o)->_size;
    case OT_CLASS: return _class(o)->_udsize;
    case OT_INSTANCE: return _instance(o)->_class ? _instance(o)->_class->_udsize : 0;
    default: return type_error(v, o, "string, table, array, userdata, class or instance");
  }
}

// The source stays where it is on the stack, and the copy is pushed on top only when cloning
// succeeded.
SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx), out;
  SQRESULT r = sq_api_guard(v, [&] { v->clone(self, out); });
  if (SQ_SUCCEEDED(r)) v->push(out);
  return r;
}

// ---- slots

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -2), val = stk(v, -1);
  // Key and value are popped before the type check, so they are gone even when the target is
  // refused. The member calls differ: new_member checks the type first.
  v->pop(2);
  if (self._type != OT_TABLE && self._type != OT_CLASS) return type_error(v, self, "table or class");
  return sq_api_guard(v, [&] { v->newSlot(self, key, val, bstatic != 0); });
}

SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return new_member(v, idx, bstatic); }
SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return new_member(v, idx, bstatic); }

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -2), val = stk(v, -1);
  v->pop(2);
  // setThrow reports failure by throwing, and the guard turns that into SQ_ERROR. Key and value
  // are already off the stack by then.
  return sq_api_guard(v, [&] { v->setThrow(self, key, val); });
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -1), out;
  v->pop();
  bool found = false;
  // Two outcomes are kept apart: an exception during the lookup returns the guard's error, while a
  // lookup that merely finds nothing leaves found false and is answered below.
  SQRESULT r = sq_api_guard(v, [&] { found = v->get(self, key, out, false, false); });
  if (SQ_FAILED(r)) return r;
  // A missing key is an ordinary answer, not thrown: callers probe for optional
  // slots every step. The API's own text, unlike the script's indexing error.
  if (!found) return v->missingIndexReturn();
  v->push(out);
  return SQ_OK;
}

// Reads straight from the object's own storage instead of going through the VM's get. The key is
// consumed in all cases, including a missing key and a wrong type.
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -1), out;
  v->pop();
  bool found = false;
  switch (self._type) {
    case OT_TABLE: found = _table(self)->get(key, out); break;
    // A key that isn't numeric counts as not found instead of being converted. The check has to
    // come first, since sq_tointeger runs only when it passes.
    case OT_ARRAY: found = sq_isnumeric(key) && _array(self)->get(sq_tointeger(key), out); break;
    case OT_CLASS: found = _class(self)->get(key, out); break;
    case OT_INSTANCE: found = _instance(self)->get(key, out); break;
    default: return type_error(v, self, "table, array, class or instance");
  }
  if (!found) return v->missingIndexReturn();
  // A stored weak reference is resolved before it is pushed, as sq_next does for array elements
  // and sq_getbyhandle does for members.
  v->push(sq_deref_weak(out));
  return SQ_OK;
}

SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -2), val = stk(v, -1);
  v->pop(2);
  // Null is refused for all target types, before the switch, so no branch needs its own check.
  if (key._type == OT_NULL) return v->errorReturn("null key");
  switch (self._type) {
    case OT_TABLE: return sq_api_guard(v, [&] { _table(self)->newSlot(key, val); });
    // Unlike the other branches, a class store still goes through the VM's newSlot, as a
    // non-static member.
    case OT_CLASS: return sq_api_guard(v, [&] { v->newSlot(self, key, val, false); });
    case OT_ARRAY:
      // A key that isn't numeric and an index that the array refuses end in the same range error.
      if (sq_isnumeric(key) && _array(self)->set(sq_tointeger(key), val)) return SQ_OK;
      return v->errorReturn("index out of range");
    case OT_INSTANCE:
      if (_instance(self)->set(key, val)) return SQ_OK;
      return v->missingIndexReturn();
    default: return type_error(v, self, "table, array, class or instance");
  }
}

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -1), out;
  v->pop();
  if (self._type != OT_TABLE) return type_error(v, self, "table");
  if (key._type == OT_NULL) return v->errorReturn("null is not a valid key");
  // Deletion goes through the VM, which may throw, hence the guard. sq_rawdeleteslot works on the
  // table directly instead.
  SQRESULT r = sq_api_guard(v, [&] { v->deleteSlot(self, key, out); });
  if (SQ_SUCCEEDED(r) && pushval) v->push(out);
  return r;
}

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -1), out;
  v->pop();
  if (self._type != OT_TABLE) return type_error(v, self, "table");
  if (key._type == OT_NULL) return v->errorReturn("null is not a valid key");
  // The value is read before the removal, or there would be nothing left to push. The lookup's
  // result is ignored, so deleting a missing key still returns SQ_OK.
  _table(self)->get(key, out);
  _table(self)->remove(key);
  if (pushval) v->push(out);
  return SQ_OK;
}

// The iterator on the stack top is null to start, then the next position.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx);
  // This is a reference to the iterator's slot, not a copy, and is good only while the iterator is
  // on top. Callers must therefore pop the key and value of the previous step before calling
  // again.
  SQObjectPtr& it = stk(v, -1);
  // An iterator that isn't an integer, null included, starts at position 0.
  SQInteger pos = it._type == OT_INTEGER ? _integer(it) : 0;
  SQObjectPtr key, val;
  SQInteger found = -1;
  switch (self._type) {
    case OT_TABLE: found = _table(self)->next(pos, key, val); break;
    case OT_CLASS: found = _class(self)->next(pos, key, val); break;
    case OT_INSTANCE:
      // An instance has no member table of its own to walk, so keys and order come from its class.
      // The value found there is then replaced by the instance's own.
      found = _instance(self)->_class ? _instance(self)->_class->next(pos, key, val) : -1;
      if (found >= 0) _instance(self)->get(key, val);
      break;
    case OT_ARRAY:
      if (pos < _array(self)->size()) {
        found = pos;
        key = pos;
        val = sq_deref_weak(_array(self)->_values[size_t(pos)]);
      }
      break;
    case OT_STRING:
      if (pos < _string(self)->_len) {
        found = pos;
        key = pos;
        // A string yields the character at each position as an integer, not as a one-character
        // string.
        val = SQInteger(_stringval(self)[pos]);
      }
      break;
    default: return type_error(v, self, "table, array, class, instance or string");
  }
  // The end of the iteration is also SQ_ERROR, with no message set here and nothing pushed. For a
  // two-element array the iterator goes null, 1, 2, and the call that starts at 2 ends here.
  if (found < 0) return SQ_ERROR;
  // The next position must be stored before the pushes, because afterwards -1 would name the value
  // instead of the iterator.
  stk(v, -1) = SQInteger(found + 1);
  v->push(key);
  v->push(val);
  return SQ_OK;
}

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx), d = stk(v, -1);
  if (d._type != OT_TABLE && d._type != OT_NULL) return type_error(v, d, "table or null");
  SQTable* dt = d._type == OT_TABLE ? _table(d) : nullptr;
  if (self._type == OT_TABLE) {
    // Only tables need this check: the chain is made of tables, so a userdata can't be part of
    // one. Without it, a walk along the delegates might never end.
    if (delegate_cycle(_table(self), dt)) return v->errorReturn("delegate cycle");
    _table(self)->setDelegate(dt);
  } else if (self._type == OT_USERDATA) {
    // The userdata holds its delegate as a raw pointer, so the count is kept by hand. The new
    // delegate is counted before the old one is released, so that setting the same table again
    // can't drop its last reference in between.
    if (dt) dt->_uiRef++;
    SQTable* old = _userdata(self)->_delegate;
    _userdata(self)->_delegate = dt;
    if (old) sq_release(SQObjectPtr(old));
  } else {
    return type_error(v, self, "table or userdata");
  }
  // The delegate is popped on success only; the error returns above leave it on the stack.
  v->pop();
  return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& self = stk(v, idx);
  SQTable* d;
  if (self._type == OT_TABLE) d = _table(self)->_delegate;
  else if (self._type == OT_USERDATA) d = _userdata(self)->_delegate;
  else return type_error(v, self, "table or userdata");
  v->push(d ? SQObjectPtr(d) : SQObjectPtr());
  return SQ_OK;
}

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
  SQSharedState* ss = v->_ss;
  switch (t) {
    case OT_TABLE: v->push(ss->_table_default_delegate); break;
    case OT_ARRAY: v->push(ss->_array_default_delegate); break;
    case OT_STRING: v->push(ss->_string_default_delegate); break;
    case OT_INTEGER:
    case OT_FLOAT: v->push(ss->_number_default_delegate); break;
    case OT_GENERATOR: v->push(ss->_generator_default_delegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: v->push(ss->_closure_default_delegate); break;
    case OT_THREAD: v->push(ss->_thread_default_delegate); break;
    case OT_CLASS: v->push(ss->_class_default_delegate); break;
    case OT_INSTANCE: v->push(ss->_instance_default_delegate); break;
    case OT_WEAKREF: v->push(ss->_weakref_default_delegate); break;
    default: return v->errorReturn("the type doesn't have a default delegate");
  }
  return SQ_OK;
}

// ---- cache hints

void sq_prefetchobject(const HSQOBJECT* o) {
  // Types that aren't reference counted carry their value inside the object, so there is no
  // pointer to fetch.
  if (!ISREFCOUNTED(o->_type)) return;
  const char* p = reinterpret_cast<const char*>(o->_unVal.pRefCounted);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);  // a table's delegate and slots lie past its first line
}

// Finding the node reads the table itself, so the hint pays off best when the table is already in
// cache, for example after an earlier sq_prefetchobject. Other types and a null node do nothing.
void sq_prefetchslot(const HSQOBJECT* o, const HSQOBJECT* key) {
  if (o->_type != OT_TABLE) return;
  if (const SQTable::Node* n = _table(*o)->firstSlot(*key)) __builtin_prefetch(n);
}

// ---- weak references

void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stk(v, idx);
  // A plain value has no object to refer to, so it is pushed unchanged: a weak reference to the
  // integer 5 is just 5. Passing that result to sq_getweakrefval is then a type error.
  if (!ISREFCOUNTED(o._type)) {
    v->push(o);
    return;
  }
  v->push(SQObjectPtr(_refcounted(o)->getWeakRef(o._type)));
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_WEAKREF) return type_error(v, o, "weakref");
  v->push(SQObjectPtr(_weakref(o)->_obj));
  return SQ_OK;
}

// ---- closures

void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQInteger nfreevars) {
  SQNativeClosure* nc = new SQNativeClosure(v->_ss, func);
  // Takes ownership of the new closure at once, so it is held while the free variables are copied
  // and popped.
  SQObjectPtr ref(nc);
  // Reads the free variables from the deepest up, so they keep the order in which they were
  // pushed. With two of them the indices are -2 and then -1, and the first pushed becomes free
  // variable 0.
  for (SQInteger i = 0; i < nfreevars; i++) nc->_outervalues.push_back(stk(v, i - nfreevars));
  v->pop(nfreevars);
  v->push(ref);
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  SQObjectPtr& o = stk(v, -1);
  if (o._type != OT_NATIVECLOSURE) return v->errorReturn("native closure expected");
  SQNativeClosure* nc = _nativeclosure(o);
  nc->_nparamscheck = nparamscheck;
  // The old mask is dropped first, so a null typemask leaves the closure with no type checks.
  nc->_typecheck.clear();
  if (typemask && !sq_compile_typemask(nc->_typecheck, typemask)) {
    // Discards whatever the failed compile may have left in the mask.
    nc->_typecheck.clear();
    return v->errorReturn("invalid typemask");
  }
  // The count is taken from the compiled mask, so a mask with three entries sets it to 3. This has
  // to follow the compile, when the size is known.
  if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = SQInteger(nc->_typecheck.size());
  return SQ_OK;
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_NATIVECLOSURE) return v->errorReturn("the object is not a nativeclosure");
  _nativeclosure(o)->_name = SQObjectPtr(v->_ss->newString(name));
  return SQ_OK;
}

SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type == OT_CLOSURE) v->push(_closure(o)->proto()->_name);
  else if (o._type == OT_NATIVECLOSURE) v->push(_nativeclosure(o)->_name);
  else return type_error(v, o, "closure");
  return SQ_OK;
}

// For a native closure the parameter figure is the check value set by sq_setparamscheck, not a
// real parameter list. Both outputs are left untouched on a type error.
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQInteger* nparams, SQInteger* nfreevars) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type == OT_CLOSURE) {
    *nparams = SQInteger(_closure(o)->proto()->_parameters.size());
    *nfreevars = SQInteger(_closure(o)->_outervalues.size());
  } else if (o._type == OT_NATIVECLOSURE) {
    *nparams = _nativeclosure(o)->_nparamscheck;
    *nfreevars = SQInteger(_nativeclosure(o)->_outervalues.size());
  } else {
    return type_error(v, o, "closure");
  }
  return SQ_OK;
}

SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stk(v, idx), env = stk(v, -1);
  if (o._type != OT_CLOSURE && o._type != OT_NATIVECLOSURE) return type_error(v, o, "closure");
  if (env._type != OT_TABLE && env._type != OT_CLASS && env._type != OT_INSTANCE)
    return v->errorReturn("invalid environment");
  // The environment is held weakly, so the bound closure doesn't keep it alive; something else
  // must. The binding goes on a clone, which leaves the original closure's environment as it was.
  SQObjectPtr weak(_refcounted(env)->getWeakRef(env._type)), copy;
  if (o._type == OT_CLOSURE) {
    copy = SQObjectPtr(_closure(o)->clone());
    _closure(copy)->_env = weak;
  } else {
    copy = SQObjectPtr(_nativeclosure(o)->clone());
    _nativeclosure(copy)->_env = weak;
  }
  // The clone takes the place of the environment on the stack, and the original closure stays at
  // its index.
  v->pop();
  v->push(copy);
  return SQ_OK;
}

SQRESULT sq_getclosureenv(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stk(v, idx);
  if (o._type != OT_CLOSURE && o._type != OT_NATIVECLOSURE) return type_error(v, o, "closure");
  const SQObjectPtr& env = o._type == OT_CLOSURE ? _closure(o)->_env : _nativeclosure(o)->_env;
  // Pushes the object behind the weak reference, or null when no environment was bound.
  v->push(env._type == OT_WEAKREF ? SQObjectPtr(_weakref(env)->_obj) : SQObjectPtr());
  return SQ_OK;
}

// Pushes the value and returns its name. A null return means a wrong type or an index past the
// end, and then nothing has been pushed, so callers must not pop. Native free variables carry no
// names and share one fixed text.
const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type == OT_CLOSURE) {
    SQClosure* c = _closure(o);
    if (nval >= c->_outervalues.size()) return nullptr;
    v->push(_outer(c->_outervalues[nval])->ref());
    return _stringval(c->proto()->_outervalues[nval].name);
  }
  if (o._type == OT_NATIVECLOSURE) {
    SQNativeClosure* nc = _nativeclosure(o);
    if (nval >= nc->_outervalues.size()) return nullptr;
    v->push(nc->_outervalues[nval]);
    return "@NATIVE";
  }
  return nullptr;
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  SQObjectPtr o = stk(v, idx), val = stk(v, -1);
  if (o._type == OT_CLOSURE && nval < _closure(o)->_outervalues.size()) {
    // Script closures reach the variable through an outer object, so the write goes through its
    // ref(). A native closure stores the value directly in its own list, which the branch below
    // overwrites.
    _outer(_closure(o)->_outervalues[nval])->ref() = val;
  } else if (o._type == OT_NATIVECLOSURE && nval < _nativeclosure(o)->_outervalues.size()) {
    _nativeclosure(o)->_outervalues[nval] = val;
  } else if (o._type == OT_CLOSURE || o._type == OT_NATIVECLOSURE) {
    return v->errorReturn("invalid free var index");
  } else {
    return type_error(v, o, "closure");
  }
  v->pop();
  return SQ_OK;
}

// ---- user data

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  // The payload size is passed to the class's own operator new, which makes room for the data
  // along with the object. The returned pointer leads into that object, so it is valid only as
  // long as the userdata lives.
  SQUserData* ud = new (size_t(size)) SQUserData(v->_ss);
  ud->_size = SQInteger(size);
  v->push(SQObjectPtr(ud));
  return ud->_data;
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_USERDATA) return type_error(v, o, "userdata");
  *p = _userdata(o)->_data;
  if (typetag) *typetag = _userdata(o)->_typetag;
  return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type == OT_USERDATA) _userdata(o)->_typetag = typetag;
  else if (o._type == OT_CLASS) _class(o)->_typetag = typetag;
  else return v->errorReturn("invalid object type");
  return SQ_OK;
}

// An instance answers with its class's tag, since tags are stored on userdata and classes. There
// is no VM argument, so a failure carries no message; sq_gettypetag adds one.
SQRESULT sq_getobjtypetag(const HSQOBJECT* o, SQUserPointer* typetag) {
  if (o->_type == OT_USERDATA) *typetag = _userdata(*o)->_typetag;
  else if (SQClass* c = class_of(*o)) *typetag = c->_typetag;
  else return SQ_ERROR;
  return SQ_OK;
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag) {
  if (SQ_FAILED(sq_getobjtypetag(&stk(v, idx), typetag))) return v->errorReturn("invalid object type");
  return SQ_OK;
}

// Types that can't carry a hook are ignored silently. An instance and its class have separate
// hooks, and setting one here doesn't touch the other.
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type == OT_USERDATA) _userdata(o)->_hook = hook;
  else if (o._type == OT_INSTANCE) _instance(o)->_hook = hook;
  else if (o._type == OT_CLASS) _class(o)->_hook = hook;
}

SQRELEASEHOOK sq_getreleasehook(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type == OT_USERDATA) return _userdata(o)->_hook;
  if (o._type == OT_INSTANCE) return _instance(o)->_hook;
  if (o._type == OT_CLASS) return _class(o)->_hook;
  return nullptr;
}

// ---- classes and instances

SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
  SQClass* base = nullptr;
  SQObjectPtr keep;
  if (hasbase) {
    // Keeps the base referenced while the new class is built. It is popped only after success, so
    // a failure leaves it on the stack.
    keep = stk(v, -1);
    if (keep._type != OT_CLASS) return v->errorReturn("invalid base type");
    base = _class(keep);
  }
  SQObjectPtr c;
  SQRESULT r = sq_api_guard(v, [&] { c = SQObjectPtr(new SQClass(v->_ss, base)); });
  if (SQ_FAILED(r)) return r;
  if (hasbase) v->pop();
  v->push(c);
  return SQ_OK;
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& c = stk(v, idx);
  if (c._type != OT_CLASS) return type_error(v, c, "class");
  SQObjectPtr inst;
  SQRESULT r = sq_api_guard(v, [&] { inst = SQObjectPtr(_class(c)->createInstance()); });
  if (SQ_SUCCEEDED(r)) v->push(inst);
  return r;
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stk(v, idx);
  // An instance that no longer has a class gets the same type error as a value that isn't an
  // instance.
  if (o._type != OT_INSTANCE || !_instance(o)->_class) return type_error(v, o, "instance");
  v->push(SQObjectPtr(_instance(o)->_class));
  return SQ_OK;
}

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_CLASS) return type_error(v, o, "class");
  SQClass* b = _class(o)->_base;
  v->push(b ? SQObjectPtr(b) : SQObjectPtr());
  return SQ_OK;
}

// Expects the instance on top and the class just below it. Wrong types answer false instead of
// raising an error, and neither value is popped.
SQBool sq_instanceof(HSQUIRRELVM v) {
  SQObjectPtr& inst = stk(v, -1);
  SQObjectPtr& cls = stk(v, -2);
  if (inst._type != OT_INSTANCE || cls._type != OT_CLASS) return SQFalse;
  return _instance(inst)->instanceOf(_class(cls)) ? SQTrue : SQFalse;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_CLASS) return type_error(v, o, "class");
  // Instances take their size from the class, as sq_getsize shows, so a locked class refuses to
  // change it.
  if (_class(o)->_locked) return v->errorReturn("the class is locked");
  if (udsize < 0) return v->errorReturn("negative size");
  _class(o)->_udsize = udsize;
  return SQ_OK;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_INSTANCE) return v->errorReturn("the object is not a class instance");
  _instance(o)->_userpointer = p;
  return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag,
                          SQBool throwerror) {
  SQObjectPtr& o = stk(v, idx);
  if (o._type != OT_INSTANCE)
    return throwerror ? v->errorReturn("the object is not a class instance") : SQ_ERROR;
  SQInstance* inst = _instance(o);
  // A null tag skips the check. Otherwise the walk up the base classes accepts a derived instance:
  // with tag A on the base and B on the derived class, asking for A or B succeeds. With throwerror
  // off, failures return SQ_ERROR without setting a message.
  if (typetag) {
    const SQClass* c = inst->_class;
    while (c && c->_typetag != typetag) c = c->_base;
    if (!c) return throwerror ? v->errorReturn("invalid type tag") : SQ_ERROR;
  }
  *p = inst->_userpointer;
  return SQ_OK;
}

// The key on the top selects a member; null selects the class's own attributes.
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
  // The key lies at -2 with the new value above it at -1. Both are replaced on success by the
  // previous attributes, which the caller has to pop.
  SQObjectPtr self = stk(v, idx), key = stk(v, -2), val = stk(v, -1), old;
  if (self._type != OT_CLASS) return type_error(v, self, "class");
  v->pop(2);
  SQClass* c = _class(self);
  if (key._type == OT_NULL) {
    old = c->_attributes;
    c->_attributes = val;
  } else if (!c->getAttributes(key, old) || !c->setAttributes(key, val)) {
    return v->errorReturn("wrong index");
  }
  v->push(old);
  return SQ_OK;
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -1), out;
  if (self._type != OT_CLASS) return type_error(v, self, "class");
  // The key is consumed even when the lookup then fails, but a target that isn't a class leaves it
  // on the stack.
  v->pop();
  if (key._type == OT_NULL) out = _class(self)->_attributes;
  else if (!_class(self)->getAttributes(key, out)) return v->errorReturn("wrong index");
  v->push(out);
  return SQ_OK;
}

SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE* handle) {
  SQObjectPtr self = stk(v, idx), key = stk(v, -1), pos;
  if (self._type != OT_CLASS) return type_error(v, self, "class");
  v->pop();
  if (!_class(self)->_members->get(key, pos)) return v->errorReturn("wrong index");
  // The member table maps a key to an integer that packs a field flag with an index. Whatever
  // isn't a field is marked static, methods included, because it lives in the class's _methods
  // list and not in the instance.
  handle->_static = (_integer(pos) & SQ_MEMBER_FIELD) ? SQFalse : SQTrue;
  handle->_index = SQ_MEMBER_INDEX(_integer(pos));
  return SQ_OK;
}

// The value a handle names in a class or instance, or null when out of range.
static SQObjectPtr* member_by_handle(const SQObject& self, const HSQMEMBERHANDLE* h) {
  SQClass* c = class_of(self);
  if (!c || h->_index < 0) return nullptr;
  // The same handle works on a class and on its instances. A field with index 2 means _values[2]
  // in an instance but _defaultvalues[2] in a class, while a static one always leads to the
  // class's _methods. Only the range is checked, so the handle must come from a class with the
  // same member layout.
  if (h->_static) return size_t(h->_index) < c->_methods.size() ? &c->_methods[size_t(h->_index)].val : nullptr;
  if (self._type == OT_INSTANCE) return h->_index < _instance(self)->_nvalues ? &_instance(self)->_values[h->_index] : nullptr;
  return size_t(h->_index) < c->_defaultvalues.size() ? &c->_defaultvalues[size_t(h->_index)].val : nullptr;
}

SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle) {
  // No key lookup happens here, as the handle already holds the position. A target that is neither
  // class nor instance also ends in the "wrong index" error.
  SQObjectPtr* m = member_by_handle(stk(v, idx), handle);
  if (!m) return v->errorReturn("wrong index");
  v->push(sq_deref_weak(*m));
  return SQ_OK;
}

SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle) {
  SQObjectPtr* m = member_by_handle(stk(v, idx), handle);
  if (!m) return v->errorReturn("wrong index");
  *m = stk(v, -1);
  // The pop follows the assignment because stk gives a reference to the slot being copied. When
  // the handle doesn't resolve, the value stays on the stack.
  v->pop();
  return SQ_OK;
}
