// Arrays: growth and shrink, ownership of elements, extend, find, remove.
#include "zell/runtime/zellArray.h"

#include <gtest/gtest.h>

#include "zellTestVM.h"

namespace {

using ::testing::ExitedWithCode;

// An integer holds no reference, so the raw value can be appended without any counting.
ZellRawValue int_value(int v) { return {ZT_INT, uint32_t(v)}; }

// Capacity is rounded up to a power of two and is at least 4, so 5 gives 8. Zero and negative
// requests reserve nothing.
TEST(ZellArray, NewArrayCapacity) {
  TestVM t;
  struct Case {
    int initial, cap;
  } cases[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {9, 16}, {-3, 0}};
  for (const Case& c : cases) {
    ZellArray* a = t.vm->newArray(c.initial);
    EXPECT_EQ(a->cap, c.cap) << c.initial;
    EXPECT_EQ(a->num, 0);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(a->kind, uint32_t(RST_ARRAY));
    a->delRef();
  }
}

// Each step starts from the capacity the previous one left, so the order matters. With 32 slots a
// quarter is 8: resizing to 9 keeps them, resizing to 7 cuts them to 8. Shrinking has no minimum
// of 4, as the step to 1 shows. Resizing to 0 keeps a single slot but gives up all 8.
TEST(ZellArray, ResizeGrowsByDoublingAndShrinksAtAQuarter) {
  TestVM t;
  ZellArray* a = t.vm->newArray(0);
  struct Step {
    int n, cap;
  } steps[] = {{1, 4}, {5, 8}, {17, 32}, {9, 32}, {7, 8}, {3, 8}, {1, 1}, {0, 1}, {8, 8}, {0, 0}, {5, 8}};
  for (const Step& s : steps) {
    a->resize(s.n);
    EXPECT_EQ(a->num, s.n);
    EXPECT_EQ(a->cap, s.cap) << "resize " << s.n;
    for (int i = 0; i < s.n; i++) EXPECT_TRUE(a->at(i).isNull());
  }
  a->delRef();
}

TEST(ZellArray, ResizeReleasesDroppedElements) {
  TestVM t;
  ZellDynamic s = t.str("kept");
  ZellString* str = s.ptr<ZellString>();
  ZellArray* a = t.vm->newArray(8);
  // _copyValue adds the reference that the array then owns. Six of them and s itself make 7.
  for (int i = 0; i < 6; i++) a->append({ZT_STRING, ZellDynamic::_copyValue(s.tag, s.payload)});
  EXPECT_EQ(str->refCount, 7);
  a->resize(2);
  EXPECT_EQ(str->refCount, 3);
  a->resize(0);
  EXPECT_EQ(str->refCount, 1);
  EXPECT_EQ(a->cap, 0);
  EXPECT_EQ(a->data.bits, 0u);
  a->delRef();
}

TEST(ZellArray, NegativeResizeIsFatal) {
  TestVM t;
  ZellArray* a = t.vm->newArray(0);
  // The death test runs the call in a child process, so the array here is untouched and still has
  // to be released.
  EXPECT_EXIT(a->resize(-1), ExitedWithCode(100), "zellArray.cpp\\([0-9]+\\): failed ASSERT\\(n>=0\\)");
  a->delRef();
}

TEST(ZellArray, ExtendedByItself) {
  TestVM t;
  ZellDynamic s = t.str("x");
  ZellArray* a = t.vm->newArray(0);
  a->append(int_value(1));
  a->append({ZT_STRING, ZellDynamic::_copyValue(s.tag, s.payload)});
  a->append(int_value(3));
  // Source and target are the same array, and going from 3 to 6 elements outgrows its 4 slots. The
  // elements must be read from storage that is still valid, and the loop must stop at the original
  // 3.
  a->extend(a);
  ASSERT_EQ(a->num, 6);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(a->at(i) == a->at(i + 3)) << i;
  EXPECT_EQ(s.ptr<ZellString>()->refCount, 3);
  a->extend(nullptr);
  EXPECT_EQ(a->num, 6);
  ZellArray* b = t.vm->newArray(0);
  b->extend(a);
  EXPECT_EQ(b->num, 6);
  // One reference from s, two from a and two from b.
  EXPECT_EQ(s.ptr<ZellString>()->refCount, 5);
  a->delRef();
  b->delRef();
  EXPECT_EQ(s.ptr<ZellString>()->refCount, 1);
}

// Integers and floats compare by number, so 3 finds 3.0 and 5.0 finds 5. A bool equals no number
// here: 1 does not find true.
TEST(ZellArray, FindUsesValueEqualityAndReleasesItsArgument) {
  TestVM t;
  ZellArray* a = t.vm->newArray(0);
  a->append(int_value(5));
  a->append(ZellDynamic::fromFloat(3.0f).detach());
  a->append(ZellDynamic::fromBool(true).detach());
  ZellDynamic s = t.str("needle");
  a->append({ZT_STRING, ZellDynamic::_copyValue(s.tag, s.payload)});
  struct Case {
    ZellDynamic v;
    int index;
  } cases[] = {{ZellDynamic::fromInt(3), 1}, {ZellDynamic::fromInt(1), -1}, {ZellDynamic::fromBool(true), 2},
               {s, 3},                       {t.str("other"), -1},         {ZellDynamic::fromFloat(5.0f), 0}};
  // find consumes a reference, so each call gets a detached copy and the table row keeps its own.
  for (Case& c : cases) EXPECT_EQ(a->find(ZellDynamic(c.v).detach()), c.index);
  EXPECT_EQ(s.ptr<ZellString>()->refCount, 3);  // s, the array, the table row
  a->delRef();
}

TEST(ZellArray, Remove) {
  TestVM t;
  ZellArray* a = t.vm->newArray(0);
  ZellDynamic sa = t.str("a"), sb = t.str("b"), sc = t.str("c");
  for (ZellDynamic* d : {&sa, &sb, &sc}) a->append(ZellDynamic(*d).detach());
  // An index outside the array returns null and removes nothing.
  EXPECT_EQ(a->remove(-1).tag, ZT_NULL);
  EXPECT_EQ(a->remove(3).tag, ZT_NULL);
  EXPECT_EQ(a->num, 3);
  {
    // remove passes the array's reference to the caller. adopt takes it over without adding one,
    // so sa and first make 2.
    ZellDynamic first = ZellDynamic::adopt(a->remove(0));
    EXPECT_TRUE(first == sa);
    EXPECT_EQ(sa.ptr<ZellString>()->refCount, 2);
  }
  EXPECT_EQ(sa.ptr<ZellString>()->refCount, 1);
  ASSERT_EQ(a->num, 2);
  EXPECT_TRUE(a->at(0) == sb);
  EXPECT_TRUE(a->at(1) == sc);
  // Unlike resize, remove is expected to leave the capacity alone.
  EXPECT_EQ(a->cap, 4);
  a->delRef();
}

TEST(ZellArray, ReleaseReturnsEveryCell) {
  TestVM t;
  // Making and dropping a string first puts whatever the first string sets up in place before the
  // cells are counted.
  t.vm->newString("warm", -1)->delRef();
  uint32_t before = t.freeCells();
  ZellArray* outer = t.vm->newArray(0);
  for (int i = 0; i < 100; i++) {
    // The sizes 0 to 6 start the inner arrays at capacities 0, 4 and 8.
    ZellArray* inner = t.vm->newArray(i % 7);
    inner->append(t.vec(1, 2, 3, float(i)).detach());
    inner->append(t.timer(i).detach());
    inner->append(t.str(std::to_string(i % 10).c_str()).detach());
    // The only reference to inner moves into outer, so releasing outer has to free the whole tree.
    outer->append({ZT_ARRAY, pack_ptr32(inner)});
  }
  outer->delRef();
  EXPECT_EQ(t.freeCells(), before);
  EXPECT_EQ(t.vm->strings.size(), 0u);
}

}  // namespace
