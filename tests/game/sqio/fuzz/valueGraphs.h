// Equality of two script value graphs of one VM, for the fuzz targets: the
// same shape, scalars and payloads, with every shared object of one graph
// matched to exactly one of the other. Table slots are matched by key, not by
// order: a load may iterate a table in another order than the save did.
#pragma once

#include <cstring>
#include <map>

#include "bitMap.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_vec4f.h"

class ValueGraphs {
 public:
  explicit ValueGraphs(SQVM* v) : vm(v) {}

  bool equal(const HSQOBJECT& a, const HSQOBJECT& b) {
    if (a._type != b._type) return false;
    switch (a._type) {
      case OT_NULL:
        return true;
      case OT_BOOL:
      case OT_INTEGER:
      case OT_USERPOINTER:
        return a._unVal.nInteger == b._unVal.nInteger;
      case OT_FLOAT:
        return memcmp(&a._unVal.fFloat, &b._unVal.fFloat, sizeof(SQFloat)) == 0;
      case OT_STRING:
        return strcmp(sq_objtostring(&a), sq_objtostring(&b)) == 0;
      case OT_CLOSURE:
      case OT_NATIVECLOSURE:
        return sameFunction(a, b);
      case OT_ARRAY:
      case OT_TABLE:
      case OT_INSTANCE:
        return sameObject(a, b);
      default:
        return false;
    }
  }

 private:
  SQVM* vm;
  std::map<const void*, const void*> matched, matchedBack;

  bool sameFunction(const HSQOBJECT& a, const HSQOBJECT& b) {
    if (a._type == OT_CLOSURE ? sq_objtofuncid(&a) != sq_objtofuncid(&b) : a._unVal.pRefCounted != b._unVal.pRefCounted)
      return false;
    return equal(environment(a), environment(b));
  }

  HSQOBJECT environment(const HSQOBJECT& f) {
    sq_pushobject(vm, f);
    sq_getclosureenv(vm, -1);
    HSQOBJECT env;
    sq_getstackobj(vm, -1, &env);
    sq_pop(vm, 2);
    return env;  // held by the closure's owner for the comparison's length
  }

  // Each object is compared once; a second meeting checks the pairing only.
  bool sameObject(const HSQOBJECT& a, const HSQOBJECT& b) {
    const void* pa = a._unVal.pRefCounted;
    const void* pb = b._unVal.pRefCounted;
    auto found = matched.find(pa);
    if (found != matched.end()) return found->second == pb;
    if (matchedBack.count(pb)) return false;
    matched[pa] = pb;
    matchedBack[pb] = pa;
    if (a._type == OT_ARRAY) return sameElements(a, b);
    if (a._type == OT_TABLE) return sameSlots(a, b);
    return sameInstance(a, b);
  }

  HSQOBJECT get(const HSQOBJECT& container, const HSQOBJECT& key, bool& found) {
    sq_pushobject(vm, container);
    sq_pushobject(vm, key);
    HSQOBJECT v;
    sq_resetobject(&v);
    found = SQ_SUCCEEDED(sq_rawget(vm, -2));
    if (found) {
      sq_getstackobj(vm, -1, &v);
      sq_poptop(vm);
    }
    sq_poptop(vm);
    return v;
  }

  bool sameElements(const HSQOBJECT& a, const HSQOBJECT& b) {
    if (size(a) != size(b)) return false;
    for (SQInteger i = 0; i < size(a); i++) {
      HSQOBJECT key;
      sq_resetobject(&key);
      key._type = OT_INTEGER;
      key._unVal.nInteger = i;
      bool fa, fb;
      if (!equal(get(a, key, fa), get(b, key, fb)) || !fa || !fb) return false;
    }
    return true;
  }

  SQInteger size(const HSQOBJECT& o) {
    sq_pushobject(vm, o);
    SQInteger n = sq_getsize(vm, -1);
    sq_poptop(vm);
    return n;
  }

  // Slots whose keys are scalars are matched by key; object keys, and NaN,
  // which no lookup finds, only by count.
  bool sameSlots(const HSQOBJECT& a, const HSQOBJECT& b) {
    if (size(a) != size(b)) return false;
    bool same = true;
    sq_pushobject(vm, a);
    sq_pushnull(vm);
    while (same && SQ_SUCCEEDED(sq_next(vm, -2))) {
      HSQOBJECT key, value;
      sq_getstackobj(vm, -2, &key);
      sq_getstackobj(vm, -1, &value);
      bool byKey = key._type == OT_FLOAT ? key._unVal.fFloat == key._unVal.fFloat
                                         : key._type != OT_ARRAY && key._type != OT_TABLE && key._type != OT_INSTANCE &&
                                               key._type != OT_CLOSURE && key._type != OT_NATIVECLOSURE;
      if (byKey) {
        bool found;
        HSQOBJECT other = get(b, key, found);
        same = found && equal(value, other);
      }
      sq_pop(vm, 2);
    }
    sq_pop(vm, 2);
    return same;
  }

  bool sameInstance(const HSQOBJECT& a, const HSQOBJECT& b) {
    sq_pushobject(vm, a);
    sq_getclass(vm, -1);
    HSQOBJECT ca;
    sq_getstackobj(vm, -1, &ca);
    sq_pushobject(vm, b);
    sq_getclass(vm, -1);
    HSQOBJECT cb;
    sq_getstackobj(vm, -1, &cb);
    SQUserPointer ua = nullptr, ub = nullptr;
    sq_getinstanceup(vm, -4, &ua, nullptr, SQFalse);
    sq_getinstanceup(vm, -2, &ub, nullptr, SQFalse);
    sq_pop(vm, 4);
    if (ca._unVal.pRefCounted != cb._unVal.pRefCounted || (ua == nullptr) != (ub == nullptr)) return false;
    if (ua) return payloadsEqual(a, ua, ub);
    return sameMembers(a, b, ca);
  }

  // vec4f and BitMap: their saved bytes.
  bool payloadsEqual(const HSQOBJECT& a, SQUserPointer ua, SQUserPointer ub) {
    sq_pushobject(vm, a);
    SQUserPointer tag = nullptr;
    sq_gettypetag(vm, -1, &tag);
    sq_poptop(vm);
    if (tag == sqbind::ClassTag<SqVec4f>::tag()) return memcmp(ua, ub, 16) == 0;
    return memcmp(static_cast<BitMap*>(ua)->bits, static_cast<BitMap*>(ub)->bits, sizeof(BitMap::bits)) == 0;
  }

  bool sameMembers(const HSQOBJECT& a, const HSQOBJECT& b, const HSQOBJECT& cls) {
    bool same = true;
    sq_pushobject(vm, cls);
    sq_pushnull(vm);
    while (same && SQ_SUCCEEDED(sq_next(vm, -2))) {
      HSQOBJECT key;
      sq_getstackobj(vm, -2, &key);
      bool fa, fb;
      HSQOBJECT va = get(a, key, fa), vb = get(b, key, fb);
      same = fa == fb && (!fa || va._type == OT_CLOSURE || va._type == OT_NATIVECLOSURE || equal(va, vb));
      sq_pop(vm, 2);
    }
    sq_pop(vm, 2);
    return same;
  }
};
