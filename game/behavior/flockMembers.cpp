/*
 * Finds an object's component pointers by id in a hash table, which is rebuilt whole whenever the
 * layout stamp of the state asked for differs from the table's.
 */
#include "behavior/flockMembers.h"

#include "ecs/qy_ecsVisit.h"

namespace {

// Open addressing with linear probing; id 0 marks an empty slot (no entity has it).
struct MemberSlot {
  uint32_t id = 0;
  FlockMember member;
};

struct MemberTable {
  uint64_t stamp = 0;
  DynArray<MemberSlot> slots;
  uint32_t mask = 0;

  void build(GameObjWorldState& s);
  FlockMember find(uint32_t id) const;
};

void MemberTable::build(GameObjWorldState& s) {
  int count = 0;
  visit_entities<Actor, Transform>(s, [&](GameObjId, Actor&, Transform&) { count++; });
  // At least two slots per member, so a probe for an absent id meets an empty slot and ends: 20
  // members need 40 slots and get 64.
  uint32_t size = 16;
  while (size < uint32_t(count) * 2) size *= 2;
  slots.resize(int(size));
  for (MemberSlot& slot : slots) slot = MemberSlot{};
  mask = size - 1;
  visit_entities<Actor, Transform>(s, [&](GameObjId id, Actor& a, Transform& t) {
    uint32_t i = uint32_t(id_hash(id.id)) & mask;
    while (slots[int(i)].id) i = (i + 1) & mask;
    slots[int(i)] = MemberSlot{id.id, FlockMember{&a, &t}};
  });
  stamp = s.layoutStamp;
}

FlockMember MemberTable::find(uint32_t id) const {
  if (id == 0) return {};
  for (uint32_t i = uint32_t(id_hash(id)) & mask;; i = (i + 1) & mask) {
    const MemberSlot& slot = slots[int(i)];
    if (slot.id == id) return slot.member;
    if (slot.id == 0) return {};
  }
}

thread_local MemberTable table;

}  // namespace

FlockMember find_flock_member(GameObjWorldState& s, GameObjId id) {
  // The slots keep raw component pointers, so the stamp is compared before each lookup.
  if (table.stamp != s.layoutStamp) table.build(s);
  return table.find(id.id);
}
