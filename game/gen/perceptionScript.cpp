// A perception event as a script table.
#include "gen/gameobjWorldState.h"
#include "squirrel/sqbind.h"

// Copies one stored event into a fresh script table, with its time in seconds (40 steps become
// 2.0); an index outside the list gives an empty object.
sqbind::SqObject PerceptionFields::getPercEvent(int i, SQVM* vm) const {
  if (i < 0 || i >= events.num) return sqbind::SqObject();
  const PercEvent& e = events[i];
  sqbind::SqObject t = sqbind::create_table(vm, 7);
  t.setSlot("type", e.type);
  t.setSlot("pos", e.pos);
  t.setSlot("obj", e.obj);
  t.setSlot("imp", e.imp);
  t.setSlot("fof", e.fof);
  t.setSlot("time", float(e.time) * 0.05f);
  t.setSlot("index", i);
  return t;
}
