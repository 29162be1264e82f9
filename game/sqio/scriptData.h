// The script-data flavour of the save format: any graph of script values of
// one VM, with arrays, tables and instances shared by reference across a pass
// of many calls into one stream, functions and methods by their global names,
// script instances by class name with their "persistent" members, vec4f and
// BitMap values and entity ids.
//
// A pass: save_script_data (or load_script_data) of the globals table first,
// then any number of values, then finish_saving_script_data (or
// finish_loading_script_data). A caller whose pass fails part-way calls
// abandon_script_data_pass so that the next pass starts clean.
#pragma once

#include "misc/qy_streams.h"
#include "squirrel/sqbind_func.h"

// The arrays, tables, instances and entity ids of the current pass, in
// reference order. The pass holds them through script arrays of a fixed size:
// a reference of the VM's own (sq_addref) is an entry in its reference table,
// which cost every object of a big pass two hash updates coming and two going,
// and one growing array would touch every object held so far at each growth.
class ScriptDataObjects {
 public:
  int size() const { return raw.size(); }
  bool empty() const { return raw.empty(); }
  const HSQOBJECT& operator[](int i) const { return raw[i]; }
  // Appends the value at stack index idx.
  void add(SQVM* vm, int idx);
  // Appends the value at stack index idx, just read, noting an instance's class.
  void addLoaded(SQVM* vm, int idx);
  // The class of loaded object i when it is an instance, else null.
  SQClass* loadedClass(int i) const { return i < classes.size() ? classes[i] : nullptr; }
  // Lets go of every object; the room stays for the next pass.
  void clear();

 private:
  static constexpr int kChunk = 1024;
  DynArray<HSQOBJECT> raw;            // alive while `chunks` hold them
  DynArray<sqbind::SqObject> chunks;  // script arrays of kChunk slots, raw's values in order
  DynArray<SQClass*> classes;         // in a load pass, per object: its class when an instance
};
extern ScriptDataObjects script_data_objects;

void save_script_data(const sqbind::SqObject& value, OutputStream& out);
// `out` receives the value with one reference added on vm; its previous content
// is overwritten, not released.
void load_script_data(HSQOBJECT& out, InputStream& in, SQVM* vm);
void finish_saving_script_data(OutputStream& out);
// Sets the saved globals and calls the loaded objects' onLoaded; the pass ends
// even when a call fails.
void finish_loading_script_data(SQVM* vm);
// Drops the objects of the current pass without calling anything.
void abandon_script_data_pass();

// vec4f and BitMap: sub-tag and payload; false for any other instance.
bool save_custom_script_instance(const sqbind::SqObject& instance, OutputStream& out);
// Pushes the new instance; false for an unknown sub-tag.
bool load_custom_script_instance(uint8_t subTag, InputStream& in, SQVM* vm);

// The same on the world-script VM.
void serialize(HSQOBJECT value, OutputStream& out);
void deserialize(HSQOBJECT& value, InputStream& in);
void serialize(sqbind::SqFunc<int>& func, OutputStream& out);
void deserialize(sqbind::SqFunc<int>& func, InputStream& in);
