// The default delegates: the built-in methods of every type.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sqlib.h"

namespace {

// Native functions that scripts call as methods on built-in values, plus the tables that bind them
// to names. A method reads its receiver as argument 1 and its parameters from argument 2 on, then
// answers through the sq_ret family; a plain return of 0 gives the script null, and errorReturn or
// raise reports an error. Work that grows with the data is usually charged to the script's budget
// through spendBytes or spendValues before it starts. Some entries add a leaf, a shortcut that may
// decline by returning false. At startup sq_init_default_delegates turns the tables into one
// delegate per type, held in the shared state.
SQSharedState* ss(SQVM* v) { return v->_ss; }
SQObjectPtr& self(SQVM* v) { return sq_arg(v, 1); }

// ---- shared

SQInteger obj_weakref(SQVM* v) {
  // Values without a reference count, such as integers, have nothing to refer to weakly, so they
  // come back unchanged.
  SQObjectPtr& o = self(v);
  if (!ISREFCOUNTED(o._type)) return sq_ret(v, o);
  return sq_ret(v, SQObjectPtr(_refcounted(o)->getWeakRef(o._type)));
}

SQInteger obj_tostring(SQVM* v) {
  SQObjectPtr s;
  v->toString(self(v), s);
  return sq_ret(v, s);
}

// ---- numbers

SQInteger num_tofloat(SQVM* v) {
  // Booleans share these number methods and keep their value in the integer field, so they are
  // turned into 0 or 1 before the numeric conversion.
  SQObjectPtr& o = self(v);
  if (o._type == OT_BOOL) return sq_ret(v, SQObjectPtr(SQFloat(_integer(o) ? 1 : 0)));
  return sq_ret(v, SQObjectPtr(sq_tofloat(o)));
}

SQInteger num_tointeger(SQVM* v) {
  SQObjectPtr& o = self(v);
  if (o._type == OT_BOOL) return sq_ret_int(v, _integer(o) ? 1 : 0);
  return sq_ret_int(v, sq_tointeger(o));
}

SQInteger num_tochar(SQVM* v) {
  // The value is cut down to one character. The length 1 is passed on, so a value of 0 still gives
  // a string of one character rather than an empty one.
  SQChar c = SQChar(sq_tointeger(self(v)));
  return sq_ret_str(v, &c, 1);
}

// ---- strings

SQInteger str_len(SQVM* v) { return sq_ret_int(v, _string(self(v))->_len); }

// A string is read as a float when it holds '.', 'e' or 'E' anywhere, else as
// a decimal integer; either may be followed by anything.
bool str_to_number(SQVM* v, const SQObject& s, SQObjectPtr& out) {
  // Charged for the full length before parsing, even though the parse may stop at the first
  // character that fits no number.
  v->spendBytes(_string(s)->_len);  // a long run of digits is read to its end
  const char* str = _stringval(s);
  char* end = nullptr;
  // The search covers the whole string, not just its numeric start: "12 apples" holds an 'e' and
  // goes through strtod, while "12 dogs" goes through strtoll. Both yield 12, but as a float and
  // as an integer.
  if (strpbrk(str, ".eE")) {
    SQFloat f = SQFloat(strtod(str, &end));
    out = SQObjectPtr(f);
  } else {
    // Only the low 32 bits of the parsed number are kept, so "4294967297" reads as 1.
    out = SQObjectPtr(SQInteger(uint32_t(uint64_t(strtoll(str, &end, 10)))));
  }
  // When no digits were consumed the parser leaves end at the start of the string. That is the
  // failure signal; out has been assigned by then and must not be used on false.
  return end != str;
}

SQInteger str_tointeger(SQVM* v) {
  SQObjectPtr n;
  // The parsed value may be a float, as with "1e3", so it goes through sq_tointeger once more
  // before it is returned.
  if (!str_to_number(v, self(v), n)) return v->errorReturn("cannot convert the string");
  return sq_ret_int(v, sq_tointeger(n));
}

// ---- leaves: the common small methods without a call frame

bool leaf_len(SQVM*, const SQObjectPtr* args, SQObjectPtr& out) {
  // One leaf serves three types by switching on the receiver. For any other type it returns false
  // and leaves out untouched.
  switch (args[0]._type) {
    case OT_ARRAY: out = _array(args[0])->size(); return true;
    case OT_STRING: out = _string(args[0])->_len; return true;
    case OT_TABLE: out = _table(args[0])->countUsed(); return true;
    default: return false;
  }
}

bool leaf_append(SQVM*, const SQObjectPtr* args, SQObjectPtr& out) {
  // The receiver's type is checked here because the type mask in the table belongs to the full
  // method, array_append. The array itself is the result, so appends can be chained.
  if (args[0]._type != OT_ARRAY) return false;
  _array(args[0])->_values.push_back(args[1]);
  out = args[0];
  return true;
}

bool leaf_tostring(SQVM* v, const SQObjectPtr* args, SQObjectPtr& out) {
  // Booleans also use the number delegate but are declined here, which leaves them to
  // obj_tostring.
  if (args[0]._type != OT_INTEGER && args[0]._type != OT_FLOAT && args[0]._type != OT_STRING) return false;
  v->toString(args[0], out);
  return true;
}

bool leaf_tointeger(SQVM* v, const SQObjectPtr* args, SQObjectPtr& out) {
  // A string that does not parse makes the leaf return false instead of reporting an error;
  // str_tointeger is the one that words the error. By then out may already have been overwritten.
  const SQObjectPtr& o = args[0];
  if (o._type == OT_INTEGER || o._type == OT_FLOAT) out = sq_tointeger(o);
  else if (o._type != OT_STRING || !str_to_number(v, o, out)) return false;
  else out = sq_tointeger(out);
  return true;
}

SQInteger str_tofloat(SQVM* v) {
  SQObjectPtr n;
  if (!str_to_number(v, self(v), n)) return v->errorReturn("cannot convert the string");
  return sq_ret(v, SQObjectPtr(sq_tofloat(n)));
}

// Shared by the string and array slices. Missing bounds default to 0 and len, and negative ones
// count from the end: with len 5, slice(-3, -1) becomes start 2, end 4. Once this returns true, 0
// <= start <= end <= len holds, which the callers need for their pointer and iterator arithmetic.
// On false the error is already set, and they just return SQ_ERROR.
bool slice_range(SQVM* v, SQInteger len, SQInteger& start, SQInteger& end) {
  start = sq_nargs(v) >= 2 ? sq_tointeger(sq_arg(v, 2)) : 0;
  end = sq_nargs(v) >= 3 ? sq_tointeger(sq_arg(v, 3)) : len;
  if (start < 0) start += len;
  if (end < 0) end += len;
  // The order is tested first, so the range test below needs to look at only one end of each
  // bound. A start of -7 with len 5 becomes -2 and is refused there, not wrapped again.
  if (start > end) {
    v->errorReturn("wrong indexes");
    return false;
  }
  if (start < 0 || end > len) {
    v->errorReturn("slice out of range");
    return false;
  }
  return true;
}

SQInteger str_slice(SQVM* v) {
  // Holding a reference of its own keeps the characters alive while the new string is made from
  // them.
  SQObjectPtr s = self(v);
  SQInteger start, end;
  if (!slice_range(v, _string(s)->_len, start, end)) return SQ_ERROR;
  v->spendBytes(end - start);
  return sq_ret_str(v, _stringval(s) + start, end - start);
}

SQInteger str_find(SQVM* v) {
  SQObjectPtr s = self(v), sub = sq_arg(v, 2);
  SQInteger start = sq_nargs(v) >= 3 ? sq_tointeger(sq_arg(v, 3)) : 0;
  SQInteger len = _string(s)->_len, sublen = _string(sub)->_len;
  // at or past the end (an empty string included) nothing is found, not even ""
  if (start < 0 || start >= len) return 0;
  v->spendBytes(len - start);
  // memmem takes time linear in both lengths, where comparing at each place
  // takes their product
  const void* at = memmem(_stringval(s) + start, size_t(len - start), _stringval(sub), size_t(sublen));
  // The match is measured from the beginning of the string, not from start: finding "a" in
  // "banana" from 2 gives 3. No match gives null, which a script can tell apart from position 0.
  return at ? sq_ret_int(v, static_cast<const SQChar*>(at) - _stringval(s)) : 0;
}

SQInteger str_case(SQVM* v, bool upper) {
  SQObjectPtr s = self(v);
  SQInteger len = _string(s)->_len;
  v->spendBytes(len);
  // The scratch pad belongs to the shared state, so the buffer has to be turned into a string
  // before anything else asks for the pad.
  SQChar* buf = ss(v)->scratchPad(len + 1);
  for (SQInteger i = 0; i < len; i++) {
    // toupper and tolower are undefined for negative arguments other than EOF, and a plain char
    // above 127 may be negative, hence the unsigned cast.
    unsigned char c = static_cast<unsigned char>(_stringval(s)[i]);
    buf[i] = SQChar(upper ? toupper(c) : tolower(c));
  }
  return sq_ret_str(v, buf, len);
}
SQInteger str_tolower(SQVM* v) { return str_case(v, false); }
SQInteger str_toupper(SQVM* v) { return str_case(v, true); }

// ---- tables

SQInteger table_len(SQVM* v) { return sq_ret_int(v, _table(self(v))->countUsed()); }

// Shared by tables, classes and instances through their method tables. A missing key is an error
// here, whereas raw_in makes the same lookup and just reports whether it succeeded.
SQInteger raw_get(SQVM* v) {
  SQObjectPtr o = self(v), key = sq_arg(v, 2), out;
  if (!v->get(o, key, out, true, false)) v->raise("the index doesn't exist");
  return sq_ret(v, out);
}

SQInteger raw_set(SQVM* v) {
  SQObjectPtr o = self(v), key = sq_arg(v, 2), val = sq_arg(v, 3);
  // Null is refused up front for tables and classes, since newSlot is called directly on them
  // below; instances take the route through set instead.
  if ((o._type == OT_TABLE || o._type == OT_CLASS) && key._type == OT_NULL)
    return v->errorReturn("null cannot be used as index");
  if (o._type == OT_TABLE) {
    // A table gets the slot created if it is absent. An instance, in the last branch, must already
    // have the member, and a failed set becomes an index error.
    _table(o)->newSlot(key, val);
  } else if (o._type == OT_CLASS) {
    _class(o)->newSlot(key, val, false);  // an instantiated class ignores it
  } else if (!v->set(o, key, val, true)) {
    v->raiseIdxError(key);
  }
  return sq_ret(v, o);
}

SQInteger table_rawdelete(SQVM* v) {
  SQObjectPtr o = self(v), key = sq_arg(v, 2), out;
  // The value is fetched before the slot goes, because it is the method's result. Deleting an
  // absent key is no error and gives null.
  if (!_table(o)->get(key, out)) return 0;
  _table(o)->remove(key);
  return sq_ret(v, out);
}

SQInteger raw_in(SQVM* v) {
  SQObjectPtr o = self(v), key = sq_arg(v, 2), out;
  return sq_ret_bool(v, v->get(o, key, out, true, false));
}

SQInteger table_clear(SQVM* v) {
  SQObjectPtr o = self(v);
  _table(o)->clear();
  return sq_ret(v, o);
}

SQInteger table_setdelegate(SQVM* v) {
  SQObjectPtr o = self(v), d = sq_arg(v, 2);
  if (d._type == OT_TABLE) {
    // Walks up from the proposed delegate and refuses it if the receiver turns up, which includes
    // a table set as its own delegate. As each link is checked when it is made here, chains built
    // this way end, and this walk relies on that to finish.
    for (SQTable* t = _table(d); t; t = t->_delegate)
      if (t == _table(o)) return v->errorReturn("the delegate chain would create a cycle");
    _table(o)->setDelegate(_table(d));
  } else {
    // The type mask lets through just a table or null, so this branch is the null case and removes
    // the delegate.
    _table(o)->setDelegate(nullptr);
  }
  return sq_ret(v, o);
}

SQInteger table_getdelegate(SQVM* v) {
  SQTable* d = _table(self(v))->_delegate;
  return d ? sq_ret(v, SQObjectPtr(d)) : 0;
}

// ---- arrays

SQArray* arr(SQVM* v) { return _array(self(v)); }

SQInteger array_len(SQVM* v) { return sq_ret_int(v, arr(v)->size()); }

SQInteger array_append(SQVM* v) {
  SQObjectPtr o = self(v);
  arr(v)->_values.push_back(sq_arg(v, 2));
  return sq_ret(v, o);
}

SQInteger array_extend(SQVM* v) {
  SQObjectPtr o = self(v), other = sq_arg(v, 2);
  v->spendValues(_array(other)->size());
  // Copied first, because an array may be extended with itself: pushing into the vector being read
  // could move its storage and would lengthen the loop. With the copy, [1, 2] extended by itself
  // becomes [1, 2, 1, 2].
  SqVec<SQObjectPtr> copy = _array(other)->_values;
  for (auto& x : copy) _array(o)->_values.push_back(x);
  return sq_ret(v, o);
}

SQInteger array_pop(SQVM* v) {
  SQObjectPtr o = self(v);
  if (_array(o)->_values.empty()) return v->errorReturn("empty array");
  // The local keeps the value alive after pop_back drops the array's own reference.
  SQObjectPtr last = _array(o)->_values.back();
  _array(o)->_values.pop_back();
  return sq_ret(v, last);
}

SQInteger array_top(SQVM* v) {
  if (arr(v)->_values.empty()) return v->errorReturn("top() on a empty array");
  return sq_ret(v, SQObjectPtr(arr(v)->_values.back()));
}

SQInteger array_insert(SQVM* v) {
  SQObjectPtr o = self(v), val = sq_arg(v, 3);
  SQInteger idx = sq_tointeger(sq_arg(v, 2));
  // An index equal to the size is allowed and appends; array_remove refuses it, since no value
  // stands there.
  if (idx < 0 || idx > _array(o)->size()) return v->errorReturn("index out of range");
  // The charge is for the values that must shift: inserting at 2 into 10 values costs 8, and
  // inserting at the end costs nothing.
  v->spendValues(_array(o)->size() - idx);
  _array(o)->_values.insert(_array(o)->_values.begin() + idx, val);
  return sq_ret(v, o);
}

SQInteger array_remove(SQVM* v) {
  SQObjectPtr o = self(v);
  SQInteger idx = sq_tointeger(sq_arg(v, 2));
  if (idx < 0 || idx >= _array(o)->size()) return v->errorReturn("idx out of range");
  v->spendValues(_array(o)->size() - idx);
  SQObjectPtr val = _array(o)->_values[size_t(idx)];
  _array(o)->_values.erase(_array(o)->_values.begin() + idx);
  return sq_ret(v, val);
}

SQInteger array_resize(SQVM* v) {
  SQObjectPtr o = self(v);
  SQInteger n = sq_tointeger(sq_arg(v, 2));
  if (n < 0) return v->errorReturn("negative size");
  // The cap of 16777216 values is tested before anything is charged or allocated.
  if (n > (1 << 24)) return v->errorReturn("out of memory");
  // growing may move the kept values too; shrinking releases the dropped ones
  SQInteger size = _array(o)->size();
  // Growing from 10 to 12 is charged 12, and shrinking from 10 to 4 is charged 6. The fill value
  // is used just for the slots that growing adds.
  v->spendValues(n > size ? n : size - n);
  SQObjectPtr fill = sq_nargs(v) >= 3 ? SQObjectPtr(sq_arg(v, 3)) : SQObjectPtr();
  _array(o)->_values.resize(size_t(n), fill);
  return sq_ret(v, o);
}

SQInteger array_reverse(SQVM* v) {
  SQObjectPtr o = self(v);
  auto& vals = _array(o)->_values;
  v->spendValues(int64_t(vals.size()));
  // Here j is one past the right-hand partner. Writing the test as i + 1 < j makes an empty array
  // stop at once without an unsigned underflow, and leaves the middle value of an odd length in
  // place.
  for (size_t i = 0, j = vals.size(); i + 1 < j; i++, j--) std::swap(vals[i], vals[j - 1]);
  return sq_ret(v, o);
}

SQInteger array_slice(SQVM* v) {
  SQObjectPtr o = self(v);
  SQInteger start, end;
  if (!slice_range(v, _array(o)->size(), start, end)) return SQ_ERROR;
  v->spendValues(end - start);
  SQArray* a = new SQArray(ss(v));
  // The reference is taken before the values are copied, so the new array has an owner if the copy
  // throws.
  SQObjectPtr ref(a);
  a->_values.assign(_array(o)->_values.begin() + start, _array(o)->_values.begin() + end);
  return sq_ret(v, ref);
}

SQInteger array_clear(SQVM* v) {
  SQObjectPtr o = self(v);
  _array(o)->_values.clear();
  return sq_ret(v, o);
}

// Gives the sign convention sift_down relies on: negative, zero or positive for a below, equal to
// or above b. Without a function the VM's own ordering is used.
SQInteger sort_compare(SQVM* v, const SQObject& fn, const SQObject& a, const SQObject& b) {
  if (fn._type == OT_NULL) return v->compare(a, b);
  // The root table stands in as the function's environment, so the two values arrive as its
  // ordinary parameters.
  SQObjectPtr args[3] = {v->_roottable, SQObjectPtr(a), SQObjectPtr(b)}, res;
  try {
    v->callValues(fn, args, 3, res);
  } catch (const SQScriptError&) {
    // An error value that is a string is passed on as it is; anything else the compare function
    // threw is replaced by a fixed message.
    if (v->_lasterror._type != OT_STRING) v->raise("compare func failed");
    throw;
  }
  if (!sq_isnumeric(res)) v->raise("numeric value expected as return value of the compare function");
  return sq_tointeger(res);
}

// Heap sort in 3.0.4's order, which scripts see: which pairs are compared, in
// which order and which value stands first. The root's children are taken as
// 2 * root and the one after, so the root 0 is compared with itself and with
// the value at 1.
void sift_down(SQVM* v, SqVec<SQObjectPtr>& a, size_t root, size_t bottom, const SQObject& fn) {
  for (size_t child; (child = root * 2) <= bottom; root = child) {
    // A tie takes the second child, and that decides which of two equal values rises. The bounds
    // test comes first because child + 1 may lie past bottom.
    if (child < bottom && sort_compare(v, fn, a[child], a[child + 1]) <= 0) child++;
    if (sort_compare(v, fn, a[root], a[child]) >= 0) return;
    // Reached when the root was compared with itself and came out smaller, which no consistent
    // ordering gives. Swapping would change nothing and root 0 would repeat forever, so the sort
    // is abandoned.
    if (root == child) v->raise("inconsistent compare function");
    std::swap(a[root], a[child]);
  }
}

// Sorts a copy, which stays in bounds whatever the compare function does to
// the array; the copy goes back into the array, also as far as it got when a
// compare fails.
SQInteger array_sort(SQVM* v) {
  SQObjectPtr o = self(v);
  SQObjectPtr fn = sq_nargs(v) >= 2 ? SQObjectPtr(sq_arg(v, 2)) : SQObjectPtr();
  size_t n = size_t(_array(o)->size());
  // Spent for before the work: a script out of budget that catches the error
  // must not get one more sort per catch, and a budgeted loop sorting a long
  // array must not run for hours on a small budget. A sift goes down about
  // log2(n) levels.
  int64_t levels = 1;
  while ((size_t(1) << levels) < n) levels++;
  v->spendValues(int64_t(n) * (levels + 1));
  // Besides having nothing to sort, sizes 0 and 1 must leave here because n - 1 is unsigned and
  // would wrap for an empty array.
  if (n < 2) return sq_ret(v, o);
  SqVec<SQObjectPtr> a = _array(o)->_values;
  try {
    // Builds a heap with the largest value in front, then repeatedly swaps that value to the end
    // and repairs the shorter rest. [3, 1, 2] becomes the heap [3, 2, 1]; swapping the ends gives
    // [1, 2, 3], the sift makes it [2, 1, 3], and the last swap yields [1, 2, 3].
    for (size_t i = n / 2 + 1; i-- > 0;) sift_down(v, a, i, n - 1, fn);
    for (size_t i = n - 1; i >= 1; i--) {
      std::swap(a[0], a[i]);
      sift_down(v, a, 0, i - 1, fn);
    }
  } catch (...) {
    _array(o)->_values = a;
    throw;
  }
  // Overwrites whatever the compare function did to the array in the meantime, including a changed
  // length.
  _array(o)->_values = a;
  return sq_ret(v, o);
}

// The callback gets the array as its environment and the value as its one parameter. map fills a
// new array of the original length, while apply writes into the receiver, which is then also the
// result.
SQInteger array_map_apply(SQVM* v, bool inPlace) {
  SQObjectPtr o = self(v), fn = sq_arg(v, 2);
  SQArray* res = inPlace ? _array(o) : new SQArray(ss(v));
  SQObjectPtr ref(res);
  SQInteger n = _array(o)->size();
  v->spendValues(n);  // a native callback spends nothing of its own
  if (!inPlace) res->_values.resize(size_t(n));
  // Both sizes are tested each round because the callback may shrink the array. Values it appends
  // are not visited, and for map the places not reached stay null.
  for (SQInteger i = 0; i < n && i < _array(o)->size(); i++) {
    SQObjectPtr args[2] = {o, _array(o)->_values[size_t(i)]}, r;
    v->callValues(fn, args, 2, r);
    // The callback may have shortened the receiver, which for apply is also the destination, so
    // the index is checked again before the write.
    if (i < res->size()) res->_values[size_t(i)] = r;
  }
  return sq_ret(v, ref);
}
SQInteger array_map(SQVM* v) { return array_map_apply(v, false); }
SQInteger array_apply(SQVM* v) { return array_map_apply(v, true); }

SQInteger array_reduce(SQVM* v) {
  SQObjectPtr o = self(v), fn = sq_arg(v, 2);
  SQInteger n = _array(o)->size();
  v->spendValues(n);  // a native callback spends nothing of its own
  SQInteger i = 0;
  SQObjectPtr acc;
  // With an initial value the loop starts at index 0 and an empty array gives that value back.
  // Without one the first value seeds the result and the loop starts at 1, so a single value is
  // returned without a call.
  if (sq_nargs(v) >= 3) acc = sq_arg(v, 3);
  else if (n == 0) return 0;
  else acc = _array(o)->_values[size_t(i++)];
  for (; i < _array(o)->size(); i++) {
    SQObjectPtr args[3] = {o, acc, _array(o)->_values[size_t(i)]}, r;
    v->callValues(fn, args, 3, r);
    acc = r;
  }
  return sq_ret(v, acc);
}

SQInteger array_filter(SQVM* v) {
  SQObjectPtr o = self(v), fn = sq_arg(v, 2);
  SQArray* res = new SQArray(ss(v));
  SQObjectPtr ref(res);
  v->spendValues(_array(o)->size());  // a native callback spends nothing of its own
  for (SQInteger i = 0; i < _array(o)->size(); i++) {
    // Held in a local so that the value kept is the one the callback was shown, even if the
    // callback changes the array. Unlike map, filter passes the index before the value.
    SQObjectPtr val = _array(o)->_values[size_t(i)];
    SQObjectPtr args[3] = {o, SQObjectPtr(i), val}, r;
    v->callValues(fn, args, 3, r);
    if (!sq_isfalse(r)) res->_values.push_back(val);
  }
  return sq_ret(v, ref);
}

SQInteger array_find(SQVM* v) {
  SQObjectPtr o = self(v), val = sq_arg(v, 2);
  v->spendValues(_array(o)->size());
  for (SQInteger i = 0; i < _array(o)->size(); i++)
    if (v->isEqual(_array(o)->_values[size_t(i)], val)) return sq_ret_int(v, i);
  return 0;
}

// ---- closures

// `call` and `acall` report an error inside to the error handler even when the
// caller catches it; `pcall` and `pacall` do not.
SQInteger call_with_args(SQVM* v, bool raiseErrors) {
  SQObjectPtr fn = self(v), res;
  SQInteger n = sq_nargs(v);
  SqVec<SQObjectPtr> args;
  // The script's first argument becomes the callee's environment and the rest its parameters. With
  // none given, the root table is supplied, since a call needs at least an environment.
  for (SQInteger i = 2; i <= n; i++) args.push_back(sq_arg(v, i));
  if (args.empty()) args.push_back(v->_roottable);
  v->callValues(fn, args.data(), SQInteger(args.size()), res, raiseErrors);
  return sq_ret(v, res);
}
SQInteger closure_call(SQVM* v) { return call_with_args(v, true); }
SQInteger closure_pcall(SQVM* v) { return call_with_args(v, false); }

SQInteger call_with_array(SQVM* v, bool raiseErrors) {
  SQObjectPtr fn = self(v), a = sq_arg(v, 2), res;
  v->spendValues(_array(a)->size());
  // Calls from a copy, since the callee may change the array it was called with. The first value
  // is the environment, which is why an empty array is refused instead of being given the root
  // table as in call_with_args.
  SqVec<SQObjectPtr> args = _array(a)->_values;
  if (args.empty()) return v->errorReturn("wrong number of parameters");
  v->callValues(fn, args.data(), SQInteger(args.size()), res, raiseErrors);
  return sq_ret(v, res);
}
SQInteger closure_acall(SQVM* v) { return call_with_array(v, true); }
SQInteger closure_pacall(SQVM* v) { return call_with_array(v, false); }

SQInteger closure_bindenv(SQVM* v) {
  SQObjectPtr fn = self(v), env = sq_arg(v, 2);
  if (!ISREFCOUNTED(env._type)) return v->errorReturn("invalid environment");
  // The environment is bound through a weak reference, so a bound function does not keep it alive.
  // The binding goes on a clone and leaves the receiver's own environment as it was.
  SQObjectPtr weak(_refcounted(env)->getWeakRef(env._type));
  SQObjectPtr res;
  if (fn._type == OT_CLOSURE) {
    SQClosure* c = _closure(fn)->clone();
    res = SQObjectPtr(c);
    c->_env = weak;
  } else {
    SQNativeClosure* c = _nativeclosure(fn)->clone();
    res = SQObjectPtr(c);
    c->_env = weak;
  }
  return sq_ret(v, res);
}

SQInteger closure_getinfos(SQVM* v) {
  SQObjectPtr fn = self(v);
  SQTable* t = sq_newtable_object(ss(v));
  SQObjectPtr ref(t);
  // Each description is built in a fresh table, so a script may change it without touching the
  // function. The keys differ between script and native functions, and "native" tells which set to
  // expect.
  auto slot = [&](const char* k, const SQObject& val) { t->newSlot(SQObjectPtr(ss(v)->newString(k)), val); };
  if (fn._type == OT_CLOSURE) {
    SQFunctionProto* f = _closure(fn)->proto();
    slot("native", SQObjectPtr::fromBool(false));
    slot("name", f->_name);
    slot("src", f->_sourcename);
    SQArray* params = new SQArray(ss(v));
    SQObjectPtr pref(params);
    for (auto& p : f->_parameters) params->_values.push_back(p);
    // A variadic function shows two extra entries after its declared parameters, so the length of
    // this list is not the declared parameter count.
    if (f->_varparams) {
      params->_values.push_back(SQObjectPtr(ss(v)->newString("vargv")));
      params->_values.push_back(SQObjectPtr(ss(v)->newString("...")));
    }
    slot("parameters", pref);
    SQArray* defs = new SQArray(ss(v));
    SQObjectPtr dref(defs);
    for (auto& d : _closure(fn)->_defaultparams) defs->_values.push_back(d);
    slot("defparams", dref);
    slot("varargs", SQObjectPtr(SQInteger(f->_varparams ? 1 : 0)));
  } else {
    SQNativeClosure* nc = _nativeclosure(fn);
    slot("native", SQObjectPtr::fromBool(true));
    slot("name", nc->_name);
    slot("paramscheck", SQObjectPtr(nc->_nparamscheck));
    SQObjectPtr tref;  // null for a native that checks no types
    if (!nc->_typecheck.empty()) {
      SQArray* tc = new SQArray(ss(v));
      tref = SQObjectPtr(tc);
      for (SQInteger m : nc->_typecheck) tc->_values.push_back(SQObjectPtr(m));
    }
    slot("typecheck", tref);
  }
  return sq_ret(v, ref);
}

// ---- classes and instances

SQInteger class_instance(SQVM* v) { return sq_ret(v, SQObjectPtr(_class(self(v))->createInstance())); }

SQInteger class_getattributes(SQVM* v) {
  SQObjectPtr c = self(v), key = sq_arg(v, 2), out;
  // A null key means the attributes of the class itself, both here and in class_setattributes;
  // other keys name a member and must exist.
  if (key._type == OT_NULL) return sq_ret(v, _class(c)->_attributes);
  if (!_class(c)->getAttributes(key, out)) return v->errorReturn("wrong index");
  return sq_ret(v, out);
}

SQInteger class_setattributes(SQVM* v) {
  SQObjectPtr c = self(v), key = sq_arg(v, 2), attrs = sq_arg(v, 3), old;
  if (key._type == OT_NULL) {
    old = _class(c)->_attributes;
    _class(c)->_attributes = attrs;
    return sq_ret(v, old);
  }
  // The old attributes are read first, both to reject an unknown member and because they are the
  // result.
  if (!_class(c)->getAttributes(key, old)) return v->errorReturn("wrong index");
  _class(c)->setAttributes(key, attrs);
  return sq_ret(v, old);
}

SQInteger class_getbase(SQVM* v) {
  SQClass* b = _class(self(v))->_base;
  return b ? sq_ret(v, SQObjectPtr(b)) : 0;
}

SQInteger class_newmember_impl(SQVM* v, bool raw) {
  SQObjectPtr c = self(v), key = sq_arg(v, 2), val = sq_arg(v, 3);
  SQObjectPtr attrs = sq_nargs(v) >= 4 ? SQObjectPtr(sq_arg(v, 4)) : SQObjectPtr();
  bool isStatic = sq_nargs(v) >= 5 && !sq_isfalse(sq_arg(v, 5));
  if (!raw) {
    // A class with a newmember metamethod takes over completely: it receives the attributes and
    // the static flag, and nothing is added here. rawnewmember skips this step, so such a
    // metamethod can use it to add the member itself.
    if (const SQObjectPtr* nm = _class(c)->metaMethod(MT_NEWMEMBER)) {
      SQObjectPtr argv[5] = {c, key, val, attrs, SQObjectPtr::fromBool(isStatic)}, res;
      v->callValues(*nm, argv, 5, res);
      return 0;
    }
  }
  // The slot is made before its attributes are set, since they belong to a member. Null attributes
  // count as not given.
  v->newSlot(c, key, val, isStatic);
  if (attrs._type != OT_NULL) _class(c)->setAttributes(key, attrs);
  return 0;
}
SQInteger class_newmember(SQVM* v) { return class_newmember_impl(v, false); }
SQInteger class_rawnewmember(SQVM* v) { return class_newmember_impl(v, true); }

SQInteger instance_getclass(SQVM* v) { return sq_ret(v, SQObjectPtr(_instance(self(v))->_class)); }

// ---- generators, threads, weak references

SQInteger generator_getstatus(SQVM* v) {
  static const char* names[] = {"running", "suspended", "dead"};
  // The state value is the index, so the order of the names must match the order of the generator
  // states.
  return sq_ret_str(v, names[_generator(self(v))->_state]);
}

SQInteger thread_call(SQVM* v) {
  SQObjectPtr th = self(v);
  SQVM* t = _thread(th);
  // A running thread is refused as well as a suspended one, which also stops a thread from calling
  // itself. The function to run waits in the thread's stack slot 0.
  if (t->_state != SQ_VMSTATE_IDLE) return v->errorReturn("wrong status");
  if (t->_top < 1) return v->errorReturn("the thread has no function");
  SQObjectPtr fn = t->_stack[0];
  SQInteger n = sq_nargs(v);
  SQInteger base = t->_top;
  // The root table takes the place of the receiver, so the count stays n: th.call(1, 2) has n = 3
  // and pushes the root table, 1 and 2.
  t->push(t->_roottable);
  for (SQInteger i = 2; i <= n; i++) t->push(sq_arg(v, i));
  t->_state = SQ_VMSTATE_RUNNING;
  SQObjectPtr res;
  bool ok = t->call(fn, n, base, res, true);
  // Tested before ok, because a suspension is not an end: the stack must stay as it is for wakeup
  // to continue from, and the caller gets the suspended value.
  if (t->_suspended) {
    t->_state = SQ_VMSTATE_SUSPENDED;
    t->_suspended = false;
    return sq_ret(v, t->_suspendValue);
  }
  t->_state = SQ_VMSTATE_IDLE;
  // Drops the arguments but keeps the function in slot 0, so the idle thread can be called again.
  // This comes before the error is passed on, so a failed run is cleaned up too.
  t->pop(t->_top - base);
  if (!ok) v->throwValue(t->_lasterror);
  return sq_ret(v, res);
}

SQInteger thread_wakeup(SQVM* v) {
  SQObjectPtr th = self(v);
  SQVM* t = _thread(th);
  // Just a suspended thread has a frame to continue, and the message tells the two refused states
  // apart.
  if (t->_state != SQ_VMSTATE_SUSPENDED) return v->errorReturn(t->_state == SQ_VMSTATE_IDLE ? "cannot wakeup a idle thread" : "cannot wakeup a running thread");
  SQObjectPtr val = sq_nargs(v) >= 2 ? SQObjectPtr(sq_arg(v, 2)) : SQObjectPtr(), res;
  t->_state = SQ_VMSTATE_RUNNING;
  bool ok = t->wakeup(val, res, true);
  if (t->_suspended) {
    t->_state = SQ_VMSTATE_SUSPENDED;
    t->_suspended = false;
    return sq_ret(v, t->_suspendValue);
  }
  t->_state = SQ_VMSTATE_IDLE;
  // No base is at hand from the original call, so the stack is cut back to one value, the function
  // that the next thread_call expects in slot 0.
  t->pop(t->_top - 1);
  if (!ok) v->throwValue(t->_lasterror);
  return sq_ret(v, res);
}

SQInteger thread_getstackinfos(SQVM* v) {
  SQObjectPtr th = self(v), t;
  if (!sq_stackinfo_table(v, _thread(th), sq_tointeger(sq_arg(v, 2)), t)) return 0;
  return sq_ret(v, t);
}

SQInteger thread_getstatus(SQVM* v) {
  // Indexed by the VM state, so this order has to follow the SQ_VMSTATE values.
  static const char* names[] = {"idle", "running", "suspended"};
  return sq_ret_str(v, names[_thread(self(v))->_state]);
}

SQInteger weakref_ref(SQVM* v) { return sq_ret(v, _weakref(self(v))->_obj); }

const SQRegFunction kNumber[] = {
    {"tofloat", num_tofloat, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr, leaf_tostring},
    {"tointeger", num_tointeger, 1, nullptr, leaf_tointeger}, {"tochar", num_tochar, 1, nullptr},
    {"weakref", obj_weakref, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};

// Parameter counts include the receiver, and a negative count is a minimum. So find, with -2 and
// "ssn", needs a string and a substring and may take a numeric start, which is what the sq_nargs
// tests in the methods rely on.
const SQRegFunction kString[] = {
    {"len", str_len, 1, "s", leaf_len}, {"tointeger", str_tointeger, 1, "s", leaf_tointeger}, {"tofloat", str_tofloat, 1, "s"},
    {"tostring", obj_tostring, 1, "s"}, {"slice", str_slice, -1, "snn"}, {"find", str_find, -2, "ssn"},
    {"tolower", str_tolower, 1, "s"}, {"toupper", str_toupper, 1, "s"}, {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kTable[] = {
    {"len", table_len, 1, "t", leaf_len}, {"rawget", raw_get, 2, "t"}, {"rawset", raw_set, 3, "t"},
    {"rawdelete", table_rawdelete, 2, "t"}, {"rawin", raw_in, 2, "t"}, {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {"clear", table_clear, 1, "t"},
    {"setdelegate", table_setdelegate, 2, ".t|o"}, {"getdelegate", table_getdelegate, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// append and push are two names for the same method and leaf, so a change to one changes both.
const SQRegFunction kArray[] = {
    {"len", array_len, 1, "a", leaf_len}, {"append", array_append, 2, "a", leaf_append},
    {"push", array_append, 2, "a", leaf_append},
    {"extend", array_extend, 2, "aa"}, {"pop", array_pop, 1, "a"}, {"top", array_top, 1, "a"},
    {"insert", array_insert, 3, "an"}, {"remove", array_remove, 2, "an"}, {"resize", array_resize, -2, "an"},
    {"sort", array_sort, -1, "ac"}, {"reverse", array_reverse, 1, "a"}, {"slice", array_slice, -1, "ann"},
    {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr}, {"clear", array_clear, 1, "a"},
    {"map", array_map, 2, "ac"}, {"apply", array_apply, 2, "ac"}, {"reduce", array_reduce, -2, "ac"},
    {"filter", array_filter, 2, "ac"}, {"find", array_find, 2, "a."}, {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kClosure[] = {
    {"call", closure_call, -1, "c"}, {"pcall", closure_pcall, -1, "c"}, {"acall", closure_acall, 2, "ca"},
    {"pacall", closure_pacall, 2, "ca"}, {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {"bindenv", closure_bindenv, 2, "c x|y|t"},
    {"getinfos", closure_getinfos, 1, "c"}, {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kClass[] = {
    {"getattributes", class_getattributes, 2, "y."}, {"setattributes", class_setattributes, 3, "y.."},
    {"rawget", raw_get, 2, "y"}, {"rawset", raw_set, 3, "y"}, {"rawin", raw_in, 2, "y"},
    {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr},
    {"instance", class_instance, 1, "y"}, {"getbase", class_getbase, 1, "y"},
    {"newmember", class_newmember, -3, "y"}, {"rawnewmember", class_rawnewmember, -3, "y"},
    {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kInstance[] = {
    {"getclass", instance_getclass, 1, "x"}, {"rawget", raw_get, 2, "x"}, {"rawset", raw_set, 3, "x"},
    {"rawin", raw_in, 2, "x"}, {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kGenerator[] = {
    {"getstatus", generator_getstatus, 1, "g"}, {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kThread[] = {
    {"call", thread_call, -1, "v"}, {"wakeup", thread_wakeup, -1, "v"},
    {"getstatus", thread_getstatus, 1, "v"}, {"getstackinfos", thread_getstackinfos, 2, "vn"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kWeakRef[] = {
    {"ref", weakref_ref, 1, "w"}, {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};

void make_delegate(SQVM* v, SQObjectPtr& slot, const SQRegFunction* funcs) {
  SQTable* t = sq_newtable_object(v->_ss);
  // The shared state's slot takes ownership before the functions are registered, so the table is
  // referenced while its entries are being created.
  slot = SQObjectPtr(t);
  sq_register_functions(v, t, funcs);
}

}  // namespace

void sq_init_default_delegates(SQVM* v) {
  SQSharedState* s = v->_ss;
  make_delegate(v, s->_number_default_delegate, kNumber);
  make_delegate(v, s->_string_default_delegate, kString);
  make_delegate(v, s->_table_default_delegate, kTable);
  make_delegate(v, s->_array_default_delegate, kArray);
  make_delegate(v, s->_closure_default_delegate, kClosure);
  make_delegate(v, s->_class_default_delegate, kClass);
  make_delegate(v, s->_instance_default_delegate, kInstance);
  make_delegate(v, s->_generator_default_delegate, kGenerator);
  make_delegate(v, s->_thread_default_delegate, kThread);
  make_delegate(v, s->_weakref_default_delegate, kWeakRef);
}
