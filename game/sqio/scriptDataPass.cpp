#include <sparsehash/dense_hash_map>

#include <cstdint>

#include "misc/qy_fatal.h"
#include "scriptData.h"
#include "scriptDataPass.h"

ScriptDataObjects script_data_objects;

void ScriptDataObjects::add(SQVM* vm, int idx) {
  HSQOBJECT o;
  sq_getstackobj(vm, idx, &o);
  int slot = raw.size() % kChunk;
  if (slot == 0) {
    sq_newarray(vm, kChunk);
    chunks.push(sqbind::SqObject(vm, -1));
    sq_poptop(vm);
  }
  sq_pushobject(vm, chunks.back().obj);
  sq_pushinteger(vm, slot);
  sq_pushobject(vm, o);
  sq_rawset(vm, -3);
  sq_poptop(vm);
  raw.push(o);
}

// The ending pass can then judge an instance by its class without reading the
// instance again, long out of the cache by then.
void ScriptDataObjects::addLoaded(SQVM* vm, int idx) {
  SQClass* cls = nullptr;
  if (sq_gettype(vm, idx) == OT_INSTANCE && SQ_SUCCEEDED(sq_getclass(vm, idx))) {
    HSQOBJECT c;
    sq_getstackobj(vm, -1, &c);
    cls = c._unVal.pClass;
    sq_poptop(vm);
  }
  classes.push(cls);
  add(vm, idx);
}

void ScriptDataObjects::clear() {
  raw.eraseAll();
  chunks.eraseAll();
  classes.eraseAll();
}

namespace {

// Heap objects are 16-byte aligned: their low bits say nothing, and the table
// masks the hash to its size.
struct ObjectHash {
  size_t operator()(const void* p) const {
    uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(p)) >> 4;
    return size_t(x ^ (x >> 16));
  }
};

// Reference numbers by object identity, filled by the writer only: the same
// numbers as a scan of script_data_objects, without a save quadratic in them.
struct SavedObjectIndex : google::dense_hash_map<const void*, int, ObjectHash> {
  SavedObjectIndex() {
    set_empty_key(nullptr);
    set_deleted_key(reinterpret_cast<const void*>(1));
  }
};
SavedObjectIndex saved_object_index;

// The tables keep their room: the next pass of a similar size grows them no more.
void end_pass() {
  script_data_objects.clear();
  if (!saved_object_index.empty()) saved_object_index.clear_no_resize();
}

}  // namespace

int number_saved_object(SQVM* vm, int idx) {
  HSQOBJECT o;
  sq_getstackobj(vm, idx, &o);
  auto [slot, added] = saved_object_index.insert({o._unVal.pRefCounted, script_data_objects.size()});
  if (!added) return slot->second;
  script_data_objects.add(vm, idx);
  return -1;
}

void add_loaded_object(SQVM* vm, int idx) { script_data_objects.addLoaded(vm, idx); }

void finish_saving_script_data(OutputStream&) {
  debug("%d script objects saved", script_data_objects.size());
  end_pass();
}

void abandon_script_data_pass() { end_pass(); }
