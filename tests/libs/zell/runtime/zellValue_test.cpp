// Run-time values: ownership, equality, hashing, conversions and text forms.
#include "zell/runtime/zellValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "misc/qy_vec4.h"
#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zellTestVM.h"

namespace {

using ::testing::ExitedWithCode;

// Checks the tagged value type: how values compare, hash, convert, copy and print. A value is a
// tag plus a 32-bit payload; strings, arrays, tables and instances are shared by reference count,
// while vector and timer boxes are duplicated on copy. Tests that release a value by hand then set
// its tag to null, because the destructor would release it again. Bad tags and conversions end the
// process and run in a child.
TEST(ZellDynamic, EqualityTable) {
  TestVM t;
  ZellDynamic i3 = ZellDynamic::fromInt(3), f3 = ZellDynamic::fromFloat(3.0f), nan = ZellDynamic::fromFloat(NAN);
  ZellDynamic s1 = t.str("abc"), s2 = t.str("abc"), s3 = t.str("abd"), empty1 = t.str(""), empty2 = t.str("");
  ZellDynamic v1 = t.vec(1, 2, 3, 4), v2 = t.vec(1, 2, 3, 4), v3 = t.vec(1, 2, 3, 5), vnan = t.vec(NAN, 2, 3, 4);
  // Copying a timer makes a new box and timers compare by box, so tm equals itself but not its
  // copy.
  ZellDynamic tm = t.timer(7), tmCopy = tm;
  struct Case {
    // References rather than values: storing copies would give the row that compares tm with
    // itself two boxes and make it unequal. The temporaries in the table live as long as the
    // array.
    const ZellDynamic &a, &b;
    bool equal;
  } cases[] = {
      {i3, f3, true},   {f3, i3, true},   {i3, ZellDynamic::fromInt(3), true}, {i3, ZellDynamic::fromInt(4), false},
      {ZellDynamic::fromBool(true), ZellDynamic::fromInt(1), false},        {ZellDynamic::fromBool(true), ZellDynamic::fromBool(true), true},
      {nan, nan, false}, {nan, ZellDynamic::fromInt(0), false},              {ZellDynamic::fromFloat(0.5f), ZellDynamic::fromInt(0), false},
      {ZellDynamic::fromFloat(-0.0f), ZellDynamic::fromFloat(0.0f), true},   {f3, ZellDynamic::fromBool(true), false},
      {s1, s2, true},   {s1, s3, false},  {empty1, empty2, true},             {s1, empty1, false},
      {v1, v2, true},   {v1, v3, false},  {vnan, vnan, false},                {v1, f3, false},
      {tm, tm, true},   {tm, tmCopy, false}, {ZellDynamic(), ZellDynamic(), true}, {ZellDynamic(), ZellDynamic::fromInt(0), false},
      {entity_id(3), i3, false},          {entity_id(3), entity_id(3), true},
  };
  int row = 0;
  // Int and float compare by number, so 3 equals 3.0, but true equals neither 1 nor 3.0. NaN
  // differs from itself, also inside a vector.
  for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << "row " << row++;
}

TEST(ZellDynamic, Hash) {
  TestVM t;
  ZellDynamic s = t.str("hello");
  struct Case {
    ZellDynamic v;
    uint32_t hash;
  } cases[] = {
      {ZellDynamic::fromBool(true), 1},   {ZellDynamic::fromInt(-2), 0xFFFFFFFE}, {ZellDynamic::fromFloat(1.0f), 0x3F800000},
      {entity_id(77), 77},                {s, ZellVM::stringHash("hello", 5)},     {t.str(""), 0},
      {ZellDynamic(), 0},                 {t.vec(1, 1, 1, 1), 0},
  };
  // Scalars hash to their raw bits: -2 gives 0xFFFFFFFE and 1.0 gives 0x3F800000. Null, vectors
  // and the empty string give 0.
  for (const Case& c : cases) EXPECT_EQ(c.v.hash(), c.hash) << std::hex << c.v.tag;
}

TEST(ZellDynamic, CopyAndReleaseCountReferences) {
  TestVM t;
  ZellDynamic a = t.str("text");
  ZellString* s = a.ptr<ZellString>();
  EXPECT_EQ(s->refCount, 1);
  {
    ZellDynamic b = a;
    EXPECT_EQ(s->refCount, 2);
    ZellDynamic c;
    c = a;
    EXPECT_EQ(s->refCount, 3);
    c = c;
    EXPECT_EQ(s->refCount, 3);
    c = 5;
    EXPECT_EQ(s->refCount, 2);
    EXPECT_EQ(c.tag, ZT_INT);
  }
  EXPECT_EQ(s->refCount, 1);
  uint32_t before = t.freeCells();
  a.release();
  a.tag = ZT_NULL;
  // The 25 bytes round up to two 16-byte cells.
  EXPECT_EQ(t.freeCells(), before + 2);  // 4 + 21 bytes
  EXPECT_EQ(t.vm->strings.size(), 0u);
}

TEST(ZellDynamic, EmptyStringCountsNothing) {
  TestVM t;
  ZellDynamic e = t.str("");
  EXPECT_EQ(e.tag, ZT_STRING);
  EXPECT_EQ(e.payload, 0u);
  ZellDynamic copy = e;
  EXPECT_EQ(copy.payload, 0u);
  EXPECT_EQ(e.toString(t.vm), nullptr);
  EXPECT_EQ(ZellDynamic::_copyValue(ZT_STRING, 0), 0u);
  // The empty string is a string tag with payload 0 and no object, so none of the steps above
  // needed an arena.
  EXPECT_EQ(t.vm->arenas.num, 0);
}

TEST(ZellDynamic, BoxesAreCopiedNotShared) {
  TestVM t;
  ZellDynamic v = t.vec(1, 2, 3, 4);
  uint32_t before = t.freeCells();
  {
    ZellDynamic w = v;
    EXPECT_NE(w.payload, v.payload);
    EXPECT_TRUE(w == v);
    w = w;  // self-assignment keeps a valid box
    EXPECT_TRUE(w == v);
    ZellDynamic tm = t.timer(-9);
    // The raw copy is an owned payload with no destructor behind it; without the releaseRaw below,
    // the free cell count would not return to its start.
    uint32_t copied = ZellDynamic::_copyValue(ZT_TIMER, tm.payload);
    EXPECT_NE(copied, tm.payload);
    EXPECT_EQ(unpack_ptr32<ZellTimerBox>(copied)->value, -9);
    ZellDynamic::releaseRaw(ZT_TIMER, copied);
  }
  EXPECT_EQ(t.freeCells(), before);
}

TEST(ZellDynamic, Conversions) {
  TestVM t;
  EXPECT_EQ(ZellDynamic::fromInt(-4).toInt(), -4);
  EXPECT_EQ(ZellDynamic::fromInt(3).toFloat(), 3.0f);
  EXPECT_EQ(ZellDynamic::fromFloat(2.5f).toFloat(), 2.5f);
  vec4float a = ZellDynamic::fromFloat(2.0f).toVec4f(), b = ZellDynamic::fromInt(3).toVec4f(), c = t.vec(1, 2, 3, 4).toVec4f();
  EXPECT_EQ(a.x + a.y + a.z + a.w, 8.0f);
  EXPECT_EQ(b.w, 3.0f);
  EXPECT_EQ(c.y, 2.0f);
  EXPECT_EQ(c.w, 4.0f);
}

TEST(ZellDynamic, ConversionErrors) {
  EXPECT_EXIT(ZellDynamic::fromFloat(1.0f).toInt(), ExitedWithCode(100), "Zell error: invalid dynamic type in toInt\\(\\)");
  EXPECT_EXIT(ZellDynamic::fromBool(true).toFloat(), ExitedWithCode(100), "Zell error: invalid dynamic type in toFloat\\(\\)");
  EXPECT_EXIT(ZellDynamic().toVec4f(), ExitedWithCode(100), "Zell error: invalid dynamic type in toVec4f\\(\\)");
}

// Builds a header on the stack whose kind matches no known type. With refCount 1 the delRef
// reaches zero and has to choose by kind how to free the object, which ends the process.
void release_unknown_kind() {
  ZellRefCounted r;
  r.refCount = 1;
  r.kind = 0x20;
  r.vm.bits = 0;
  r.delRef();
}

TEST(ZellDynamic, UnknownTagsAreFatal) {
  EXPECT_EXIT(ZellDynamic::releaseRaw(0x12345678, 0), ExitedWithCode(100), "unknown type in ZellDynamic: 12345678");
  EXPECT_EXIT(
      {
        TestVM t;
        ZellDynamic::adopt({0x00000003, 9}).toString(t.vm);
      },
      ExitedWithCode(100), "unknown dynamic type 00000003 \\(raw 00000009, at 0x[0-9a-f]+\\) in toString");
  EXPECT_EXIT(release_unknown_kind(), ExitedWithCode(100), "unknown ZellRefCounted type 00000020");
}

// Three class descriptors: derived inherits from base, and other stands apart. Tests declare the
// fixture before their instance values, so those go first on scope exit and can still reach their
// class.
struct ClassFixture {
  ZellClassDesc* base = ZellClassDesc::create("GenericSDF", nullptr, 0, 0, true);
  ZellClassDesc* derived = ZellClassDesc::create("SphereSDF", base, 0, 0, true);
  ZellClassDesc* other = ZellClassDesc::create("VoxelGrowth", nullptr, 0, 0, true);
  ~ClassFixture() {
    base->destroy();
    derived->destroy();
    other->destroy();
  }
};

TEST(ZellDynamic, ToStringFormats) {
  TestVM t;
  ClassFixture cls;
  void* native = dlmalloc(16);
  ZellDynamic inst = TestVM::ref(ZT_INSTANCE, t.vm->allocNativeInst(cls.derived, native));
  ZellDynamic arr = TestVM::ref(ZT_ARRAY, t.vm->newArray(0));
  char arrText[32];
  snprintf(arrText, sizeof arrText, "array(%p)", static_cast<void*>(arr.ptr<ZellArray>()));
  static ZellFuncDesc fd{};  // static data lies low, like the code area
  struct Case {
    ZellDynamic v;
    std::string text;
  } cases[] = {
      {ZellDynamic::fromFloat(0.5f), "0.5"},
      {ZellDynamic::fromFloat(1e20f), "1e+20"},
      {ZellDynamic::fromInt(-3), "-3"},
      {t.vec(1, 2, 3, 4), "vec4f(1 2 3 4)"},
      {t.timer(5), "timer"},
      {TestVM::ref(ZT_FUNCTION, &fd), "function"},
      {TestVM::ref(ZT_CLASS, cls.base), "class"},
      {ZellDynamic(), "null"},
      {ZellDynamic::fromBool(true), "true"},
      {ZellDynamic::fromBool(false), "false"},
      {entity_id(4000000000u), "EntityId(4000000000)"},
      {t.str("word"), "word"},
      {arr, arrText},
      {TestVM::ref(ZT_TABLE, t.vm->newTable(0)), "table"},
      {TestVM::ref(ZT_INSTANCE, static_cast<ZellNativeInst*>(nullptr)), "null instance"},
      {inst, "SphereSDF instance"},
  };
  for (const Case& c : cases) {
    // toString returns a reference the caller must release; a string value returns itself with one
    // more, as the check on word shows.
    ZellString* s = c.v.toString(t.vm);
    EXPECT_EQ(text_of(s), c.text);
    if (s) s->delRef();
  }
  EXPECT_EQ(ZellDynamic::fromInt(1).toString(nullptr), nullptr);
  ZellDynamic word = t.str("another");
  ZellString* same = word.toString(t.vm);
  EXPECT_EQ(same, word.ptr<ZellString>());
  EXPECT_EQ(same->refCount, 2);
  same->delRef();
  inst.detach();  // its class has no free entry
  // inst and row 15 share this instance. Both are detached so that no destructor releases it, and
  // it is freed here once; the index has to follow if rows are added before it.
  t.vm->freeNativeInst(unpack_ptr32<ZellNativeInst>(cases[15].v.detach().payload));
  dlfree(native);
}

int freed_instances;
// Serves as the class's free entry: it is handed the instance when the last reference goes, and
// must return the cells through the instance's VM.
void count_free(ZellBaseClass* inst) {
  freed_instances++;
  inst->vm->freeNativeInst(static_cast<ZellNativeInst*>(inst));
}

TEST(ZellDynamic, InstanceReleaseCallsTheClassFreeEntry) {
  TestVM t;
  ClassFixture cls;
  cls.derived->freeInst = pack_ptr32(reinterpret_cast<void*>(&count_free));
  freed_instances = 0;
  ZellDynamic inst = TestVM::ref(ZT_INSTANCE, t.vm->allocNativeInst(cls.derived, nullptr));
  ZellDynamic copy = inst;
  // Two references exist, so this drops one and the free entry is not called until copy lets go.
  inst.release();
  inst.tag = ZT_NULL;
  EXPECT_EQ(freed_instances, 0);
  copy.release();
  copy.tag = ZT_NULL;
  EXPECT_EQ(freed_instances, 1);
}

TEST(ZellDynamic, IsSubclass) {
  TestVM t;
  ClassFixture cls;
  ZellNativeInst* inst = t.vm->allocNativeInst(cls.derived, nullptr);
  struct Case {
    ZellBaseClass* inst;
    ZellClassDesc* cls;
    int result;
  } cases[] = {{inst, cls.derived, 1}, {inst, cls.base, 1}, {inst, cls.other, 0}, {nullptr, cls.other, 1}, {nullptr, cls.base, 1}};
  // A null instance passes for both classes tried; a real one passes for its own class and its
  // parent, and fails for the unrelated one.
  for (const Case& c : cases) EXPECT_EQ(_zell_issub(c.inst, *c.cls), c.result) << c.cls->name.get();
  ZellNativeInst* baseInst = t.vm->allocNativeInst(cls.base, nullptr);
  EXPECT_EQ(_zell_issub(baseInst, *cls.derived), 0);
}

}  // namespace
