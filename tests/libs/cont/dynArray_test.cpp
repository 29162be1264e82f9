/*
 * Pins down how DynArray grows, moves, copies and destroys its elements, and which misuse its
 * assertions stop. Most tests use ints and compare whole contents through items, while capacities
 * and block addresses show when memory is taken, kept or freed. Strings show that copies are deep,
 * and Tracked counts constructions against destructions to show that no element is lost or
 * destroyed twice. The last test runs each misuse in a child process, because a failed assertion
 * ends the program.
 */
#include "cont/qy_dynArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "cont/qy_string.h"

namespace {

using ::testing::ExitedWithCode;

// Pushes one at a time, so one to eight values leave a capacity of 8, which the test of eraseAll
// relies on.
DynArray<int> make(std::initializer_list<int> v) {
  DynArray<int> a;
  for (int x : v) a.push(x);
  return a;
}

std::vector<int> items(const DynArray<int>& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(DynArray, NewArrayIsAllZero) {
  DynArray<int> a;
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.num, 0);
  EXPECT_EQ(a.cap, 0);
}

// caps[i] is the capacity after push i + 1, so the block grows at the 1st, 9th, 17th and 33rd
// push.
TEST(DynArray, SinglePushesDoubleFromEight) {
  DynArray<int> a;
  std::vector<int> caps;
  for (int i = 0; i < 33; i++) {
    a.push(i);
    caps.push_back(a.cap);
  }
  EXPECT_EQ(caps[0], 8);
  EXPECT_EQ(caps[7], 8);
  EXPECT_EQ(caps[8], 16);
  EXPECT_EQ(caps[16], 32);
  EXPECT_EQ(caps[32], 64);
  // The block starts on a 16-byte boundary, as SSE vectors need when they are the elements.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data) % 16, 0u);
}

// Growth doubles the capacity, and where that is still short takes the need plus 8 instead. From
// 10 full items, 15 more need 25: doubling gives 20, so the result is 25 + 8 = 33.
TEST(DynArray, GrowthRule) {
  struct Case {
    int startCap, startNum, insert, expectCap;
  } cases[] = {
      {0, 0, 20, 28},   // large insert into an empty array: need + 8
      {10, 10, 15, 33}, // doubling (20) too small: need + 8
      {10, 10, 5, 20},  // doubling suffices
      {8, 3, 5, 8},     // fits: nothing happens
      {10, 10, 10, 20}, // doubling meets the need exactly: no extra step
  };
  for (const Case& c : cases) {
    DynArray<int> a;
    // reserve takes exactly the capacity asked for, and the resize after it fits, so each row
    // starts from its own numbers.
    a.reserve(c.startCap);
    a.resize(c.startNum);
    a.insert(0, c.insert);
    EXPECT_EQ(a.cap, c.expectCap) << c.startCap << "/" << c.startNum << "+" << c.insert;
    EXPECT_EQ(a.num, c.startNum + c.insert);
  }
}

TEST(DynArray, ResizeReservesExactlyThenPushDoubles) {
  DynArray<int> a;
  a.resize(100);
  EXPECT_EQ(a.cap, 100);
  for (int i = 0; i < 100; i++) EXPECT_EQ(a[i], 0);
  a.push(1);
  EXPECT_EQ(a.cap, 200);
  // A reserve below the present capacity changes nothing; it never shrinks the block.
  a.reserve(5);
  EXPECT_EQ(a.cap, 200);
  int* block = a.data;
  a.resize(3);
  EXPECT_EQ(a.num, 3);
  EXPECT_EQ(a.data, block);
}

TEST(DynArray, InsertKeepsOrder) {
  DynArray<int> a = make({1, 2, 5});
  int src[] = {3, 4};
  a.insert(2, 2, src);
  EXPECT_EQ(items(a), (std::vector<int>{1, 2, 3, 4, 5}));
  // Without a source the new element is value-made, here a zero.
  a.insert(0, 1);
  EXPECT_EQ(items(a), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // The position just past the last element is valid for both calls, and a count of zero leaves
  // the array as it was.
  a.insert(a.num, 0);
  a.erase(a.num, 0);
  EXPECT_EQ(a.num, 6);
}

// The fast erase fills the gap from the array's end and gives up the order: taking 2 out of 1, 2,
// 3, 4 moves the 4 into its place, giving 1, 4, 3. It moves the smaller of the number erased and
// the number behind the gap, so no erased element is copied back.
TEST(DynArray, EraseAndEraseFast) {
  struct Case {
    std::vector<int> start;
    int at, n;
    bool fast;
    std::vector<int> expect;
  } cases[] = {
      {{1, 2, 3, 4}, 1, 1, true, {1, 4, 3}},
      {{1, 2, 3, 4, 5}, 1, 2, true, {1, 4, 5}},
      {{1, 2, 3, 4}, 2, 2, true, {1, 2}},
      {{1, 2, 3, 4, 5}, 0, 3, true, {4, 5}},  // more erased than the tail behind them: only the tail moves
      {{1, 2, 3, 4, 5}, 1, 3, true, {1, 5}},
      {{1, 2, 3, 4, 5}, 1, 2, false, {1, 4, 5}},
      {{1, 2, 3, 4, 5}, 0, 1, false, {2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    DynArray<int> a;
    for (int x : c.start) a.push(x);
    if (c.fast)
      a.eraseFast(c.at, c.n);
    else
      a.erase(c.at, c.n);
    EXPECT_EQ(items(a), c.expect);
  }
}

TEST(DynArray, EraseAllKeepsBlockClearFreesIt) {
  DynArray<int> a = make({1, 2, 3});
  int* block = a.data;
  a.eraseAll();
  EXPECT_EQ(a.data, block);
  EXPECT_EQ(a.cap, 8);
  a.clear();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.num, 0);
  EXPECT_EQ(a.cap, 0);
}

TEST(DynArray, CopiesAreExactAndDeep) {
  DynArray<String> a;
  a.reserve(64);
  const char* words[] = {"alpha", "beta", "", "delta", "epsilon"};
  for (const char* w : words) a.push(String(w));
  DynArray<String> b(a);
  // A copy takes room for the elements it has, not the 64 reserved in the source.
  EXPECT_EQ(b.cap, 5);
  ASSERT_EQ(b.num, 5);
  for (int i = 0; i < 5; i++) {
    EXPECT_STREQ(b[i], words[i]);
    // Separate text is asked for only where there is text; nothing is required of an empty
    // string's pointer.
    if (!a[i].empty()) {
      EXPECT_NE(b[i].ptr(), a[i].ptr());
    }
  }
  DynArray<String> c;
  c.push(String("old"));
  c = b;
  EXPECT_EQ(c.num, 5);
  EXPECT_STREQ(c[4], "epsilon");
  // A slice of b from its second element: "beta" and the empty string replace the five held
  // before.
  c.setFrom(GenSlice<String>(b.data + 1, 2));
  EXPECT_EQ(c.num, 2);
  EXPECT_STREQ(c[1], "");
}

// Logs its construction and destruction by id. Like every element it is moved as
// raw bytes, so it keeps no address of its own.
struct Tracked {
  // Raw moves run no constructor or destructor, so growing or closing a gap must leave this count
  // unchanged.
  static inline int live = 0;
  static inline std::vector<int> destroyed;
  int id;
  // An id of -1 marks an element the array made itself, without a source.
  Tracked() : id(-1) { live++; }
  Tracked(int i) : id(i) { live++; }
  Tracked(const Tracked& o) : id(o.id) { live++; }
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() {
    live--;
    destroyed.push_back(id);
  }
};

std::vector<int> ids(const DynArray<Tracked>& a) {
  std::vector<int> out;
  for (const Tracked& t : a) out.push_back(t.id);
  return out;
}

TEST(DynArray, ElementsLiveExactlyWhileInTheArray) {
  Tracked::live = 0;
  {
    const Tracked src[5] = {0, 1, 2, 3, 4};
    DynArray<Tracked> a;
    a.append(5, src);
    a.insert(2, 2);
    EXPECT_EQ(ids(a), (std::vector<int>{0, 1, -1, -1, 2, 3, 4}));
    // The 5 in src and the 7 in the array; src stays alive to the end of the block and counts in
    // each total below.
    EXPECT_EQ(Tracked::live, 5 + 7);
    // Emptied before each step, so the log holds just that step's destructions, in order.
    Tracked::destroyed.clear();
    a.erase(1, 3);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{1, -1, -1}));
    EXPECT_EQ(ids(a), (std::vector<int>{0, 2, 3, 4}));
    Tracked::destroyed.clear();
    // The last element, 4, moves as bytes into the place of 0. Only 0 is destroyed; logging 4 here
    // would mean it was destroyed while still in use.
    a.eraseFast(0, 1);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{0}));
    EXPECT_EQ(ids(a), (std::vector<int>{4, 2, 3}));
    Tracked::destroyed.clear();
    a.resize(1);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{2, 3}));
    a.resize(3);
    EXPECT_EQ(ids(a), (std::vector<int>{4, -1, -1}));
    DynArray<Tracked> b(a);
    b = a;
    // Replaces b's three elements with two, so the total is 5 in src, 3 in a and 2 in b.
    b.setFrom(src, 2);
    EXPECT_EQ(ids(b), (std::vector<int>{0, 1}));
    EXPECT_EQ(Tracked::live, 5 + 3 + 2);
    a.clear();
    EXPECT_EQ(Tracked::live, 5 + 2);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(DynArray, IndexOfAndBack) {
  DynArray<int> a = make({4, 7, 4});
  EXPECT_EQ(a.indexOf(4), 0);
  EXPECT_EQ(a.indexOf(4, 1), 2);
  // A search starting at the array's end finds nothing and is no error.
  EXPECT_EQ(a.indexOf(4, 3), -1);
  EXPECT_EQ(a.indexOf(9), -1);
  EXPECT_EQ(a.back(), 4);
}

// Takes the context before the two elements and counts its calls through it, so a sort passing the
// arguments in another order would not get this far. Larger values come first.
int compare_desc(void* ctx, const void* a, const void* b) {
  ++*static_cast<int*>(ctx);
  return *static_cast<const int*>(b) - *static_cast<const int*>(a);
}

TEST(DynArray, SortPassesContextFirst) {
  DynArray<int> a = make({3, 9, 1, 7});
  int calls = 0;
  a.sort(compare_desc, &calls);
  EXPECT_EQ(items(a), (std::vector<int>{9, 7, 3, 1}));
  EXPECT_GT(calls, 0);
}

TEST(DynArray, ZeroFill) {
  DynArray<int> a = make({1, 2, 3});
  a.zeroFill();
  EXPECT_EQ(items(a), (std::vector<int>{0, 0, 0}));
}

TEST(DynArrayDeath, AssertionTexts) {
  struct Case {
    // Part of a regular expression, hence the escaped plus sign.
    const char* text;
    void (*run)();
  } cases[] = {
      {"n>=0", [] { DynArray<int> a; a.reserve(-1); }},
      {"np", [] { DynArray<int> a; a.reserve(0x7fffffff); }},
      {"n>=0", [] { DynArray<int> a; a.resize(-2); }},
      {"n>=0", [] { DynArray<int> a; a.insert(0, -1); }},
      {"at>=0 && at<=num", [] { DynArray<int> a; a.insert(1, 1); }},
      {"at>=0 && at<=num", [] { DynArray<int> a; a.push(1); a.insert(-1, 1); }},
      {"n>=0", [] { DynArray<int> a; a.erase(0, -1); }},
      {"at>=0 && at<=num", [] { DynArray<int> a; a.erase(1, 0); }},
      {"at>=0 && at<=num", [] { DynArray<int> a; a.eraseFast(-1, 0); }},
      {"at\\+n<=num", [] { DynArray<int> a; a.erase(0, 1); }},
      {"at\\+n<=num", [] { DynArray<int> a; a.eraseFast(0, 1); }},
      {"num>0", [] { DynArray<int> a; a.back(); }},
  };
  // The pattern accepts whatever line number the header reports, but fixes the condition's whole
  // text, so a row also shows which check fires first: erase(1, 0) on an empty array stops at the
  // position.
  for (const Case& c : cases)
    EXPECT_EXIT(c.run(), ExitedWithCode(100), std::string("qy_dynArray.h\\([0-9]+\\): failed ASSERT\\(") + c.text + "\\)");
}

}  // namespace
