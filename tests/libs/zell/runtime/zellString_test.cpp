// Interned strings: hashing, interning, concatenation and freeing.
#include "zell/runtime/zellString.h"

#include <gtest/gtest.h>

#include <string>

#include "zellTestVM.h"

namespace {

// Checks how the VM hashes, interns, joins and frees strings. newString looks text up by content
// and hands out one shared object per distinct text, so pointer equality and refCount carry most
// of the checks. The last delRef takes a string out of the table and returns its memory to the
// heap.
TEST(ZellString, Hash) {
  EXPECT_EQ(ZellVM::stringHash("", 0), 0u);
  EXPECT_EQ(ZellVM::stringHash("a", 1), 128u);  // 1 ^ ((1 << 5) + (1 >> 2) + 'a')
  EXPECT_NE(ZellVM::stringHash("ab", 2), ZellVM::stringHash("ba", 2));
  // 100 bytes hash with a step of 3 over the first 33 bytes only.
  std::string a(100, 'x'), b = a, c = a;
  // Index 40 lies past the first 33 bytes, so b hashes like a; index 32 is the last of those 33
  // and is sampled, so c differs.
  b[40] = 'y';
  c[32] = 'y';
  EXPECT_EQ(ZellVM::stringHash(a.data(), 100), ZellVM::stringHash(b.data(), 100));
  EXPECT_NE(ZellVM::stringHash(a.data(), 100), ZellVM::stringHash(c.data(), 100));
  // Under 64 bytes every byte counts.
  std::string d(63, 'x'), e = d;
  e[62] = 'y';
  EXPECT_NE(ZellVM::stringHash(d.data(), 63), ZellVM::stringHash(e.data(), 63));
}

TEST(ZellString, Interning) {
  TestVM t;
  EXPECT_EQ(t.vm->newString("", -1), nullptr);
  EXPECT_EQ(t.vm->newString("abc", 0), nullptr);
  ZellString* a = t.vm->newString("hello", -1);
  ZellString* b = t.vm->newString("hello world", 5);
  EXPECT_EQ(a, b);
  // Both calls own a reference, so two delRef calls are needed below before the entry leaves the
  // table.
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(a->length, 5);
  EXPECT_EQ(a->kind, uint32_t(RST_STRING));
  EXPECT_EQ(a->vm.get(), t.vm);
  EXPECT_EQ(a->hash, ZellVM::stringHash("hello", 5));
  EXPECT_STREQ(a->chars, "hello");
  ZellString* nul = t.vm->newString("a\0b", 3);
  EXPECT_NE(nul, t.vm->newString("a", -1));
  EXPECT_EQ(nul->length, 3);
  EXPECT_EQ(t.vm->strings.size(), 3u);
  a->delRef();
  a->delRef();
  EXPECT_EQ(t.vm->strings.size(), 2u);
  ZellString* again = t.vm->newString("hello", -1);
  EXPECT_EQ(again->refCount, 1);
}

TEST(ZellString, Concatenation) {
  TestVM t;
  ZellString* ab = t.vm->newString("ab", -1);
  ZellString* c = t.vm->newString("c", -1);
  ZellString* abc = t.vm->newString("abc", -1);
  ZellString* cat = t.vm->concatStrings(ab, c);
  EXPECT_EQ(cat, abc);
  EXPECT_EQ(abc->refCount, 2);
  EXPECT_EQ(t.vm->concatStrings(ab, nullptr), ab);
  EXPECT_EQ(t.vm->concatStrings(nullptr, ab), ab);
  // One reference from newString plus one for each join with null, which returns the other
  // operand: 1 + 2 = 3.
  EXPECT_EQ(ab->refCount, 3);
  EXPECT_EQ(t.vm->concatStrings(nullptr, nullptr), nullptr);
  ZellString* fresh = t.vm->concatStrings(c, ab);
  EXPECT_STREQ(fresh->chars, "cab");
  EXPECT_EQ(fresh->refCount, 1);
}

TEST(ZellString, FreeingReturnsEveryCell) {
  TestVM t;
  t.vm->newString("warm", -1)->delRef();  // makes the arena
  uint32_t before = t.freeCells();
  std::string big(ZELL_LARGE_BYTES, 'q');
  ZellString* s = t.vm->newString(big.data(), int(big.size()));
  EXPECT_EQ(t.vm->largeBlocks.size(), 1u);
  // Three large blocks are live after this: s, the joined string and the scratch buffer the join
  // used.
  ZellString* longer = t.vm->concatStrings(s, s);
  EXPECT_EQ(longer->length, 2 * int(big.size()));
  s->delRef();
  longer->delRef();
  EXPECT_EQ(t.vm->largeBlocks.size(), 1u);  // the scratch buffer
  for (int i = 0; i < 200; i++) t.vm->newString(std::to_string(i).c_str(), -1)->delRef();
  EXPECT_EQ(t.vm->strings.size(), 0u);
  ZellString* key = t.vm->newString("x", -1);
  ZellString stackKey = *key;  // a lookup key made on the stack has no VM
  // With the VM cleared, release must leave the interned original and its cells alone; the final
  // cell count would be off otherwise.
  stackKey.vm.bits = 0;
  stackKey.release();
  key->delRef();
  EXPECT_EQ(t.freeCells(), before);
}

}  // namespace
