// The persistent contact list of one world state. Slots never move, so a contact
// index stays valid for the contact's life; free slots form a list through word
// 9. The record is 16 32-bit words in the layout the game-logic module reads and
// writes.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "ecs/qy_entityId.h"
#include "misc/qy_vec4.h"

class InputStream;
class OutputStream;

class CollisionPairs {
 public:
  // Bits of `flags`.
  enum : uint32_t { CONTACT_FREE = 1, CONTACT_TOUCHING = 2, CONTACT_TOUCHED = 4, CONTACT_MOVED = 8 };
  static const int KIND_SENSOR = 2;

  struct Contact {
    __m128 p0, p1;   // words 0-7: the contact points the module's narrow phase writes
    uint32_t flags;  // word 8
    GameObjId obj0;  // word 9; in a free slot the next free index (-1 at the end)
    GameObjId obj1;  // word 10
    uint32_t kind;   // word 11: the low 16 bits the kind (KIND_SENSOR or a body pair), the rest the module's
    int proxy0;      // word 12: broad-phase proxies of the two objects
    int proxy1;      // word 13
    uint32_t user[2];  // words 14 and 15: the module's
  };

  DynArray<Contact> contacts;
  int firstFree = -1;

  CollisionPairs() = default;
  CollisionPairs(const CollisionPairs& src) = default;  // every slot, free ones too, and the list head
  CollisionPairs& operator=(const CollisionPairs&) = delete;

  // A slot with word 8 cleared: the free list's head, else a zeroed new record.
  int addContact();
  // -1 is ignored.
  void removeContact(int index);

  // Contacts are never saved: a loaded state starts without any.
  void save(OutputStream&) const {}
  void load(InputStream&) {}
};
static_assert(sizeof(CollisionPairs::Contact) == 64);

inline void serialize(const CollisionPairs& p, OutputStream& s) { p.save(s); }
inline void deserialize(CollisionPairs& p, InputStream& s) { p.load(s); }
