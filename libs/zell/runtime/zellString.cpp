// Interned strings.
#include "zell/runtime/zellString.h"

#include <cstring>

#include "zell/runtime/zellVM.h"

size_t ZellStrHash::operator()(const ZellString* s) const { return s->hash; }

bool ZellStrEq::operator()(const ZellString* a, const ZellString* b) const {
  return a->length == b->length && memcmp(a->chars, b->chars, size_t(a->length)) == 0;
}

bool ZellStrEq::operator()(const ZellStrKey& a, const ZellString* b) const {
  return a.len == b->length && memcmp(a.chars, b->chars, size_t(a.len)) == 0;
}

// Samples at most 63 bytes of a long text: a step of length / 32 + 1 (odd).
uint32_t ZellVM::stringHash(const char* bytes, int len) {
  uint32_t h = uint32_t(len);
  // The step sets only the number of rounds, since p moves one byte each time: 100 bytes give step
  // 3 and mix the first 33. Texts of equal length that differ later share a hash and are told
  // apart by ZellStrEq.
  uint32_t step = (uint32_t(len) >> 5) | 1;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (uint32_t left = uint32_t(len); left >= step; left -= step) h ^= (h << 5) + (h >> 2) + *p++;
  return h;
}

ZellString* ZellVM::newString(const char* text, int len) {
  if (len < 0) len = text ? int(strlen(text)) : 0;
  if (len == 0) return nullptr;
  ZellStrKey key{text, len, stringHash(text, len)};
  auto it = strings.find(key);
  if (it != strings.end()) {
    (*it)->addRef();
    return *it;
  }
  auto* s = static_cast<ZellString*>(allocGeneric(ZellString::bytesFor(len)));
  s->refCount = 0;
  s->kind = RST_STRING;
  s->vm.set(this);
  s->length = len;
  s->hash = key.hash;
  memcpy(s->chars, text, size_t(len));
  s->chars[len] = 0;
  // The set hashes and compares through the fields filled above, so they come first. It holds no
  // reference: the count of one is the caller's.
  strings.insert(s);
  s->addRef();
  return s;
}

ZellString* ZellVM::concatStrings(ZellString* a, ZellString* b) {
  if (!a || !b) {
    ZellString* s = a ? a : b;
    if (s) s->addRef();
    return s;
  }
  // Summed in 64 bits, as two int lengths can exceed the int range before the check.
  int64_t len = int64_t(a->length) + b->length;
  if (len > ZELL_MAX_STRING_LENGTH) throw_zell_error("string too long");
  // The joined text is needed only for the lookup; newString() copies it if no equal string
  // exists.
  auto* buf = static_cast<char*>(getScratch(uint32_t(len)));
  memcpy(buf, a->chars, size_t(a->length));
  memcpy(buf + a->length, b->chars, size_t(b->length));
  return newString(buf, int(len));
}

void ZellVM::freeString(ZellString* s) {
  // erase() reads the hash, length and bytes, so it has to come before the free.
  strings.erase(s);
  freeGeneric(s, ZellString::bytesFor(s->length));
}

void ZellString::release() {
  if (vm) vm->freeString(this);
}
