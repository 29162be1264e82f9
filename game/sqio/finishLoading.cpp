#include "misc/qy_fatal.h"
#include "scriptData.h"

namespace {

// Natives, classes and the script's own functions are the program, not its
// state: a save never replaces them.
bool is_protected_global(SQVM* vm, int rootIdx, int keyIdx) {
  sq_push(vm, keyIdx);
  if (SQ_FAILED(sq_rawget(vm, rootIdx))) return false;
  SQObjectType type = sq_gettype(vm, -1);
  sq_poptop(vm);
  return type == OT_NATIVECLOSURE || type == OT_CLASS || type == OT_CLOSURE;
}

void set_globals(SQVM* vm, const sqbind::SqObject& globals) {
  if (!globals.isTable()) {
    debug("saved script globals are not a table: none set");
    return;
  }
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  int rootIdx = int(top) + 1;
  sq_pushobject(vm, globals.obj);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    const SQChar* name = nullptr;
    if (SQ_FAILED(sq_getstring(vm, -2, &name))) {
      debug("saved script global with a key that is not a string skipped");
    } else if (is_protected_global(vm, rootIdx, -2)) {
      debug("saved script global %s not set: the script defines it", name);
    } else {
      debug("setting script global %s", name);
      sq_push(vm, -2);
      sq_push(vm, -2);
      sq_newslot(vm, rootIdx, SQFalse);
    }
    sq_pop(vm, 2);
  }
  sq_settop(vm, top);
}

// True when the class at the stack top can hand an instance an onLoaded: it has
// such a member, or a script-written _get could make one up. A native _get (as
// vec4f's) answers only its own keys, at the cost of a script error here.
bool class_may_have_on_loaded(SQVM* vm, const HSQOBJECT& name) {
  sq_pushobject(vm, name);
  if (SQ_SUCCEEDED(sq_rawget(vm, -2))) return true;
  sq_pushstring(vm, "_get", 4);
  return SQ_SUCCEEDED(sq_rawget(vm, -2)) && sq_gettype(vm, -1) == OT_CLOSURE;
}

// With a table at the stack top: it holds onLoaded itself, or its delegate could
// give one (the built-in table methods are natives). A failed sq_get costs a
// raised script error; most loaded tables would pay it.
bool table_may_have_on_loaded(SQVM* vm, const HSQOBJECT& name) {
  sq_pushobject(vm, name);
  if (SQ_SUCCEEDED(sq_rawget(vm, -2))) return true;
  sq_getdelegate(vm, -1);
  return sq_gettype(vm, -1) != OT_NULL;
}

// Most loaded objects have no onLoaded: a plain lookup spares them the bound
// function reference.
bool has_script_on_loaded(SQVM* vm, const HSQOBJECT& object, const HSQOBJECT& name) {
  SQInteger top = sq_gettop(vm);
  sq_pushobject(vm, object);
  bool found;
  if (sq_isinstance(object)) {
    sq_getclass(vm, -1);
    found = class_may_have_on_loaded(vm, name);
  } else {
    found = table_may_have_on_loaded(vm, name);
  }
  sq_settop(vm, top + 1);
  if (found) {
    sq_pushobject(vm, name);
    found = SQ_SUCCEEDED(sq_get(vm, -2)) && sq_gettype(vm, -1) == OT_CLOSURE;
  }
  sq_settop(vm, top);
  return found;
}

// Whether a class's instances can answer "onLoaded" with a script function. Not
// when the class has no such member and no script _get, nor when the member is
// a method other than a script function (vec4f's native one): a method is the
// class's, the same for every instance. A field or a script _get is looked up
// in each instance.
bool class_may_give_on_loaded(SQVM* vm, SQClass* cls, const HSQOBJECT& name) {
  SQInteger top = sq_gettop(vm);
  HSQOBJECT c;
  c._type = OT_CLASS;
  c._unVal.pClass = cls;
  sq_pushobject(vm, c);
  sq_pushobject(vm, name);
  HSQMEMBERHANDLE member;
  bool may;
  if (SQ_FAILED(sq_getmemberhandle(vm, -2, &member))) {
    sq_pushstring(vm, "_get", 4);
    may = SQ_SUCCEEDED(sq_rawget(vm, -2)) && sq_gettype(vm, -1) == OT_CLOSURE;
  } else if (!member._static) {
    may = true;
  } else {
    may = SQ_SUCCEEDED(sq_getbyhandle(vm, -1, &member)) && sq_gettype(vm, -1) == OT_CLOSURE;
  }
  sq_settop(vm, top);
  return may;
}

// The verdicts of one ending pass; an onLoaded may change a class (add or
// replace a method), so a call forgets them.
class ClassVerdicts {
 public:
  bool mayGive(SQVM* vm, SQClass* cls, const HSQOBJECT& name) {
    for (const Verdict& v : known)
      if (v.cls == cls) return v.may;
    bool may = class_may_give_on_loaded(vm, cls, name);
    known.push(Verdict{cls, may});
    return may;
  }
  void forget() { known.clear(); }

 private:
  struct Verdict {
    SQClass* cls;
    bool may;
  };
  DynArray<Verdict> known;
};

// The loaded tables lie scattered over memory once earlier objects were freed in
// graph order, and the pass looks into each: their fields are hinted kFar
// objects ahead, the slot of the name (found through those fields) kNear ahead.
void hint_ahead(int i, const HSQOBJECT& name) {
  constexpr int kNear = 8, kFar = 16;
  int n = script_data_objects.size();
  if (i + kFar < n && sq_istable(script_data_objects[i + kFar])) sq_prefetchobject(&script_data_objects[i + kFar]);
  if (i + kNear < n) sq_prefetchslot(&script_data_objects[i + kNear], &name);
}

void call_on_loaded(SQVM* vm) {
  debug("calling onLoaded() on script objects");
  sq_pushstring(vm, "onLoaded", -1);
  sqbind::SqObject name(vm, -1);
  sq_poptop(vm);
  ClassVerdicts verdicts;
  for (int i = 0; i < script_data_objects.size(); i++) {
    hint_ahead(i, name.obj);
    const HSQOBJECT& raw = script_data_objects[i];
    if (!sq_istable(raw) && !sq_isinstance(raw)) continue;
    SQClass* cls = script_data_objects.loadedClass(i);
    if (cls && !verdicts.mayGive(vm, cls, name.obj)) continue;
    if (!has_script_on_loaded(vm, raw, name.obj)) continue;
    sqbind::SqObject object(raw, vm);
    sqbind::SqFunc<void> onLoaded(vm, object, "onLoaded");
    if (onLoaded.isNull() || sq_type(onLoaded.func.obj) != OT_CLOSURE) continue;
    onLoaded();
    verdicts.forget();
  }
}

struct EndPass {
  ~EndPass() { abandon_script_data_pass(); }
};

}  // namespace

void finish_loading_script_data(SQVM* vm) {
  EndPass end;
  debug("%d script objects loaded", script_data_objects.size());
  if (script_data_objects.empty()) return;
  set_globals(vm, sqbind::SqObject(script_data_objects[0], vm));
  call_on_loaded(vm);
}
