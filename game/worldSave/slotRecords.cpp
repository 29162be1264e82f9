// Script values and sounds in component records.
#include "fieldRecords.h"
#include "fmod_studio.h"
#include "gen/gameobjCopyOps.h"
#include "misc/qy_fatal.h"
#include "scriptData.h"
#include "sound.h"
#include "worldScriptVm.h"

// A component's script slot holds nothing until component script values land
// with the components' script hooks; until then it is written as null, and a
// value read from a save is logged and released.
void save_field(const ScriptSlot& v, OutputStream& out) {
  ASSERT(!v.ref);
  save_script_data(sqbind::SqObject(), out);
}

void load_field(ScriptSlot& v, InputStream& in) {
  int start = in.tell();
  HSQOBJECT raw;
  deserialize(raw, in);
  if (!sq_isnull(raw)) debug("script value at %X dropped: components hold no script values in this build", unsigned(start));
  sq_release(get_world_script_vm(), &raw);
  v.ref = nullptr;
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
