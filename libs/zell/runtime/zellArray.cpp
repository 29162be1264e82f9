// Arrays: storage from the VM's heap, elements moved as raw bytes.
#include "zell/runtime/zellArray.h"

#include <cstring>
#include <new>

#include "zell/runtime/zellVM.h"

ZellArray* ZellVM::newArray(int capacity) {
  auto* a = static_cast<ZellArray*>(allocSmall(sizeof(ZellArray)));
  a->refCount = 1;
  a->kind = RST_ARRAY;
  a->vm.set(this);
  // realloc() reads data, num and cap, so they must be zeroed in the raw memory first.
  a->data.bits = 0;
  a->num = 0;
  a->cap = 0;
  a->realloc(capacity < 0 ? 0 : capacity);
  return a;
}

// Growth doubles from 4; shrinking halves while the half still holds n.
void ZellArray::realloc(int n) {
  if (n == cap) return;
  int newCap = cap;
  if (n > cap) {
    // The limit keeps the byte count in 32 bits: capacity reaches at most 0x10000000, times 8 is
    // 0x80000000.
    if (n > 0x0FFFFFFF) throw_zell_error("array too large");
    for (newCap = cap < 4 ? 4 : cap; newCap < n;) newCap *= 2;
  } else {
    while (newCap > 0 && newCap / 2 >= n) newCap /= 2;
  }
  if (newCap == cap) return;
  ZellVM* v = vm.get();
  void* storage = newCap ? v->allocGeneric(uint32_t(newCap) * 8) : nullptr;
  if (num) memcpy(storage, static_cast<void*>(data.get()), size_t(num) * 8);
  v->freeGeneric(data.get(), uint32_t(cap) * 8);
  data.bits = storage ? pack_ptr32(storage) : 0;
  cap = newCap;
}

void ZellArray::resize(int n) {
  ASSERT(n>=0);
  if (cap < n) realloc(n);
  for (int i = n; i < num; i++) at(i).release();
  for (int i = num; i < n; i++) new (&at(i)) ZellDynamic();
  num = n;
  // num is already lowered, so realloc copies only the survivors. With capacity 32, a resize to 7
  // is below 8 and shrinks to 8; a resize to 8 leaves it alone.
  if (n < cap / 4) realloc(n);
}

void ZellArray::append(ZellRawValue v) {
  resize(num + 1);
  at(num - 1) = ZellDynamic::adopt(v);
}

void ZellArray::extend(ZellArray* other) {
  if (!other) return;
  // Both counts are taken before resize, which changes other->num when an array extends itself.
  int n = other->num, base = num;
  resize(num + n);
  // Read through `other` after the resize: extending by itself moved the storage.
  for (int i = 0; i < n; i++) at(base + i) = other->at(i);
}

int ZellArray::find(ZellRawValue v) {
  ZellDynamic value = ZellDynamic::adopt(v);
  for (int i = 0; i < num; i++)
    if (at(i) == value) return i;
  return -1;
}

ZellRawValue ZellArray::remove(int index) {
  if (index < 0 || index >= num) return {ZT_NULL, 0};
  // The copy is made before the slot is released, so the value outlives it.
  ZellRawValue out = {at(index).tag, ZellDynamic::_copyValue(at(index).tag, at(index).payload)};
  at(index).release();
  // The gap closes by raw bytes; the stale last slot lies beyond num and is constructed afresh
  // when resize grows again.
  memmove(static_cast<void*>(&at(index)), &at(index + 1), size_t(num - index - 1) * 8);
  num--;
  return out;
}

void ZellArray::clear() {
  for (int i = 0; i < num; i++) at(i).release();
  vm->freeGeneric(data.get(), uint32_t(cap) * 8);
  data.bits = 0;
  num = 0;
  cap = 0;
}

// refCount is not consulted: the caller must know that no reference is left.
void ZellArray::release() {
  clear();
  vm->freeSmall(this, sizeof(ZellArray));
}
