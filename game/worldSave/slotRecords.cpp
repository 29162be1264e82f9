// Script values and sounds in component records.
#include "fieldRecords.h"
#include "fmod_studio.h"
#include "gen/gameobjCopyOps.h"
#include "misc/qy_fatal.h"
#include "scriptData.h"
#include "sound.h"
#include "sqioFormat.h"
#include "worldScriptVm.h"

namespace {

// An empty slot saved empty (most are) is taken off a memory stream's window
// here: a trip through the script-data reader for its one byte cost a call
// chain per slot. Without a running world script the reader reports that.
bool take_empty_value(ScriptSlot& v, InputStream& in) {
  int left;
  const uint8_t* p = in.unreadWindow(left);
  if (left == 0 || p[0] != kTagNull || !get_world_script_vm()) return false;
  in.take(1);
  sq_resetobject(&v);
  return true;
}

}  // namespace

// A component's script value through the script-data format, so a value the
// globals or another component also hold is written once and shared on load.
void save_field(const ScriptSlot& v, OutputStream& out) {
  SQVM* vm = get_world_script_vm();
  save_script_data(vm ? sqbind::SqObject(v, vm) : sqbind::SqObject(), out);
}

// The loaded value's reference becomes the slot's; the value the slot held
// before (a new Behavior's table) is released. Most slots held nothing and
// are read in place: the reader writes the slot only once the value is read,
// and a copy of a value just written field by field would stall the load.
void load_field(ScriptSlot& v, InputStream& in) {
  if (sq_isnull(v)) {
    if (!take_empty_value(v, in)) deserialize(static_cast<SQObject&>(v), in);
    return;
  }
  HSQOBJECT raw;
  deserialize(raw, in);
  script_release(v);
  static_cast<SQObject&>(v) = raw;
}

// The path of the playing sound's event as FMOD reports it (its length counts
// the terminator); no sound, instance or description writes length 0.
void save_field(SoundProxy* const& proxy, OutputStream& out) {
  FMOD::Studio::EventDescription* description = nullptr;
  if (!proxy || !proxy->instance || proxy->instance->getDescription(&description) != FMOD_OK) {
    out.put(uint8_t(0));
    return;
  }
  char path[256];
  int length = 0;
  description->getPath(path, sizeof path, &length);
  out.writeShortString(path, length);
}

// A path makes a new sound of that event, created and not started; an event
// that cannot be found or instanced leaves the sound without an instance.
void load_field(SoundProxy*& proxy, InputStream& in) {
  char path[256];
  in.getShortString(path);
  drop_ref(proxy);
  if (!path[0]) return;
  proxy = new SoundProxy;
  proxy->instance = load_sound_event(path);
}
