// The host getters with their error texts, and the foreach step.
#include <gtest/gtest.h>

#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zellTestVM.h"

namespace {

using ::testing::ExitedWithCode;

// Reads tables the way host code does: typed getters by C string key, their fatal error texts, and
// stepping through arrays and tables. This struct pairs a VM with one table; put stores a value
// and the tests read it back. A missing key ends the process, so such cases run in a child through
// EXPECT_EXIT. Walks feed the position returned by _zell_next back into it, starting from -1 and
// stopping when -1 comes back.
struct Params : TestVM {
  ZellTable* tab = vm->newTable(0);
  // Runs before the TestVM base destroys the VM, so the table still has its heap when it is
  // released.
  ~Params() { tab->delRef(); }
  void put(const char* key, const ZellDynamic& v) { tab->create(key, v); }
};

// Truth follows the type, not the raw bits: 0.0 and the empty string count as true, while int 0,
// entity id 0, false and a stored null count as false. A stored null is still a found key; a
// missing one is fatal.
TEST(ZellTableHost, GetBool) {
  Params p;
  struct Case {
    const char* key;
    ZellDynamic v;
    bool result;
  } cases[] = {{"f0", ZellDynamic::fromFloat(0.0f), true}, {"i0", ZellDynamic::fromInt(0), false},
               {"i2", ZellDynamic::fromInt(2), true},      {"null", ZellDynamic(), false},
               {"no", ZellDynamic::fromBool(false), false}, {"id0", entity_id(0), false},
               {"str", p.str(""), true},                    {"yes", ZellDynamic::fromBool(true), true}};
  for (const Case& c : cases) p.put(c.key, c.v);
  for (const Case& c : cases) EXPECT_EQ(p.tab->getBool(c.key), c.result) << c.key;
}

TEST(ZellTableHost, TypedGetters) {
  Params p;
  p.put("int", ZellDynamic::fromInt(-7));
  p.put("float", ZellDynamic::fromFloat(2.5f));
  p.put("name", p.str("tower"));
  p.put("empty", p.str(""));
  p.put("color", ZellDynamic::fromInt(int(0xFF102030u)));
  p.put("", ZellDynamic::fromInt(9));
  EXPECT_EQ(p.tab->getInt("int"), -7);
  EXPECT_EQ(p.tab->getInt(""), 9);
  EXPECT_EQ(p.tab->getFloat("float"), 2.5f);
  EXPECT_EQ(p.tab->getFloat("int"), -7.0f);
  EXPECT_STREQ(p.tab->getStr("name"), "tower");
  EXPECT_STREQ(p.tab->getStr("empty"), "");
  EXPECT_EQ(p.tab->getD3dColor("color").u, 0xFF102030u);
  EXPECT_TRUE(p.tab->has("name"));
  EXPECT_FALSE(p.tab->has("missing"));
  p.tab->setn("int", ZellDynamic::fromInt(3));
  EXPECT_EQ(p.tab->getInt("int"), 3);
}

// Runs one operation in the child process of a death test. Key x is absent, while b holds a bool,
// so the calls on b pass the lookup and fail at the type check.
void get_missing(const char* op) {
  Params p;
  p.put("b", ZellDynamic::fromBool(true));
  std::string which = op;
  if (which == "getBool") p.tab->getBool("x");
  if (which == "getInt") p.tab->getInt("x");
  if (which == "getFloat") p.tab->getFloat("x");
  if (which == "getStr") p.tab->getStr("x");
  if (which == "getClosure") p.tab->getClosure("x");
  if (which == "getD3dColor") p.tab->getD3dColor("x");
  if (which == "setn") p.tab->setn("x", ZellDynamic());
  if (which == "int of bool") p.tab->getInt("b");
  if (which == "float of bool") p.tab->getFloat("b");
  if (which == "str of bool") p.tab->getStr("b");
  if (which == "color of bool") p.tab->getD3dColor("b");
}

TEST(ZellTableHost, ErrorTexts) {
  struct Case {
    const char* op;
    const char* text;
  } cases[] = {
      {"getBool", "no such key in the table"},
      {"getInt", "no such key in the table"},
      {"getFloat", "no such key in the table"},
      {"getStr", "no such key in the table"},
      {"getClosure", "no such key in the table"},
      {"getD3dColor", "no such key in the table"},
      {"setn", "can't set table entry value"},
      {"int of bool", "expected an integer value"},
      {"float of bool", "expected a number value"},
      {"str of bool", "expected a string value"},
      {"color of bool", "expected an integer value for 'b', got 40000008"},
  };
  // The newline closes the pattern, so a getInt type failure must end right after its text,
  // without the key and tag that getD3dColor adds.
  for (const Case& c : cases)
    EXPECT_EXIT(get_missing(c.op), ExitedWithCode(100), std::string("Zell error: ") + c.text + "\n") << c.op;
}

TEST(ZellTableHost, GetClosure) {
  Params p;
  static uint32_t params[1] = {RST_INT};
  static ZellFuncType type = {RST_VOID, 0, 1, 0, 0, 1, 0, {0}};
  // Static because the function value packs the descriptor's address into 32 bits, which a stack
  // address may not fit.
  static ZellFuncDesc direct, closure;
  type.params.set(params);
  direct.type.set(&type);
  closure.type.set(&type);
  direct.closureDesc.set(&closure);
  closure.closureDesc.set(&closure);
  ZellClosure* made = p.vm->newClosure(&closure);
  ZellDynamic held = TestVM::ref(ZT_CLOSURE, made);
  p.put("closure", held);
  p.put("function", TestVM::ref(ZT_FUNCTION, &direct));
  p.put("other", ZellDynamic::fromInt(1));
  EXPECT_EQ(p.tab->getClosure("closure"), made);
  EXPECT_EQ(made->refCount, 2);  // no reference added
  // A plain function has no closure object, so getClosure builds one from closureDesc and the
  // caller owns it; the closure stored as a value comes back borrowed.
  ZellClosure* fresh = p.tab->getClosure("function");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->desc(), &closure);
  EXPECT_EQ(fresh->refCount, 1);
  fresh->delRef();
  EXPECT_EQ(p.tab->getClosure("other"), nullptr);
}

std::vector<std::pair<int, int>> walk(ZellRawValue coll) {
  std::vector<std::pair<int, int>> out;
  ZellDynamic key, value;
  for (int i = _zell_next(&coll, -1, &key, &value); i != -1; i = _zell_next(&coll, i, &key, &value)) {
    out.push_back({i, key.tag == ZT_INT ? key.toInt() : -100});
    EXPECT_LT(out.size(), 100u);
  }
  return out;
}

TEST(ZellTableHost, ForeachSteps) {
  TestVM t;
  ZellArray* a = t.vm->newArray(0);
  for (int i = 0; i < 3; i++) a->append({ZT_INT, uint32_t(i * 5)});
  using Walk = std::vector<std::pair<int, int>>;
  EXPECT_EQ(walk({ZT_ARRAY, pack_ptr32(a)}), (Walk{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(walk({ZT_ARRAY, 0}), Walk{});
  EXPECT_EQ(walk({ZT_NULL, 0}), Walk{});
  ZellTable* tab = t.vm->newTable(8);
  EXPECT_EQ(walk({ZT_TABLE, pack_ptr32(tab)}), Walk{});
  EXPECT_EQ(walk({ZT_TABLE, 0}), Walk{});
  // In 8 slots these keys sit at their own values, 6, 1 and 3, so the position returned equals the
  // key and insertion order is lost.
  for (int k : {6, 1, 3}) tab->newSlot(ZellDynamic::fromInt(k), ZellDynamic::fromInt(k));
  EXPECT_EQ(walk({ZT_TABLE, pack_ptr32(tab)}), (Walk{{1, 1}, {3, 3}, {6, 6}}));  // slot order
  ZellDynamic key, value;
  const ZellRawValue array{ZT_ARRAY, pack_ptr32(a)}, number{ZT_INT, 4};
  // Position 1 was the last one visited, so the step yields 2 and the value appended there, 2 * 5
  // = 10.
  EXPECT_EQ(_zell_next(&array, 1, &key, &value), 2);
  EXPECT_EQ(value.toInt(), 10);
  a->delRef();
  tab->delRef();
  EXPECT_EXIT(_zell_next(&number, -1, &key, &value), ExitedWithCode(100),
              "_zell_next\\(\\) is not implemented for type 40000010");
}

}  // namespace
