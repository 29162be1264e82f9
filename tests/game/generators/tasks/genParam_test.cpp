// Script values copied into generator parameters, read back by name, and
// turned into a run's script values.
#include <cstring>
#include <string>

#include "genParam.h"
#include "genParamDynamic.h"
#include "squirrelFixture.h"
#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

namespace {

// A compact text of a parameter tree; table pairs in block order.
std::string text_of(const GenParam& p) {
  // Each kind gets its own notation, so a value copied with the wrong tag also fails the
  // comparison: the integer 2 reads "2", the float "2f", the string "'2'".
  switch (p.tag) {
    case GP_NULL: return "null";
    case GP_BOOL: return p.payload ? "true" : "false";
    // The cast brings back the sign; without it -7 would print as a large unsigned number.
    case GP_INT: return std::to_string(int32_t(p.payload));
    case GP_FLOAT: {
      // The payload holds the float's bits, not a number to be converted, so they are copied as
      // bytes.
      float f;
      memcpy(&f, &p.payload, 4);
      char buf[32];
      snprintf(buf, sizeof buf, "%gf", double(f));
      return buf;
    }
    case GP_VEC4: {
      char buf[64];
      const float* v = p.floats();
      snprintf(buf, sizeof buf, "v(%g,%g,%g,%g)", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
      return buf;
    }
    // Uses the stored length, not a terminator, so bytes kept beyond a zero would show in the
    // text.
    case GP_STRING: return "'" + std::string(p.chars(), size_t(p.count())) + "'";
    case GP_ARRAY: {
      std::string s = "[";
      for (int i = 0; i < p.count(); i++) s += (i ? "," : "") + text_of(p.items()[i]);
      return s + "]";
    }
    case GP_TABLE: {
      std::string s = "{";
      // A table's items are flat, key then value, and count is the number of pairs: {a = "x"} has
      // count 1, the key at item 0 and the value at item 1.
      for (int i = 0; i < p.count(); i++)
        s += (i ? "," : "") + text_of(p.items()[2 * i]) + ":" + text_of(p.items()[2 * i + 1]);
      return s + "}";
    }
  }
  // A tag the switch does not know gives text that matches no expectation, so it fails with the
  // number visible.
  return "tag " + std::to_string(p.tag);
}

class GenParamTest : public SquirrelFixture {
 protected:
  GenParam param{GP_NULL, 0};

  void TearDown() override {
    param.release();
    SquirrelFixture::TearDown();
  }
  // The copy of what the snippet returns; the error's text or "".
  std::string copy(const std::string& body) {
    // Frees the tree of the previous call and resets to null, so a refused copy cannot leave the
    // old, released tree behind. After an error param must still be fit for release, since the
    // next call or TearDown does it.
    param.release();
    param = {GP_NULL, 0};
    // Runs outside the try, so an error in the snippet itself is not mistaken for a refused copy.
    sqbind::SqObject value = run(body);
    try {
      gen_param_from_script(value, &param);
    } catch (const sqbind::SquirrelError& e) {
      return e.msg;
    }
    return "";
  }
};

TEST_F(GenParamTest, CopiesEveryKindOfValue) {
  // A string with a zero byte is cut there, so "ab\x00cd" arrives as 'ab'. Keys keep their kind:
  // the integer key 3 is expected without quotes.
  struct Case {
    const char* script;
    const char* want;
  } cases[] = {
      {"return null", "null"},
      {"return true", "true"},
      {"return -7", "-7"},
      {"return 2.5", "2.5f"},
      {"return \"ab\\x00cd\"", "'ab'"},
      {"return \"\"", "''"},
      {"return [1, [2, []], null]", "[1,[2,[]],null]"},
      {"return vec4f(1, 2, 3, 4)", "v(1,2,3,4)"},
      {"return {a = \"x\"}", "{'a':'x'}"},
      {"return {[3] = 4}", "{3:4}"},
      {"return {}", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(copy(c.script), "");
    EXPECT_EQ(text_of(param), c.want);
  }
}

TEST_F(GenParamTest, TablesKeepTheScriptsIterationOrder) {
  ASSERT_EQ(copy("local t = {}; for (local i = 0; i < 20; i++) t[\"k\" + i] <- i; return t"), "");
  // Builds the same table again with the same insertions and lets the script list it. The
  // expectation is thus the script's own walk, which need not be the order of insertion.
  sqbind::SqObject order = run(
      "local t = {}; for (local i = 0; i < 20; i++) t[\"k\" + i] <- i;"
      "local s = \"\"; foreach (k, v in t) s += k + \"=\" + v + \",\"; return s");
  std::string want = "{";
  std::string walk = order.toString();
  for (size_t at = 0; at < walk.size();) {
    size_t eq = walk.find('=', at), comma = walk.find(',', eq);
    // Turns each "k0=0," of the walk into "'k0':0". The size test puts a comma before each pair
    // but the first, since want begins as a single brace.
    want += std::string(want.size() > 1 ? "," : "") + "'" + walk.substr(at, eq - at) + "':" + walk.substr(eq + 1, comma - eq - 1);
    at = comma + 1;
  }
  EXPECT_EQ(text_of(param), want + "}");
}

TEST_F(GenParamTest, RefusesWhatCannotBeCopied) {
  // Values are checked at any depth, so a function inside a table is refused too. The table that
  // holds itself would recurse without end; the nesting limit is what stops it.
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"return {f = function() {}}", "getInst: invalid argument type"},
      {"return [1, {c = class {}}]", "getInst: invalid argument type"},
      {"local t = {}; t.me <- t; return t", "parameter nesting too deep"},
      {"local a = []; for (local i = 0; i < 100; i++) a = [a]; return a", "parameter nesting too deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(copy(c.script), c.error);
  }
  // Deep but within the limit.
  EXPECT_EQ(copy("local a = []; for (local i = 0; i < 60; i++) a = [a]; return a"), "");
}

TEST_F(GenParamTest, NamedLookupsReadOnlyStringKeysAndTheirKinds) {
  // getBool reads a number's truth only from integers, takes a stored null as false even when the
  // default is true, and gives the default for floats, strings and arrays. getInt accepts integers
  // alone: true gives the default 9, not 1.
  struct Case {
    const char* value;
    bool boolTrue, boolFalse;  // getBool with default true, then false
    int integer;               // getInt with default 9
  } cases[] = {
      {"1", true, true, 1},        {"0", false, false, 0},       {"true", true, true, 9},
      {"false", false, false, 9},  {"null", false, false, 9},    {"2.5", true, false, 9},
      {"\"s\"", true, false, 9},   {"[1]", true, false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(copy(std::string("return {v = ") + c.value + ", [7] = 5}"), "");
    EXPECT_EQ(param.getBool("v", true), c.boolTrue);
    EXPECT_EQ(param.getBool("v", false), c.boolFalse);
    EXPECT_EQ(param.getInt("v", 9), c.integer);
    EXPECT_EQ(param.getInt("missing", 9), 9);
    // The table has the integer key 7, which must not match the text "7", and "vv" must not match
    // on its first letter.
    EXPECT_EQ(param.findKey("7"), -1);
    EXPECT_EQ(param.findKey("vv"), -1);
  }
  // A parameter that is no table has no names to look up, so both readers give their defaults.
  ASSERT_EQ(copy("return 5"), "");
  EXPECT_EQ(param.getInt("v", 9), 9);
  EXPECT_TRUE(param.getBool("v", true));
}

TEST_F(GenParamTest, BecomesTheRunsScriptValues) {
  ASSERT_EQ(copy("return {b = true, f = 0.5, s = \"\", t = \"hi\", v = vec4f(1, 2, 3, 4), a = [false, 3]}"), "");
  ZellCode code;
  ZellVM* zvm = code.createVM();
  {
    // Lives in an inner block so that the script values are released before the VM is destroyed.
    ZellDynamic value;
    gen_param_to_dynamic(value, param, zvm);
    ASSERT_EQ(value.tag, ZT_TABLE);
    ZellTable* t = unpack_ptr32<ZellTable>(value.payload);
    // Looks up by a string key made in the run's VM; a missing key fails the test with its name.
    auto get = [&](const char* key) {
      ZellDynamic out;
      EXPECT_TRUE(t->get(ZellDynamic(key, zvm), &out)) << key;
      return out;
    };
    ZellDynamic b = get("b"), f = get("f"), s = get("s"), str = get("t"), v = get("v"), a = get("a");
    // There is no boolean on this side: true arrives as the integer 1, and so the false inside the
    // array is checked as an integer too.
    EXPECT_EQ(b.tag, ZT_INT);
    EXPECT_EQ(b.payload, 1u);
    EXPECT_EQ(f.tag, ZT_FLOAT);
    EXPECT_EQ(s.tag, ZT_STRING);
    EXPECT_EQ(s.payload, 0u);  // the empty string
    ASSERT_EQ(str.tag, ZT_STRING);
    EXPECT_STREQ(zell_chars(unpack_ptr32<ZellString>(str.payload)), "hi");
    ASSERT_EQ(v.tag, ZT_VEC4F);
    EXPECT_EQ(unpack_ptr32<ZellVec4fBox>(v.payload)->z, 3.0f);
    ASSERT_EQ(a.tag, ZT_ARRAY);
    ZellArray* arr = unpack_ptr32<ZellArray>(a.payload);
    ASSERT_EQ(arr->num, 2);
    EXPECT_EQ(arr->at(0).tag, ZT_INT);
    EXPECT_EQ(arr->at(1).payload, 3u);
  }
  zvm->destroy();
}

}  // namespace
