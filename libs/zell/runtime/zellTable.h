// Hash tables from values to values.
//
// Chained scatter table with Brent's variation, as one slot array: a key lives
// in its main position (hash & (size - 1)) or is reachable from it through next
// links inside the same array, so entries cost no allocation of their own. A key
// that finds its main position held by a guest from another chain takes the slot
// and moves the guest to a free slot. lastFree walks down from the last slot to
// find free slots; when it runs out the table is rebuilt, doubling only when at
// least three quarters of the slots are in use. Only bool, int, float, string and
// EntityId values can be keys; strings are interned, so every key compares by tag
// and payload.
#pragma once

#include "misc/qy_color.h"
#include "zell/runtime/zellValue.h"

struct ZellClosure;

// 20 bytes. An empty slot has a null key and a null value.
struct ZellTableSlot {
  ZellDynamic value;
  ZellDynamic key;
  Ptr32<ZellTableSlot> next;  // null at a chain's end
};
static_assert(sizeof(ZellTableSlot) == 20);

// 28 bytes.
struct ZellTable : ZellRefCounted {
  Ptr32<ZellTableSlot> slots;
  Ptr32<ZellTableSlot> lastFree;
  uint32_t size;  // a power of two, at least 4
  int32_t count;  // keys present

  bool get(const ZellDynamic& key, ZellDynamic* out);
  bool exists(const ZellDynamic& key);
  bool set(const ZellDynamic& key, const ZellDynamic& value);
  bool newSlot(const ZellDynamic& key, const ZellDynamic& value);
  bool remove(const ZellDynamic& key);
  void clear();
  void release();
  void rehash(bool force);

  // Host getters by a C-string key; a missing key or a wrong type is a script error.
  bool getBool(const char* key);
  int getInt(const char* key);
  float getFloat(const char* key);
  const char* getStr(const char* key);
  ZellClosure* getClosure(const char* key);
  D3dColor getD3dColor(const char* key);
  bool has(const char* key);
  void setn(const char* key, const ZellDynamic& value);
  void create(const char* key, const ZellDynamic& value);

  ZellTableSlot* slot(uint32_t i) const { return slots.get() + i; }
  ZellTableSlot* mainPosition(const ZellDynamic& key) const { return slot(key.hash() & (size - 1)); }
  ZellTableSlot* find(const ZellDynamic& key) const;
  void realloc(uint32_t n);
  bool findNextFree();
  void releaseSlots(ZellTableSlot* s, uint32_t n);
};
static_assert(sizeof(ZellTable) == 28);

// One step of a foreach loop over null, an array or a table (given by address,
// as compiled code passes it): the next index, or -1 at the end; the first call
// passes -1.
int _zell_next(const ZellRawValue* collection, int index, ZellDynamic* key, ZellDynamic* value);
