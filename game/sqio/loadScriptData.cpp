#include <algorithm>
#include <cstring>

#include "entityIdRemap.h"
#include "misc/qy_fatal.h"
#include "scriptData.h"
#include "scriptDataPass.h"
#include "sqioFormat.h"

namespace {

void read_value(InputStream& in, SQVM* vm, int depth);

// The text of a name read from the stream, for messages.
const char* name_text(SQVM* vm, int idx) {
  const SQChar* s = nullptr;
  return SQ_SUCCEEDED(sq_getstring(vm, idx, &s)) ? s : "?";
}

// With a container and a name on the stack, pushes the container's member of
// that name when it exists and is of one of the two types.
bool push_member(SQVM* vm, SQObjectType type, SQObjectType otherType) {
  sq_push(vm, -1);
  if (SQ_FAILED(sq_rawget(vm, -3))) return false;
  SQObjectType found = sq_gettype(vm, -1);
  if (found == type || found == otherType) return true;
  sq_poptop(vm);
  return false;
}

void read_named_function(uint8_t tag, InputStream& in, SQVM* vm, int depth) {
  SQInteger start = sq_gettop(vm);
  sq_pushroottable(vm);
  read_plain(in, vm, 0);
  bool found = tag == kTagFunction ? push_member(vm, OT_CLOSURE, OT_NATIVECLOSURE) : push_member(vm, OT_CLASS, OT_CLASS);
  if (!found) throw_input(in, "No '%s' %s in script", name_text(vm, -1), tag == kTagFunction ? "function" : "class");
  if (tag == kTagMethod) {
    read_plain(in, vm, 0);
    if (!push_member(vm, OT_CLOSURE, OT_NATIVECLOSURE))
      throw_input(in, "No '%s' method in script class %s", name_text(vm, -1), name_text(vm, -3));
  }
  sqbind::SqObject function(vm, -1);
  sq_settop(vm, start);
  sq_pushobject(vm, function.obj);
  read_value(in, vm, depth + 1);
  if (sq_gettype(vm, -1) == OT_NULL) {
    sq_poptop(vm);
    return;
  }
  if (SQ_FAILED(sq_bindenv(vm, -2))) throw_input(in, "Can't bind environment to closure");
  sq_remove(vm, -2);
}

void read_new_array(InputStream& in, SQVM* vm, int depth) {
  uint32_t n = read_bounded_count(in, 1, "array count");
  sq_newarray(vm, SQInteger(n));
  add_loaded_object(vm, -1);
  for (uint32_t i = 0; i < n; i++) {
    sq_pushinteger(vm, SQInteger(i));
    read_value(in, vm, depth + 1);
    sq_rawset(vm, -3);
  }
}

void read_new_table(InputStream& in, SQVM* vm, int depth) {
  uint32_t n = read_bounded_count(in, 2, "table count");
  sq_newtableex(vm, SQInteger(n));
  add_loaded_object(vm, -1);
  for (uint32_t i = 0; i < n; i++) {
    int keyPos = in.tell();
    read_value(in, vm, depth + 1);
    read_value(in, vm, depth + 1);
    if (SQ_FAILED(sq_newslot(vm, -3, SQFalse))) throw InputStream::Exception("invalid table key in loadScriptData", keyPos);
  }
}

// Instances of one class follow one another in a save, and nothing runs a
// script while one value loads, so the root table stays as it is: the class
// found for the last name is taken again while the next name's saved bytes
// are the same. Held for one call of load_script_data only.
struct LastInstanceClass {
  DynArray<uint8_t> name;  // the name as saved: tag, length, characters
  sqbind::SqObject cls;
  void forget() {
    name.clear();
    cls = sqbind::SqObject();
  }
};
LastInstanceClass last_instance_class;

// Pushes the class when the saved name that comes next is the last one, consuming it.
bool push_last_instance_class(InputStream& in, SQVM* vm) {
  int n = last_instance_class.name.size(), left;
  const uint8_t* p = in.unreadWindow(left);
  if (n == 0 || left < n || memcmp(p, last_instance_class.name.data, size_t(n)) != 0) return false;
  in.take(n);
  sq_pushobject(vm, last_instance_class.cls.obj);
  return true;
}

// Pushes the root table, the name read from the stream and its class. The
// name's bytes are kept only when the window held all of them: a buffered
// file refills its window mid-read, and then what lies at the old place is not
// the name.
void push_named_class(InputStream& in, SQVM* vm) {
  int left;
  const uint8_t* p = in.unreadWindow(left);
  const int start = in.tell();
  sq_pushroottable(vm);
  read_plain(in, vm, 0);
  if (!push_member(vm, OT_CLASS, OT_CLASS)) throw_input(in, "No '%s' class in script", name_text(vm, -1));
  const int used = in.tell() - start;
  if (used > 0 && in.unreadWindow(left) == p + used && p[0] == kTagString) {
    last_instance_class.name.resize(used);
    memcpy(last_instance_class.name.data, p, size_t(used));
    last_instance_class.cls = sqbind::SqObject(vm, -1);
  }
}

void read_new_instance(InputStream& in, SQVM* vm, int depth) {
  SQInteger start = sq_gettop(vm);
  bool again = push_last_instance_class(in, vm);
  if (!again) push_named_class(in, vm);
  if (SQ_FAILED(sq_createinstance(vm, -1))) {
    const auto* saved = reinterpret_cast<const char*>(last_instance_class.name.data);
    if (!again) throw_input(in, "Can't create instance of %s", name_text(vm, -2));
    throw_input(in, "Can't create instance of %.*s", last_instance_class.name.size() - 5, saved + 5);
  }
  while (sq_gettop(vm) > start + 1) sq_remove(vm, -2);  // the class, with the root table and the name if looked up
  add_loaded_object(vm, -1);
  uint32_t n = read_bounded_count(in, 2, "member count");
  for (uint32_t i = 0; i < n; i++) {
    read_value(in, vm, depth + 1);
    read_value(in, vm, depth + 1);
    if (SQ_FAILED(sq_rawset(vm, -3))) throw InputStream::Exception("error setting Squirrel instance member value", -1);
  }
}

void push_entity_id(InputStream& in, SQVM* vm) {
  GameObjId id;
  deserialize(id, in);
  sq_pushuserpointer(vm, reinterpret_cast<SQUserPointer>(uintptr_t(id.id)));
}

void read_new_object(uint8_t subTag, InputStream& in, SQVM* vm, int depth) {
  switch (subTag) {
    case kTagArray:
      return read_new_array(in, vm, depth);
    case kTagTable:
      return read_new_table(in, vm, depth);
    case kTagInstance:
      return read_new_instance(in, vm, depth);
    case kTagEntityId:
      push_entity_id(in, vm);
      return add_loaded_object(vm, -1);
    default:
      if (!load_custom_script_instance(subTag, in, vm))
        throw_input(in, "unknown Squirrel data type (new obj) %X", unsigned(subTag));
      add_loaded_object(vm, -1);
  }
}

// A reference names an object loaded long before, scattered over memory once
// earlier objects were freed in graph order, and pushing it adds to its count:
// a cache miss the reader would wait for. The bytes a little ahead are scanned
// for what looks like a reference, and that object is hinted. A byte that only
// looks like one costs a useless hint, nothing more.
const uint8_t* references_hinted_to = nullptr;

void hint_references_ahead(InputStream& in) {
  constexpr int kAhead = 256;
  int n;
  const uint8_t* p = in.unreadWindow(n);
  if (n < 5) return;
  const uint8_t* end = p + std::min(n, kAhead);
  if (references_hinted_to > p) p = references_hinted_to;
  int count = script_data_objects.size();
  for (; p + 5 <= end; p++) {
    p = static_cast<const uint8_t*>(memchr(p, kTagReference, size_t(end - 4 - p)));
    if (!p) break;
    int32_t index;
    memcpy(&index, p + 1, 4);
    if (index >= 0 && index < count) sq_prefetchobject(&script_data_objects[index]);
  }
  references_hinted_to = std::max(references_hinted_to, end - 4);
}

void push_reference(InputStream& in, SQVM* vm) {
  hint_references_ahead(in);
  int32_t index;
  in.get(index);
  int count = script_data_objects.size();
  if (index < 0 || index >= count) {
    debug("loaded index %d, have %d objects", index, count);
    throw_input(in, "script object ref index out of range");
  }
  sq_pushobject(vm, script_data_objects[index]);
}

// Tags 7 to 12; tag 10 reads its sub-tag into subTag.
void read_tagged(uint8_t tag, uint8_t& subTag, InputStream& in, SQVM* vm, int depth) {
  switch (tag) {
    case kTagFunction:
    case kTagMethod:
      check_input_depth(in, depth);
      return read_named_function(tag, in, vm, depth);
    case kTagNewObject:
      check_input_depth(in, depth);
      in.get(subTag);
      return read_new_object(subTag, in, vm, depth);
    case kTagReference:
      return push_reference(in, vm);
    case kTagEntityId:
      return push_entity_id(in, vm);
    default:
      throw_input(in, "unknown Squirrel data type in loadScriptData: %X", unsigned(tag));
  }
}

// Pushes the value whose tag was just read.
void read_tagged_value(uint8_t tag, InputStream& in, SQVM* vm, int depth) {
  SQInteger top = sq_gettop(vm);
  uint8_t subTag = 0;
  if (!read_scalar(tag, in, vm)) read_tagged(tag, subTag, in, vm, depth);
  if (sq_gettop(vm) != top + 1)
    fatal("Squirrel stack mismatch (%d/%d) in loadScriptData, dataType: %d %d", int(sq_gettop(vm)), int(top + 1), tag,
          subTag);
}

void read_value(InputStream& in, SQVM* vm, int depth) {
  uint8_t tag;
  in.get(tag);
  read_tagged_value(tag, in, vm, depth);
}

}  // namespace

void load_script_data(HSQOBJECT& out, InputStream& in, SQVM* vm) {
  uint8_t tag;
  in.get(tag);
  if (tag == kTagNull) {  // most saved script slots are empty: no trip through the VM's stack
    sq_resetobject(&out);
    return;
  }
  StackRestore restore(vm);
  references_hinted_to = nullptr;
  struct Forget {
    ~Forget() { last_instance_class.forget(); }
  } forget;
  try {
    read_tagged_value(tag, in, vm, 0);
  } catch (const sqbind::SquirrelError& e) {
    throw_input(in, "%s", e.msg);
  }
  sq_getstackobj(vm, -1, &out);
  sq_addref(vm, &out);
}
