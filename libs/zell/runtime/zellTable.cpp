// Table slots, lookup, insertion with guest relocation, removal and rebuilds.
#include "zell/runtime/zellTable.h"

#include <cstring>
#include <new>

#include "zell/runtime/zellVM.h"

ZellTable* ZellVM::newTable(int size) {
  auto* t = static_cast<ZellTable*>(allocSmall(sizeof(ZellTable)));
  t->refCount = 0;
  t->kind = RST_TABLE;
  t->vm.set(this);
  uint32_t n = 4;
  while (int64_t(n) < size && n < 0x40000000) n *= 2;
  t->realloc(n);
  t->count = 0;
  t->addRef();
  return t;
}

// A fresh array of n empty slots; the old one is the caller's to free.
void ZellTable::realloc(uint32_t n) {
  if (n > 0x1000000) throw_zell_error("table too large");
  auto* s = static_cast<ZellTableSlot*>(vm->allocGeneric(n * sizeof(ZellTableSlot)));
  for (uint32_t i = 0; i < n; i++) {
    new (&s[i].value) ZellDynamic();
    new (&s[i].key) ZellDynamic();
    s[i].next.bits = 0;
  }
  slots.set(s);
  lastFree.set(s + n - 1);
  size = n;
}

ZellTableSlot* ZellTable::find(const ZellDynamic& key) const {
  for (ZellTableSlot* s = mainPosition(key); s; s = s->next.get())
    if (s->key.tag == key.tag && s->key.payload == key.payload) return s;
  return nullptr;
}

bool ZellTable::get(const ZellDynamic& key, ZellDynamic* out) {
  if (!key.isHashable()) return false;
  ZellTableSlot* s = find(key);
  if (!s) return false;
  *out = s->value;
  return true;
}

bool ZellTable::exists(const ZellDynamic& key) { return find(key) != nullptr; }

bool ZellTable::set(const ZellDynamic& key, const ZellDynamic& value) {
  if (!key.isHashable()) return false;
  ZellTableSlot* s = find(key);
  if (!s) return false;
  s->value = value;
  return true;
}

bool ZellTable::newSlot(const ZellDynamic& key, const ZellDynamic& value) {
  for (;;) {
    if (!key.isHashable()) return false;
    if (ZellTableSlot* s = find(key)) {
      s->value = value;
      return true;
    }
    ZellTableSlot* mp = mainPosition(key);
    if (!mp->key.isNull()) {
      ZellTableSlot* f = lastFree.get();
      ZellTableSlot* other = mainPosition(mp->key);
      if (mp <= f || other == mp) {
        f->next = mp->next;
        mp->next.set(f);
        mp = f;
      } else {
        // mp holds a guest of another chain: move it to f and take its place.
        while (other->next.get() != mp) {
          ASSERT(other->next!=NULL);
          other = other->next.get();
        }
        other->next.set(f);
        // Bitwise: value, key and next move with their references.
        memcpy(static_cast<void*>(f), mp, sizeof(ZellTableSlot));
        new (&mp->value) ZellDynamic();
        new (&mp->key) ZellDynamic();
        mp->next.bits = 0;
      }
    }
    mp->key = key;
    if (findNextFree()) {
      count++;
      mp->value = value;
      return true;
    }
    rehash(true);  // the key is in place with a null value; the next round finds it
  }
}

// Moves lastFree down to an unused slot; false when none is left.
bool ZellTable::findNextFree() {
  ZellTableSlot* s = lastFree.get();
  while (!s->key.isNull() || s->next) {
    if (s == slots.get()) return false;
    s--;
  }
  lastFree.set(s);
  return true;
}

bool ZellTable::remove(const ZellDynamic& key) {
  ZellTableSlot* s = key.isHashable() ? find(key) : nullptr;
  if (!s) return false;
  s->value.release();
  new (&s->value) ZellDynamic();
  s->key.release();
  new (&s->key) ZellDynamic();
  count--;
  rehash(false);
  return true;
}

void ZellTable::releaseSlots(ZellTableSlot* s, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    s[i].value.release();
    s[i].key.release();
  }
  vm->freeGeneric(s, n * sizeof(ZellTableSlot));
}

void ZellTable::clear() {
  ZellTableSlot* old = slots.get();
  uint32_t oldSize = size;
  count = 0;
  realloc(oldSize > 4 ? oldSize / 2 : 4);
  releaseSlots(old, oldSize);
}

void ZellTable::release() {
  releaseSlots(slots.get(), size);
  slots.bits = 0;
  lastFree.bits = 0;
  size = 0;
  count = 0;
  vm->freeSmall(this, sizeof(ZellTable));
}

// Doubles when three quarters are in use, halves at a quarter, and otherwise
// repacks at the same size only when forced.
void ZellTable::rehash(bool force) {
  uint32_t m = size > 4 ? size : 4, n;
  if (uint32_t(count) >= m - m / 4) {
    n = 2 * m;
  } else if (uint32_t(count) <= m / 4 && size >= 5) {
    n = m / 2;
  } else if (force) {
    n = m;
  } else {
    return;
  }
  ZellTableSlot* old = slots.get();
  uint32_t oldSize = size;
  realloc(n);
  count = 0;
  for (uint32_t i = 0; i < oldSize; i++)
    if (!old[i].key.isNull()) newSlot(old[i].key, old[i].value);
  releaseSlots(old, oldSize);
}
