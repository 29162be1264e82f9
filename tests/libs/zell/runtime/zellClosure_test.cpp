// Closures, outer boxes, function-type equality and signature texts.
#include "zell/runtime/zellClosure.h"

#include <gtest/gtest.h>

#include <vector>

#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zellTestVM.h"

namespace {

// Function types and descriptors built by hand for the closure tests. The destructor frees them at
// the end of the test, so closures and boxes that use them must be released before that. The
// descriptors live on the heap because a closure keeps their address packed into 32 bits.
struct Funcs {
  ZellFuncType* plain;
  ZellFuncType* twoOuters;
  ZellFuncDesc* desc = static_cast<ZellFuncDesc*>(dlmalloc(2 * sizeof(ZellFuncDesc)));
  Funcs() {
    uint32_t p[2] = {RST_INT, RST_STRING};
    // p is a local array, so create has to copy the parameter types into the record.
    plain = ZellFuncType::create(RST_VOID, 0, 2, 0, false, true, p);
    twoOuters = ZellFuncType::create(RST_VOID, RST_CLOSURE, 0, 2, false, true, nullptr);
    // dlmalloc returns raw memory, so the record is cleared before its type is set.
    desc[0] = {};
    desc[0].type.set(twoOuters);
    desc[1] = {};
    desc[1].type.set(plain);
  }
  ~Funcs() {
    dlfree(plain);
    dlfree(twoOuters);
    dlfree(desc);
  }
};

TEST(ZellClosure, NewClosure) {
  TestVM t;
  Funcs f;
  EXPECT_EQ(t.vm->newClosure(nullptr), nullptr);
  t.vm->newString("warm", -1)->delRef();
  uint32_t before = t.freeCells();
  ZellClosure* c = t.vm->newClosure(&f.desc[0]);
  EXPECT_EQ(c->refCount, 1);
  // The kind word holds the descriptor's address with the lowest bit set, and desc() has to remove
  // that bit again.
  EXPECT_EQ(c->kind, pack_ptr32(&f.desc[0]) | 1);
  EXPECT_EQ(c->desc(), &f.desc[0]);
  EXPECT_EQ(c->outerCount(), 2);
  EXPECT_EQ(c->outers[0].bits, 0u);
  EXPECT_EQ(c->outers[1].bits, 0u);
  EXPECT_EQ(t.freeCells(), before - 2);  // 20 bytes
  c->delRef();
  EXPECT_EQ(t.freeCells(), before);
}

TEST(ZellClosure, ReleasingTheLastReferenceReleasesOuters) {
  TestVM t;
  Funcs f;
  t.vm->newString("warm", -1)->delRef();
  uint32_t before = t.freeCells();
  ZellOuter* text = t.vm->newOuter(RST_STRING);
  // The box takes over the new string's only reference, so the string lives exactly as long as the
  // box.
  text->word = pack_ptr32(t.vm->newString("captured", -1));
  ZellOuter* dyn = t.vm->newOuter(RST_DYNAMIC);
  dyn->dynamic = t.vec(1, 2, 3, 4).detach();
  ZellClosure* c = t.vm->newClosure(&f.desc[0]);
  // set stores the pointer without adding a reference: the closure now owns the one that newOuter
  // returned.
  c->outers[0].set(text);
  c->outers[1].set(dyn);
  text->addRef();  // the function's own frame still holds it
  c->delRef();
  // The closure dropped its share of both boxes. text survives through the extra reference, and
  // its string with it, while dyn is gone.
  EXPECT_EQ(text->refCount, 1);
  EXPECT_EQ(t.vm->strings.size(), 1u);
  text->delRef();
  EXPECT_EQ(t.vm->strings.size(), 0u);
  EXPECT_EQ(t.freeCells(), before);
}

// A box needs 16 bytes plus its value: 4 for a plain word, 8 for a dynamic, 16 for a vector. For
// packed types, the low bits and the function type decide whether the held pointer is counted: a
// class address with 3 is, with 2 it is not. RST_DYNAMIC is marked as not counted because its own
// tag decides, so the check below treats it separately.
TEST(ZellOuter, SizesAndHeldReferences) {
  TestVM t;
  Funcs f;
  static ZellClassDesc* cls = ZellClassDesc::create("Thing", nullptr, 0, 0, false);
  struct Case {
    uint32_t type;
    uint32_t bytes;
    bool counted;
  } cases[] = {
      {RST_INT, 20, false},     {RST_FLOAT, 20, false},   {RST_STRING, 20, true},  {RST_ARRAY, 20, true},
      {RST_TABLE, 20, true},    {RST_CLOSURE, 20, true},  {RST_INSTANCE, 20, true}, {RST_VEC4F, 32, false},
      {RST_DYNAMIC, 24, false}, {pack_ptr32(cls) | 3, 20, true},                  {pack_ptr32(cls) | 2, 20, false},
      {pack_ptr32(f.twoOuters) | 1, 20, true},         {pack_ptr32(f.plain) | 1, 20, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZellOuter::bytesFor(c.type), c.bytes) << std::hex << c.type;
    ZellOuter* o = t.vm->newOuter(c.type);
    EXPECT_EQ(o->kind, uint32_t(RST_OUTER));
    EXPECT_EQ(o->type, c.type);
    // A table stands in for whatever the box holds; only counted types drop it.
    ZellTable* held = t.vm->newTable(0);
    // Two references, one for the box and one for the test. A box that drops its value leaves 1,
    // any other leaves 2.
    held->addRef();
    o->word = c.type == RST_DYNAMIC || c.type == RST_VEC4F ? 0 : pack_ptr32(held);
    if (c.type == RST_DYNAMIC) o->dynamic = {ZT_TABLE, pack_ptr32(held)};
    o->delRef();
    EXPECT_EQ(held->refCount, c.counted || c.type == RST_DYNAMIC ? 1 : 2) << std::hex << c.type;
    while (held->refCount > 1) held->refCount--;
    // The loop above takes back by hand the reference that an uncounted box left behind, so this
    // call frees the table.
    held->delRef();
  }
  cls->destroy();
}

// Each row is a separate record that differs from base in one argument, so equality has to compare
// contents rather than addresses. The last row differs only in its second parameter, which shows
// that the whole list is read.
TEST(ZellFuncType, Equality) {
  uint32_t ab[2] = {RST_INT, RST_FLOAT}, ac[2] = {RST_INT, RST_STRING};
  ZellFuncType* base = ZellFuncType::create(RST_INT, 0, 2, 0, false, true, ab);
  struct Case {
    ZellFuncType* other;
    bool equal;
  } cases[] = {
      {ZellFuncType::create(RST_INT, 0, 2, 3, false, true, ab), true},  // outer count not compared
      {ZellFuncType::create(RST_FLOAT, 0, 2, 0, false, true, ab), false},
      {ZellFuncType::create(RST_INT, RST_CLOSURE, 2, 0, false, true, ab), false},
      {ZellFuncType::create(RST_INT, 0, 1, 0, false, true, ab), false},
      {ZellFuncType::create(RST_INT, 0, 2, 0, true, true, ab), false},
      {ZellFuncType::create(RST_INT, 0, 2, 0, false, false, ab), false},
      {ZellFuncType::create(RST_INT, 0, 2, 0, false, true, ac), false},
  };
  EXPECT_TRUE(*base == *base);
  for (const Case& c : cases) {
    EXPECT_EQ(*base == *c.other, c.equal);
    dlfree(c.other);
  }
  dlfree(base);
}

// Every type is written as eight uppercase hex digits, the return type first. 0x12345673 is
// printed as a plain number and never followed as a pointer.
TEST(ZellFuncType, TypeToString) {
  uint32_t two[2] = {RST_INT, 0x12345673};
  std::vector<uint32_t> many(300, RST_DYNAMIC);
  struct Case {
    uint32_t ret;
    int n;
    const uint32_t* params;
    bool varargs;
    std::string text;
  } cases[] = {
      {RST_VOID, 0, nullptr, false, "00000000 ()"},
      {RST_VOID, 0, nullptr, true, "00000000 (...)"},
      {RST_FLOAT, 2, two, false, "00000040 (00000010, 12345673)"},
      {RST_DYNAMIC, 2, two, true, "0000FFFC (00000010, 12345673, ...)"},
  };
  for (const Case& c : cases) {
    ZellFuncType* f = ZellFuncType::create(c.ret, 0, c.n, 0, c.varargs, false, c.params);
    EXPECT_EQ(std::string(f->typeToString()), c.text);
    dlfree(f);
  }
  ZellFuncType* big = ZellFuncType::create(RST_VOID, 0, 300, 0, false, false, many.data());
  // 11 is the return type's 8 digits, a space and two parentheses. Then come 300 types of 8 digits
  // and 299 separators of 2, 3009 characters in total.
  EXPECT_EQ(big->typeToString().len(), 11 + 300 * 8 + 299 * 2);
  dlfree(big);
  TestVM t;
  Funcs f;
  ZellClosure* c = t.vm->newClosure(&f.desc[1]);
  EXPECT_EQ(std::string(c->typeToString()), "00000000 (00000010, 00000080)");
  c->delRef();
}

}  // namespace
