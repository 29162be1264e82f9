// The host's view of tables: getters by C-string key with their error texts,
// and the foreach step shared with compiled code.
#include <cstdio>

#include "misc/qy_utils.h"
#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

namespace {

// The value under a C-string key; a missing key is a script error. The key
// string is made only for the lookup.
const ZellDynamic& value_of(ZellTable* t, const char* key) {
  ZellDynamic k(key, t->vm.get());
  ZellTableSlot* s = t->find(k);
  if (!s) throw_zell_error("no such key in the table");
  // Refers into the slot array, so it holds only until the table is rebuilt or the slot changes.
  return s->value;
}

}  // namespace

bool ZellTable::getBool(const char* key) {
  const ZellDynamic& v = value_of(this, key);
  // Accepts every type: a tag with ZT_IMMEDIATE goes by its payload bits, any other counts as
  // true.
  return (v.tag & ZT_IMMEDIATE) ? v.payload != 0 : true;
}

int ZellTable::getInt(const char* key) {
  const ZellDynamic& v = value_of(this, key);
  if (v.tag != ZT_INT) throw_zell_error("expected an integer value");
  return int32_t(v.payload);
}

float ZellTable::getFloat(const char* key) {
  const ZellDynamic& v = value_of(this, key);
  if (v.tag != ZT_FLOAT && v.tag != ZT_INT) throw_zell_error("expected a number value");
  return v.toFloat();
}

const char* ZellTable::getStr(const char* key) {
  const ZellDynamic& v = value_of(this, key);
  if (v.tag != ZT_STRING) throw_zell_error("expected a string value");
  // The text belongs to the string in the table and lives only as long as that string.
  return zell_chars(v.ptr<ZellString>());
}

ZellClosure* ZellTable::getClosure(const char* key) {
  const ZellDynamic& v = value_of(this, key);
  if (v.tag == ZT_CLOSURE) return v.ptr<ZellClosure>();
  // A plain function is wrapped through its closure descriptor, whose entry is the closure
  // wrapper. Other types give null, while a missing key still throws.
  if (v.tag == ZT_FUNCTION) return vm->newClosure(v.ptr<ZellFuncDesc>()->closureDesc.get());
  return nullptr;
}

D3dColor ZellTable::getD3dColor(const char* key) {
  const ZellDynamic& v = value_of(this, key);
  if (v.tag != ZT_INT) {
    // At most 247 bytes are used: 200 of the key, 46 of other text and the NUL.
    char text[300];
    throw_zell_error(sformat(text, "expected an integer value for '%.200s', got %08X", key, v.tag));
  }
  return D3dColor(v.payload);
}

bool ZellTable::has(const char* key) {
  ZellDynamic k(key, vm.get());
  return exists(k);
}

void ZellTable::setn(const char* key, const ZellDynamic& value) {
  ZellDynamic k(key, vm.get());
  // set() only overwrites, so a missing key is an error here; create() is the one that adds.
  if (!set(k, value)) throw_zell_error("can't set table entry value");
}

void ZellTable::create(const char* key, const ZellDynamic& value) {
  ZellDynamic k(key, vm.get());
  // An existing key just gets the new value; newSlot() returns false only for an unhashable key.
  if (!newSlot(k, value)) throw_zell_error("invalid key type");
}

int _zell_next(const ZellRawValue* c, int index, ZellDynamic* key, ZellDynamic* value) {
  const ZellRawValue collection = *c;
  switch (collection.tag) {
    case ZT_NULL: return -1;
    case ZT_ARRAY: {
      auto* a = unpack_ptr32<ZellArray>(collection.payload);
      int i = index + 1;
      // num is read afresh at each step, so elements appended during the loop are visited too.
      if (!a || i >= a->num) return -1;
      *key = i;
      *value = a->at(i);
      return i;
    }
    case ZT_TABLE: {
      auto* t = unpack_ptr32<ZellTable>(collection.payload);
      if (!t) return -1;
      // The index is a slot number: with keys in slots 2 and 5 the calls return 2, 5 and -1. A
      // rebuild between steps moves keys, so some may be skipped or repeated.
      for (uint32_t i = uint32_t(index + 1); i < t->size; i++) {
        ZellTableSlot* s = t->slot(i);
        if (s->key.isNull()) continue;
        *key = s->key;
        *value = s->value;
        return int(i);
      }
      return -1;
    }
    default: fatal("_zell_next() is not implemented for type %08X", collection.tag);
  }
}
