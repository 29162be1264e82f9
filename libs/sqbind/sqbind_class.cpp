// Native classes in a VM: registration under their type tags, native objects
// turned into script instances, and the reports of failed instance lookups.
//
// A bound class lives in two slots: root[name], where scripts find it, and
// registry[tag as a user pointer], where native code finds it without caring
// whether a script replaced the global name.
#include <cxxabi.h>

#include <cstdlib>

#include "misc/qy_fatal.h"
#include "misc/qy_utils.h"
#include "squirrel/sqbind_class.h"
#include "squirrel/sqbind_guard.h"

namespace sqbind {

namespace {

char held_error_key;  // its address keys the registry slot holding the last thrown error

}  // namespace

// Takes the VM's last error as msg and also parks it in the registry under held_error_key. That
// slot keeps the string referenced after the VM's last error changes, until the next SquirrelError
// built from a VM replaces it.
SquirrelError::SquirrelError(SQVM* vm) : msg("unknown error") {
  const SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, &held_error_key);
  sq_getlasterror(vm);
  const char* s = nullptr;
  if (SQ_SUCCEEDED(sq_getstring(vm, -1, &s))) msg = s;
  // The error is stored whatever its type; one that isn't a string leaves msg at "unknown error".
  sq_rawset(vm, -3);
  sq_settop(vm, top);
}

void throw_type_error() { throw SquirrelError("sq_get*() failed (type error)"); }

namespace {

// The compiler's name of a type, demangled when it can be.
TempString<256> type_name(const std::type_info& t) {
  int status = 0;
  char* plain = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  TempString<256> r;
  const char* name = status == 0 && plain ? plain : t.name();
  // Cuts long names to 255 characters, leaving room for the terminator. This must precede the
  // free, since name may point into plain.
  r.set(name, strlen(name) < 255 ? -1 : 255);
  free(plain);
  return r;
}

void* slot_tag(SQVM* vm, int idx) {
  HSQOBJECT o;
  SQUserPointer tag = nullptr;
  sq_getstackobj(vm, idx, &o);
  if (SQ_FAILED(sq_getobjtypetag(&o, &tag))) tag = nullptr;
  return tag;
}

template <size_t N>
const char* detached_text(char (&buf)[N], const char* cls) {
  return sformat(buf, "%s instance used after its native object was moved or freed", cls);
}

// Fatal failures of create_class, after popping what the failing step pushed.
[[noreturn]] void class_fatal(SQVM* vm, int pops, const char* format, const char* name) {
  sq_pop(vm, pops);
  fatal(format, name);
}

}  // namespace

// Finds or makes the class and ends with root[name] and registry[typeTag] holding the same object.
// A value already under name is reused and baseName is then ignored; otherwise a given base must
// be in the root table before this call. Failures are fatal, not thrown.
SqObject create_class(SQVM* vm, const char* name, const char* baseName, void* typeTag) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushstring(vm, name, -1);
  // The second copy of name is consumed by this lookup, found or not; the first stays beneath as
  // the key for sq_newslot. So the stack is root, name, class when cls is taken.
  if (SQ_FAILED(sq_get(vm, -3))) {
    if (baseName) {
      sq_pushstring(vm, baseName, -1);
      if (SQ_FAILED(sq_get(vm, -3))) fatal("no base class '%s' bound for '%s'", baseName, name);
    }
    if (SQ_FAILED(sq_newclass(vm, baseName ? SQTrue : SQFalse))) class_fatal(vm, 2, "can't create class '%s'", name);
  }
  SqObject cls(vm, -1);
  if (SQ_FAILED(sq_settypetag(vm, -1, typeTag))) class_fatal(vm, 3, "can't set type tag for class '%s'", name);
  if (SQ_FAILED(sq_newslot(vm, -3, SQFalse))) class_fatal(vm, 1, "can't register class '%s' in root table", name);
  sq_poptop(vm);
  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, typeTag);
  sq_pushobject(vm, cls.obj);
  if (SQ_FAILED(sq_newslot(vm, -3, SQFalse))) class_fatal(vm, 1, "can't register class '%s' in registry table", name);
  sq_poptop(vm);
  return cls;
}

bool init_instance(void* object, SQVM* vm, SQRELEASEHOOK hook) {
  if (SQ_FAILED(sq_setinstanceup(vm, 1, object))) {
    debug("failed to init scripted object %p", object);
    throw SquirrelError("can't set scripted instance user pointer");
  }
  // The hook goes on only after the pointer is set, so when this throws, the object still belongs
  // to the caller, which has to free it.
  if (hook) sq_setreleasehook(vm, 1, hook);
  return true;
}

namespace {

// Pushes the new instance, or restores the stack height and gives the failure's text.
const char* try_push_instance(SQVM* vm, void* object, void* typeTag, SQRELEASEHOOK hook) {
  SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, typeTag);
  if (SQ_FAILED(sq_rawget(vm, -2)) || sq_gettype(vm, -1) != OT_CLASS) {
    sq_settop(vm, top);
    return "can't get script class";
  }
  sq_remove(vm, -2);
  if (SQ_FAILED(sq_createinstance(vm, -1))) {
    sq_settop(vm, top);
    return "can't create script instance";
  }
  sq_remove(vm, -2);
  if (SQ_FAILED(sq_setinstanceup(vm, -1, object))) {
    sq_settop(vm, top);
    return "can't set instance user pointer";
  }
  // Set last: the failures above drop the instance before this hook is on it, so the object isn't
  // released with it and push_vec4 can free its block exactly once.
  if (hook) sq_setreleasehook(vm, -1, hook);
  return nullptr;
}

}  // namespace

bool push_instance(SQVM* vm, void* object, void* typeTag, const char* className, SQRELEASEHOOK hook) {
  if (!object) {
    sq_pushnull(vm);
    return true;
  }
  if (const char* failure = try_push_instance(vm, object, typeTag, hook)) {
    debug("failed to create %s", className);
    throw SquirrelError(failure);
  }
  return true;
}

void dump_get_instance_error(SQVM* vm, int idx) {
  StackOnThrow restore(vm);
  if (sq_gettype(vm, idx) == OT_INSTANCE) {
    SQUserPointer up = nullptr;
    sq_getinstanceup(vm, idx, &up, nullptr, SQFalse);
    debug("instance UP: %p", up);
    // Walks from the instance's class up its bases: sq_getbase pushes the base, or null past the
    // root class, and removing the class beneath keeps one entry on the stack. For a class with
    // one base this logs two lines, then pops the null.
    sq_getclass(vm, idx);
    while (sq_gettype(vm, -1) == OT_CLASS) {
      HSQOBJECT c;
      sq_getstackobj(vm, -1, &c);
      debug("  class %p tag %p", static_cast<void*>(c._unVal.pClass), slot_tag(vm, -1));
      sq_getbase(vm, -1);
      sq_remove(vm, -2);
    }
    sq_poptop(vm);
  }
  sq_getlasterror(vm);
  const char* last = nullptr;
  if (SQ_FAILED(sq_getstring(vm, -1, &last))) throw SquirrelError("sq_get*() failed (type error)");
  debug("last error: %s", last);
  sq_poptop(vm);
}

void instance_error(SQVM* vm, int idx, const std::type_info& expected, void* tag) {
  if (is_detached(vm, idx)) {
    // The buffer outlives this frame, so the text can travel with the exception; the next detached
    // error thrown here on the same thread overwrites it.
    static thread_local char text[256];
    throw SquirrelError(detached_text(text, type_name(expected).buf));
  }
  dump_get_instance_error(vm, idx);
  debug("expected %s (tag %p), got tag %p", type_name(expected).buf, tag, slot_tag(vm, idx));
  throw SquirrelError("getInst: invalid argument type");
}

SQInteger invalid_this_error(SQVM* vm, const std::type_info& cls, void* tag, const std::type_info& sig) {
  // A local buffer is enough here, as sq_throwerror makes a VM string of the text before this
  // returns.
  char buf[512];
  if (is_detached(vm, 1)) return sq_throwerror(vm, detached_text(buf, type_name(cls).buf));
  dump_get_instance_error(vm, 1);
  sformat(buf, "invalid 'this' (tag %p) in C++ method call for %s (tag %p), %s", slot_tag(vm, 1),
          type_name(cls).buf, tag, type_name(sig).buf);
  return sq_throwerror(vm, buf);
}

namespace {

// const[name] = the value on the stack top.
void store_constant(SQVM* vm, const char* name) {
  // With the value, the table and the name pushed, index -3 is the value, copied up for
  // sq_newslot. The last pop removes the table and the original value, so the caller's push is
  // consumed.
  sq_pushconsttable(vm);
  sq_pushstring(vm, name, -1);
  sq_push(vm, -3);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 2);
}

}  // namespace

void bindConstant(SQVM* vm, const char* name, int value) {
  sq_pushinteger(vm, value);
  store_constant(vm, name);
}

void bindConstant(SQVM* vm, const char* name, float value) {
  sq_pushfloat(vm, value);
  store_constant(vm, name);
}

// Scripts get a single-precision float: 16777217.0 is stored as 16777216.
void bindConstant(SQVM* vm, const char* name, double value) { bindConstant(vm, name, float(value)); }

void bindConstant(SQVM* vm, const char* name, const char* value) {
  sq_pushstring(vm, value, -1);
  store_constant(vm, name);
}

}  // namespace sqbind
