#include <cstdint>

#include "scriptData.h"
#include "scriptDataPass.h"
#include "sqioFormat.h"

namespace {

void write_value(SQVM* vm, int idx, OutputStream& out, int depth);

int absolute(SQVM* vm, int idx) { return idx < 0 ? int(sq_gettop(vm)) + 1 + idx : idx; }

bool same_object(SQVM* vm, int idx, const HSQOBJECT& o) {
  HSQOBJECT s;
  sq_getstackobj(vm, idx, &s);
  return s._type == o._type && s._unVal.pRefCounted == o._unVal.pRefCounted;
}

// The environment of the closure at idx, or tag 0.
void write_environment(SQVM* vm, int idx, OutputStream& out, int depth) {
  sq_getclosureenv(vm, idx);
  write_value(vm, -1, out, depth + 1);
  sq_poptop(vm);
}

// A member of the class at classIdx holding a closure of `proto` that its base
// class does not hold under the same name.
bool is_own_method(SQVM* vm, int classIdx, void* proto) {
  HSQOBJECT member;
  sq_getstackobj(vm, -1, &member);
  if (member._type != OT_CLOSURE || sq_objtofuncid(&member) != proto) return false;
  if (SQ_FAILED(sq_getbase(vm, classIdx))) return true;
  bool inherited = false;
  if (sq_gettype(vm, -1) == OT_CLASS) {
    sq_push(vm, -3);  // the member's name
    if (SQ_SUCCEEDED(sq_rawget(vm, -2))) {
      HSQOBJECT base;
      sq_getstackobj(vm, -1, &base);
      inherited = base._type == OT_CLOSURE && sq_objtofuncid(&base) == proto;
      sq_poptop(vm);
    }
  }
  sq_poptop(vm);
  return !inherited;
}

// Writes tag 8 when a member of the class at the stack top is the method; the
// iteration is left on the stack for the caller to pop.
bool write_method_name(SQVM* vm, int rootKeyIdx, void* proto, int funcIdx, OutputStream& out, int depth) {
  int classIdx = int(sq_gettop(vm));
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, classIdx))) {
    if (is_own_method(vm, classIdx, proto)) {
      out.put(uint8_t(kTagMethod));
      write_plain(vm, rootKeyIdx, out, 0);
      write_plain(vm, -2, out, 0);
      write_environment(vm, funcIdx, out, depth);
      return true;
    }
    sq_pop(vm, 2);
  }
  return false;
}

void write_closure(SQVM* vm, int idx, OutputStream& out, int depth) {
  HSQOBJECT f;
  sq_getstackobj(vm, idx, &f);
  void* proto = sq_objtofuncid(&f);
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    HSQOBJECT v;
    sq_getstackobj(vm, -1, &v);
    bool named = false;
    if (f._type == OT_NATIVECLOSURE ? same_object(vm, -1, f) : v._type == OT_CLOSURE && sq_objtofuncid(&v) == proto) {
      out.put(uint8_t(kTagFunction));
      write_plain(vm, -2, out, 0);
      write_environment(vm, idx, out, depth);
      named = true;
    } else if (f._type == OT_CLOSURE && v._type == OT_CLASS) {
      named = write_method_name(vm, int(sq_gettop(vm)) - 1, proto, idx, out, depth);
    }
    if (named) {
      sq_settop(vm, top);
      return;
    }
    sq_settop(vm, top + 2);
  }
  throw_output("Cannot find Squirrel function name");
}

// What the writer needs of a script class, found once per call: its root-table
// name and its "persistent" members in the class's iteration order.
struct SavedClass {
  const void* identity;
  sqbind::SqObject name;
  DynArray<sqbind::SqObject> members;
};
// The classes met in the current save_script_data call; no script runs during
// one, so what was found stays true until it returns.
DynArray<SavedClass> saved_classes;

struct ForgetSavedClasses {
  ~ForgetSavedClasses() { saved_classes.eraseAll(); }
};

// The root-table key of the class at the stack top.
sqbind::SqObject class_name(SQVM* vm) {
  HSQOBJECT cls;
  sq_getstackobj(vm, -1, &cls);
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    if (same_object(vm, -1, cls)) {
      sqbind::SqObject name(vm, -2);
      sq_settop(vm, top);
      return name;
    }
    sq_pop(vm, 2);
  }
  throw_output("Cannot find instance class name");
}

bool is_persistent(SQVM* vm, int classIdx) {
  sq_push(vm, -2);  // the member's name
  bool persistent = false;
  if (SQ_SUCCEEDED(sq_getattributes(vm, classIdx))) {
    if (sq_gettype(vm, -1) == OT_TABLE) {
      sq_pushstring(vm, "persistent", -1);
      persistent = SQ_SUCCEEDED(sq_rawget(vm, -2));
      if (persistent) sq_poptop(vm);
    }
    sq_poptop(vm);
  }
  return persistent;
}

// The index in saved_classes of the class at the stack top.
int saved_class(SQVM* vm) {
  HSQOBJECT cls;
  sq_getstackobj(vm, -1, &cls);
  for (int i = 0; i < saved_classes.size(); i++)
    if (saved_classes[i].identity == cls._unVal.pRefCounted) return i;
  SavedClass& c = saved_classes.push();
  c.identity = cls._unVal.pRefCounted;
  c.name = class_name(vm);
  int classIdx = int(sq_gettop(vm));
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, classIdx))) {
    if (is_persistent(vm, classIdx)) c.members.push(sqbind::SqObject(vm, -2));
    sq_pop(vm, 2);
  }
  sq_poptop(vm);
  return saved_classes.size() - 1;
}

void write_object(SQVM* vm, HSQOBJECT o, OutputStream& out, int depth) {
  sq_pushobject(vm, o);
  write_value(vm, -1, out, depth);
  sq_poptop(vm);
}

// Writing a member may meet other classes and move saved_classes: the class is
// found again by its index. Its names are held by the cache for the whole call.
void write_script_instance(SQVM* vm, int instIdx, OutputStream& out, int depth) {
  out.put(uint8_t(kTagInstance));
  sq_getclass(vm, instIdx);
  int c = saved_class(vm);
  sq_poptop(vm);
  write_object(vm, saved_classes[c].name.obj, out, depth + 1);
  out.put(uint32_t(saved_classes[c].members.size()));
  for (int i = 0; i < saved_classes[c].members.size(); i++) {
    HSQOBJECT key = saved_classes[c].members[i].obj;
    write_object(vm, key, out, depth + 1);
    sq_pushobject(vm, key);
    if (SQ_FAILED(sq_get(vm, instIdx))) throw sqbind::SquirrelError(vm);
    write_value(vm, -1, out, depth + 1);
    sq_poptop(vm);
  }
}

void write_instance(SQVM* vm, int idx, OutputStream& out, int depth) {
  SQUserPointer tag = nullptr;
  sq_gettypetag(vm, idx, &tag);
  if (!tag) return write_script_instance(vm, idx, out, depth);
  if (save_custom_script_instance(sqbind::SqObject(vm, idx), out)) return;
  SQUserPointer up = nullptr;
  sq_getinstanceup(vm, idx, &up, nullptr, SQFalse);
  if (up) throw_output("Unsupported native instance");
  write_script_instance(vm, idx, out, depth);
}

void write_shared(SQVM* vm, int idx, OutputStream& out, int depth) {
  int number = number_saved_object(vm, idx);
  if (number >= 0) {
    out.put(uint8_t(kTagReference));
    out.put(int32_t(number));
    return;
  }
  check_output_depth(depth);
  out.put(uint8_t(kTagNewObject));
  if (sq_gettype(vm, idx) == OT_INSTANCE) return write_instance(vm, idx, out, depth);
  write_container(vm, idx, out, depth, write_value);
}

void write_value(SQVM* vm, int idx, OutputStream& out, int depth) {
  if (write_scalar(vm, idx, out)) return;
  idx = absolute(vm, idx);
  SQObjectType type = sq_gettype(vm, idx);
  switch (type) {
    case OT_USERPOINTER: {
      SQUserPointer p;
      sq_getuserpointer(vm, idx, &p);
      out.put(uint8_t(kTagEntityId));
      out.put(uint32_t(reinterpret_cast<uintptr_t>(p)));
      return;
    }
    case OT_ARRAY:
    case OT_TABLE:
    case OT_INSTANCE:
      return write_shared(vm, idx, out, depth);
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
      check_output_depth(depth);
      return write_closure(vm, idx, out, depth);
    default:
      throw_output("unsupported Squirrel data type %X", unsigned(type));
  }
}

}  // namespace

void save_script_data(const sqbind::SqObject& value, OutputStream& out) {
  if (!value.vm) {
    out.put(uint8_t(kTagNull));
    return;
  }
  StackRestore restore(value.vm);
  ForgetSavedClasses forget;
  sq_pushobject(value.vm, value.obj);
  write_value(value.vm, -1, out, 0);
}
