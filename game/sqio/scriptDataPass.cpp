#include <sparsehash/dense_hash_map>

#include "misc/qy_fatal.h"
#include "scriptData.h"
#include "scriptDataPass.h"

DynArray<sqbind::SqObject> script_data_objects;

namespace {

// Reference numbers by object identity, filled by the writer only: the same
// numbers as a scan of script_data_objects, without a save quadratic in them.
struct SavedObjectIndex : google::dense_hash_map<const void*, int> {
  SavedObjectIndex() {
    set_empty_key(nullptr);
    set_deleted_key(reinterpret_cast<const void*>(1));
  }
};
SavedObjectIndex saved_object_index;

// The table keeps its room: the next pass of a similar size grows it no more.
void end_pass() {
  script_data_objects.eraseAll();
  saved_object_index.clear();
}

}  // namespace

int find_saved_object(const HSQOBJECT& o) {
  auto found = saved_object_index.find(o._unVal.pRefCounted);
  return found == saved_object_index.end() ? -1 : found->second;
}

void add_saved_object(SQVM* vm, int idx) {
  add_loaded_object(vm, idx);
  saved_object_index[script_data_objects.back().obj._unVal.pRefCounted] = script_data_objects.size() - 1;
}

void add_loaded_object(SQVM* vm, int idx) { script_data_objects.push(sqbind::SqObject(vm, idx)); }

void finish_saving_script_data(OutputStream&) {
  debug("%d script objects saved", script_data_objects.size());
  end_pass();
}

void abandon_script_data_pass() { end_pass(); }
