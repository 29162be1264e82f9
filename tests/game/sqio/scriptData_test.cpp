/*
 * Saves script values to bytes and loads them back, checking the exact format, the refusals, the
 * errors on damaged input and what a failed pass leaves behind. A saving pass runs
 * save_script_data per value and ends with finish_saving_script_data; a loading pass runs
 * load_script_data and ends with finish_loading_script_data, while abandon_script_data_pass drops
 * a pass midway. Objects in a pass are numbered in a shared list, script_data_objects, so a test
 * that stops early must abandon its pass before it starts another. The fixture supplies the VM, a
 * small script program and helpers that run one pass.
 */
#include <cstring>

#include "bitMap.h"
#include "entityIdRemap.h"
#include "intMap.h"
#include "scriptData.h"
#include "sqioFixture.h"
#include "squirrel/sqbind_vec4f.h"
#include "worldScriptVm.h"

namespace {

// Derived inherits hello but overrides over, so a saved method has to name the class that defines
// it: Derived.hello is written under Base, Derived.over under Derived.
const char* kScript = R"(
class Base { function hello() { return "base"; } function over() { return 1; } }
class Derived extends Base { function over() { return 2; } }
class Pers {
  </ persistent = false /> a = 1;
  </ persistent = true /> b = 2;
  c = 3;
  function onLoaded() { ::loadOrder.append("pers " + b); }
}
function freeFn() { return this.tag; }
function holderLoaded() { ::loadOrder.append("holder " + ::later); }
function failLoaded() { throw "no"; }
loadOrder <- [];
)";

// Encodes a string as the format does: tag 0x02, a 32-bit little-endian length, then the
// characters without a terminator. Only the low length byte is filled in, so names must stay below
// 256 characters. "me" gives 02 02 00 00 00 6D 65.
Bytes str(const char* s) {
  size_t n = strlen(s);
  Bytes b(5 + n, 0);
  b[0] = 0x02;
  b[1] = uint8_t(n);
  memcpy(b.data() + 5, s, n);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

class ScriptDataTest : public SqioTest {
 protected:
  void SetUp() override {
    SqioTest::SetUp();
    bind_vec4f(vm);
    bind_bitmap(vm);
    bind_intmap(vm);
    // deserialize() takes no VM argument; the functions it reads attach to the VM registered here.
    set_world_script_vm(vm);
    ASSERT_TRUE(run(kScript));
  }
  void TearDown() override {
    // Tests may end with a pass still open, so its objects are dropped while the VM still exists.
    // The entity map is global too, and an id left in it would change what the next test loads.
    abandon_script_data_pass();
    loadedEntityMap.clear();
    set_world_script_vm(nullptr);
    SqioTest::TearDown();
  }

  // One save pass of the values.
  Bytes savePass(std::initializer_list<sqbind::SqObject> values) {
    MemOutputStream out;
    // The values share one pass and one stream, so object numbering runs on from one value to the
    // next.
    for (const sqbind::SqObject& v : values) save_script_data(v, out);
    finish_saving_script_data(out);
    return bytes_of(out);
  }

  // Reads n values of one pass, leaving the pass open.
  std::vector<sqbind::SqObject> loadValues(const Bytes& b, int n) {
    MemInputStream in(b.data(), int(b.size()));
    std::vector<sqbind::SqObject> r;
    for (int i = 0; i < n; i++) {
      HSQOBJECT raw;
      load_script_data(raw, in, vm);
      r.emplace_back(raw, vm);
      // The loaded handle comes with a reference the caller has to give back; the SqObject just
      // added keeps its own.
      sq_release(vm, &raw);
    }
    // Leftover bytes would mean that the reader and the writer disagree about the length of a
    // value.
    EXPECT_EQ(in.bytesLeft(), 0);
    return r;
  }

  sqbind::SqObject userPointer(uint32_t v) {
    sq_pushuserpointer(vm, reinterpret_cast<SQUserPointer>(uintptr_t(v)));
    sqbind::SqObject r(vm, -1);
    sq_poptop(vm);
    return r;
  }

  void setGlobal(const char* name, const sqbind::SqObject& v) {
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_pushobject(vm, v.obj);
    sq_newslot(vm, -3, SQFalse);
    sq_poptop(vm);
  }
};

struct ScriptFixture {
  const char* expr;
  Bytes bytes;
};

TEST_F(ScriptDataTest, ValuesHaveTheirExactBytes) {
  // Objects are numbered in the order they are met, before their contents are handled. The table
  // that holds itself is therefore object 0 and its member is written as 0B with index 0. In [t,
  // t] the array is 0 and t is 1, so the second t becomes 0B 01 00 00 00. The last byte of a
  // function or method is its environment, 00 when there is none.
  const ScriptFixture cases[] = {
      {"5", {0x03, 0x05, 0, 0, 0}},
      {"(function() { local t = {}; t.me <- t; return t; })()",
       {0x0A, 0x06, 0x01, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x6D, 0x65, 0x0B, 0x00, 0x00, 0x00, 0x00}},
      {"(function() { local t = {}; return [t, t]; })()",
       {0x0A, 0x05, 2, 0, 0, 0, 0x0A, 0x06, 0, 0, 0, 0, 0x0B, 1, 0, 0, 0}},
      {"freeFn", cat({{0x07}, str("freeFn"), {0x00}})},
      {"Derived.hello", cat({{0x08}, str("Base"), str("hello"), {0x00}})},
      {"Derived.over", cat({{0x08}, str("Derived"), str("over"), {0x00}})},
      {"Base.over", cat({{0x08}, str("Base"), str("over"), {0x00}})},
      {"vec4f(1, 2, 3, 4)", {0x0A, 0x65, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40}},
  };
  for (const ScriptFixture& c : cases) {
    SCOPED_TRACE(c.expr);
    Bytes saved = savePass({eval(c.expr)});
    EXPECT_EQ(saved, c.bytes);
    std::vector<sqbind::SqObject> loaded = loadValues(saved, 1);
    // The loading pass is still open; ending it empties the object list, so the second save
    // numbers from 0 like the first.
    abandon_script_data_pass();
    EXPECT_EQ(savePass({loaded[0]}), c.bytes);
  }
}

TEST_F(ScriptDataTest, LoadedBitMapHasItsBitsAndNoBounds) {
  ASSERT_TRUE(run("m <- BitMap(0); m.set(10, 10, true); m.area();"));
  Bytes saved = savePass({eval("m")});
  // Two tag bytes, then 32768 bytes of bits, one for each of 262144 cells.
  EXPECT_EQ(saved.size(), 2u + 32768u);
  std::vector<sqbind::SqObject> loaded = loadValues(saved, 1);
  BitMap* mask = nullptr;
  sq_pushobject(vm, loaded[0].obj);
  sq_getinstanceup(vm, -1, reinterpret_cast<SQUserPointer*>(&mask), sqbind::ClassTag<BitMap>::tag(), SQFalse);
  // The pointer stays usable after the pop because loaded[0] still holds the instance.
  sq_poptop(vm);
  ASSERT_NE(mask, nullptr);
  // Checked before getArea(), which then has to find the single set bit with no bounds loaded.
  EXPECT_FALSE(mask->boundsValid);
  EXPECT_EQ(mask->getArea(), 1);
}

TEST_F(ScriptDataTest, ValuesThatCannotBeNamedAreRefused) {
  struct Case {
    const char* setup;
    const char* expr;
    const char* message;
  };
  // Functions and instances are saved by name, so an anonymous function or an instance of a local
  // class has nothing to be found by on load. The last case builds 251 nested arrays, one from [1]
  // and 250 around it, which passes the limit of 200.
  const Case cases[] = {
      {"", "{f = function() {}}", "Cannot find Squirrel function name"},
      {"local C = class { x = 1 }; hidden <- C();", "hidden", "Cannot find instance class name"},
      {"", "IntMap(0)", "Unsupported native instance"},
      {"", "Base", "unsupported Squirrel data type 8004000"},
      {"deep <- [1]; for (local i = 0; i < 250; i++) deep = [deep];", "deep",
       "script data nested deeper than 200 levels (a cyclic structure?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    ASSERT_TRUE(run(c.setup));
    sqbind::SqObject v = eval(c.expr);
    expectThrow<OutputStream::Exception>(
        [&] {
          MemOutputStream out;
          save_script_data(v, out);
        },
        c.message, -1);
    abandon_script_data_pass();
  }
}

// A failed pass abandoned by its caller leaves nothing behind: the next pass
// writes what a fresh process writes.
TEST_F(ScriptDataTest, AbandonedPassDoesNotShiftTheNextOne) {
  // The array and t are listed before the unnamed function stops the save. Since t is a global
  // used again below, a leftover entry could turn it into a back reference in the next pass.
  ASSERT_TRUE(run("t <- {}; bad <- [t, {f = function() {}}];"));
  Bytes fresh = savePass({eval("[t, t]")});
  MemOutputStream failed;
  EXPECT_THROW(save_script_data(eval("bad"), failed), OutputStream::Exception);
  abandon_script_data_pass();
  EXPECT_EQ(savePass({eval("[t, t]")}), fresh);
  // An array of two whose first element is an empty table and whose second has an unknown tag. The
  // array and the table are already listed when the load throws, hence the count of 2.
  Bytes damaged = {0x0A, 0x05, 0x02, 0, 0, 0, 0x0A, 0x06, 0, 0, 0, 0, 0xEE};
  MemInputStream in(damaged.data(), int(damaged.size()));
  HSQOBJECT raw;
  EXPECT_THROW(load_script_data(raw, in, vm), InputStream::Exception);
  EXPECT_EQ(script_data_objects.size(), 2);
  abandon_script_data_pass();
  EXPECT_EQ(script_data_objects.size(), 0);
  EXPECT_EQ(savePass({eval("[t, t]")}), fresh);
}

TEST_F(ScriptDataTest, DamagedScriptDataGivesAClearErrorWithItsPosition) {
  // Positions count the bytes consumed when the error is raised. For the missing method that is 1
  // for the tag, 9 for "Base" and 9 for "nope", so 19; a missing class stops at 10, before the
  // method name is read. The null key is reported at 6, where the key starts. A table entry needs
  // at least two bytes, so 3 entries cannot fit in the 5 left. Position -1 means the error carries
  // no stream position.
  const BadInput cases[] = {
      {"unknown tag", {0x0D}, "unknown Squirrel data type in loadScriptData: D", 1},
      {"tag 5 at top level", {0x05, 0, 0, 0, 0}, "unknown Squirrel data type in loadScriptData: 5", 1},
      {"unknown sub-tag", {0x0A, 0x07}, "unknown Squirrel data type (new obj) 7", 2},
      {"reference equal to the count", {0x0A, 0x05, 1, 0, 0, 0, 0x0B, 1, 0, 0, 0},
       "script object ref index out of range", 11},
      {"negative reference", {0x0B, 0xFF, 0xFF, 0xFF, 0xFF}, "script object ref index out of range", 5},
      {"missing function", cat({{0x07}, str("nope"), {0x00}}), "No 'nope' function in script", 10},
      {"global that is no function", cat({{0x07}, str("loadOrder"), {0x00}}), "No 'loadOrder' function in script",
       15},
      {"missing class", cat({{0x08}, str("Nope"), str("over"), {0x00}}), "No 'Nope' class in script", 10},
      {"missing method", cat({{0x08}, str("Base"), str("nope"), {0x00}}), "No 'nope' method in script class Base",
       19},
      {"environment not bindable", cat({{0x07}, str("freeFn"), {0x0A, 0x05, 0, 0, 0, 0}}),
       "Can't bind environment to closure", 18},
      {"missing instance class", cat({{0x0A, 0x09}, str("Nope")}), "No 'Nope' class in script", 11},
      {"instance member not in the class", cat({{0x0A, 0x09}, str("Pers"), {1, 0, 0, 0}, str("zz"), {0x00}}),
       "error setting Squirrel instance member value", -1},
      {"huge array", {0x0A, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}, "array count 4294967295 exceeds the 0 bytes left", 6},
      {"huge table", {0x0A, 0x06, 3, 0, 0, 0, 0, 0, 0, 0, 0}, "table count 3 exceeds the 5 bytes left", 6},
      {"huge member count", cat({{0x0A, 0x09}, str("Pers"), {9, 0, 0, 0}}), "member count 9 exceeds the 0 bytes left",
       15},
      {"null key", {0x0A, 0x06, 1, 0, 0, 0, 0x00, 0x00}, "invalid table key in loadScriptData", 6},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    expectThrow<InputStream::Exception>(
        [&] {
          MemInputStream in(c.bytes.data(), int(c.bytes.size()));
          HSQOBJECT raw;
          load_script_data(raw, in, vm);
        },
        c.message, c.position);
    abandon_script_data_pass();
  }
  clearLog();
  // One array is listed, so 0 is the only valid index and 1 is the first one out of range. The log
  // has to name both the index and the count.
  Bytes equalCount = {0x0A, 0x05, 1, 0, 0, 0, 0x0B, 1, 0, 0, 0};
  MemInputStream in(equalCount.data(), int(equalCount.size()));
  HSQOBJECT raw;
  EXPECT_THROW(load_script_data(raw, in, vm), InputStream::Exception);
  EXPECT_NE(logged().find("loaded index 1, have 1 objects"), std::string::npos);
}

TEST_F(ScriptDataTest, TruncatedScriptDataThrowsTheStreamError) {
  // The value mixes a table, an instance, an array, a native vector, a function and a method, so
  // the cuts below fall inside each of these encodings.
  ASSERT_TRUE(run("p <- Pers(); p.b = [vec4f(1), freeFn, Derived.hello];"));
  Bytes full = savePass({eval("{p = p}")});
  // Tries each proper prefix, from no bytes up to one byte short. A cut must end in the stream's
  // exception and leave the VM stack level, even with containers half built.
  for (size_t n = 0; n < full.size(); n++) {
    Bytes cut(full.begin(), full.begin() + long(n));
    SQInteger top = sq_gettop(vm);
    MemInputStream in(cut.data(), int(cut.size()));
    HSQOBJECT raw;
    EXPECT_THROW(load_script_data(raw, in, vm), InputStream::Exception) << n;
    EXPECT_EQ(sq_gettop(vm), top);
    abandon_script_data_pass();
  }
}

TEST_F(ScriptDataTest, NestingLimitHoldsForScriptData) {
  Bytes deep;
  // Builds 202 nested arrays of 6 bytes each. The first 201 are read in full and the next is
  // refused right after its first tag byte, at 201 * 6 + 1 = 1207.
  for (int i = 0; i <= 201; i++) deep.insert(deep.end(), {0x0A, 0x05, 0x01, 0, 0, 0});
  deep.push_back(0x00);
  expectThrow<InputStream::Exception>(
      [&] {
        MemInputStream in(deep.data(), int(deep.size()));
        HSQOBJECT raw;
        load_script_data(raw, in, vm);
      },
      "script data nested deeper than 200 levels", 201 * 6 + 1);
}

TEST_F(ScriptDataTest, EntityIdsAreRemappedOnLoad) {
  loadedEntityMap[5] = 77;
  // Four ids: 5 is mapped to 77, 9 is unknown and becomes 0 with a warning, 0 stays 0, and the
  // last is 5 again inside an object tag. The warning's position is hexadecimal: A is 10, the end
  // of the second five-byte id.
  Bytes b = {0x0C, 5, 0, 0, 0, 0x0C, 9, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0x0A, 0x0C, 5, 0, 0, 0};
  std::vector<sqbind::SqObject> v = loadValues(b, 4);
  const uint32_t expected[] = {77, 0, 0, 77};
  for (int i = 0; i < 4; i++) EXPECT_EQ(uintptr_t(sq_objtouserpointer(&v[size_t(i)].obj)), expected[i]) << i;
  EXPECT_EQ(script_data_objects.size(), 1);  // only the tag-10 id is a shared object
  EXPECT_NE(logged().find("warning: invalid entity id #9 loaded at A"), std::string::npos) << logged();
  abandon_script_data_pass();
  // Remapping happens on load only; saving writes the id as it stands.
  EXPECT_EQ(savePass({userPointer(77)}), Bytes({0x0C, 77, 0, 0, 0}));
}

// A save cannot replace the program: natives, classes and script functions
// stay; keys that are not strings are passed over; plain globals load.
TEST_F(ScriptDataTest, SavedGlobalsNeverReplaceNativesClassesOrFunctions) {
  Bytes saved = savePass({eval("{print = 1, Base = 2, freeFn = 3, plain = 4, [5] = 6}")});
  clearLog();
  loadValues(saved, 1);
  // Ends the pass first, so the script below sees the root table as a completed load leaves it.
  finish_loading_script_data(vm);
  EXPECT_TRUE(run(R"(
    assert(typeof print == "function" && typeof Base == "class" && typeof freeFn == "function");
    assert(plain == 4 && !(5 in getroottable()));
  )")) << logged();
  std::string log = logged();
  EXPECT_NE(log.find("saved script global Base not set"), std::string::npos) << log;
  EXPECT_NE(log.find("saved script global print not set"), std::string::npos);
  EXPECT_NE(log.find("key that is not a string skipped"), std::string::npos);
}

TEST_F(ScriptDataTest, OnLoadedErrorsEndThePassAsScriptErrors) {
  ASSERT_TRUE(run("bad <- { onLoaded = failLoaded };"));
  Bytes saved = savePass({eval("{}"), eval("bad")});
  // The returned handles are dropped at once, so the pass itself has to keep the loaded table
  // alive until finish_loading_script_data calls its onLoaded.
  loadValues(saved, 2);
  EXPECT_THROW(finish_loading_script_data(vm), sqbind::SquirrelError);
  // Even when onLoaded throws, the object list is emptied, so no abandon is needed here.
  EXPECT_EQ(script_data_objects.size(), 0);
}

TEST_F(ScriptDataTest, EmptyPassesAndFunctionReferencesOnTheWorldVm) {
  clearLog();
  MemOutputStream none;
  finish_saving_script_data(none);
  EXPECT_NE(logged().find("0 script objects saved"), std::string::npos);

  sqbind::SqFunc<int> empty;
  MemOutputStream out;
  serialize(empty, out);
  EXPECT_EQ(bytes_of(out), Bytes({0x00}));
  // Starts out holding a function, so the null that is read has to replace it rather than leave it
  // alone.
  sqbind::SqFunc<int> read(vm, eval("freeFn"));
  MemInputStream in(out.bytes.data, out.bytes.size());
  deserialize(read, in);
  EXPECT_TRUE(read.isNull());

  ASSERT_TRUE(run("function seven() { return 7; } env <- {};"));
  // A bound environment is saved after the name in place of the 00 byte, here as an empty table.
  sqbind::SqFunc<int> fn(vm, eval("seven.bindenv(env)"));
  MemOutputStream fnOut;
  serialize(fn, fnOut);
  finish_saving_script_data(fnOut);
  EXPECT_EQ(bytes_of(fnOut), cat({{0x07}, str("seven"), {0x0A, 0x06, 0, 0, 0, 0}}));
  sqbind::SqFunc<int> back;
  MemInputStream fnIn(fnOut.bytes.data, fnOut.bytes.size());
  deserialize(back, fnIn);
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.vm, vm);
  EXPECT_EQ(back(), 7);
  abandon_script_data_pass();

  HSQOBJECT raw;
  sqbind::SqObject five = eval("5");
  MemOutputStream rawOut;
  serialize(five.obj, rawOut);
  MemInputStream rawIn(rawOut.bytes.data, rawOut.bytes.size());
  deserialize(raw, rawIn);
  EXPECT_EQ(sq_objtointeger(&raw), 5);
  // As in loadValues, the reference that came with the loaded handle is given back.
  sq_release(vm, &raw);
}

}  // namespace
