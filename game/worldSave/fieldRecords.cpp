/*
 * Each save_field has a load_field that reads the same parts in the same order, as nothing written
 * here marks where a field begins. Lists start with a 32-bit count, which read_count checks before
 * the list is resized. Ids, alone or inside lists and events, go through their own serialize and
 * deserialize.
 */
#include "fieldRecords.h"

#include "saveCounts.h"

void save_field(const bool& v, OutputStream& out) { out.put(uint8_t(v ? 1 : 0)); }

void load_field(bool& v, InputStream& in) {
  uint8_t b;
  in.get(b);
  v = b != 0;
}

void save_field(const GameObjId& id, OutputStream& out) { serialize(id, out); }
void load_field(GameObjId& id, InputStream& in) { deserialize(id, in); }

void save_field(const String& s, OutputStream& out) { out.put(s); }
void load_field(String& s, InputStream& in) { in.get(s); }

void save_field(const IdList& ids, OutputStream& out) {
  out.put(uint32_t(ids.size()));
  for (const GameObjId& id : ids) serialize(id, out);
}

void load_field(IdList& ids, InputStream& in) {
  // The cap is 536870911 ids, so at 4 bytes each they total at most 2147483644, within a signed
  // 32-bit int.
  uint32_t n = read_count(in, 0x7FFFFFFFu / 4, 4, "id count");
  ids.resize(int(n));
  for (GameObjId& id : ids) deserialize(id, in);
}

// fof, imp, obj, pos, time, type: 36 bytes.
void save_field(const PercEvents& events, OutputStream& out) {
  out.put(uint32_t(events.size()));
  for (const PercEvent& e : events) {
    out.put(e.fof);
    out.put(e.imp);
    serialize(e.obj, out);
    out.put(e.pos);
    out.put(e.time);
    out.put(e.type);
  }
}

void load_field(PercEvents& events, InputStream& in) {
  uint32_t n = read_count(in, PercEvents::MAX_SIZE, 36, "perception event count");
  events.resize(int(n));
  for (PercEvent& e : events) {
    in.get(e.fof);
    in.get(e.imp);
    deserialize(e.obj, in);
    in.get(e.pos);
    in.get(e.time);
    in.get(e.type);
  }
}

void save_field(DebugStuffData* const& data, OutputStream& out) {
  // The record has no mark for a missing object, so the pointer must be set.
  ASSERT(data);
  out.put(data->debugName);
  save_field(data->debugVisible, out);
}

void load_field(DebugStuffData*& data, InputStream& in) {
  if (!data) data = new DebugStuffData;
  in.get(data->debugName);
  load_field(data->debugVisible, in);
}
