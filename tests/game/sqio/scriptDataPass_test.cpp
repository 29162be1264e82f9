// Whole passes: every tag through one pass, bound functions, the order of the
// end of a load, and native classes whose instances come from a save without
// their native object.
#include <algorithm>
#include <cstring>

#include "bitMap.h"
#include "entityIdRemap.h"
#include "intMap.h"
#include "misc/qy_bufferedStream.h"
#include "misc/qy_memStreams.h"
#include "scriptData.h"
#include "sqioFixture.h"
#include "squirrel/sqbind_vec4f.h"
#include "worldScriptVm.h"

namespace {

const char* kPassScript = R"(
class Base { function hello() { return "base"; } }
class Derived extends Base { function over() { return 2; } }
class Pers {
  </ persistent = false /> a = 1;
  </ persistent = true /> b = 2;
  c = 3;
  function onLoaded() { ::loadOrder.append("pers " + b); }
}
// Its instances have an onLoaded only through _get.
class Lazy {
  function _get(key) { if (key == "onLoaded") return lazyLoaded; throw null; }
}
function lazyLoaded() { ::loadOrder.append("lazy"); }
// Gains an onLoaded method during a load's ending pass.
class Late { </ persistent = true /> n = 0; }
function teachLate() { Late.onLoaded <- function() { ::loadOrder.append("late " + n); } }
// A field: each instance holds its own onLoaded, or none.
class Field { </ persistent = true /> onLoaded = null; }
function fieldLoaded() { ::loadOrder.append("field"); }
function freeFn() { return this.tag; }
function holderLoaded() { ::loadOrder.append("holder " + ::later); }
loadOrder <- [];
later <- "before the load";
)";

class ScriptDataPassTest : public SqioTest {
 protected:
  void SetUp() override {
    SqioTest::SetUp();
    bind_vec4f(vm);
    bind_bitmap(vm);
    bind_intmap(vm);
    set_world_script_vm(vm);
    ASSERT_TRUE(run(kPassScript));
  }
  void TearDown() override {
    abandon_script_data_pass();
    loadedEntityMap.clear();
    set_world_script_vm(nullptr);
    SqioTest::TearDown();
  }

  Bytes savePass(const std::vector<sqbind::SqObject>& values) {
    MemOutputStream out;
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
      sq_release(vm, &raw);
    }
    EXPECT_EQ(in.bytesLeft(), 0);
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

// One pass holding a value of every tag and sub-tag the writer produces, with
// shared objects across calls; tables have one slot so their order is fixed.
TEST_F(ScriptDataPassTest, EveryTagRoundTripsInOnePass) {
  ASSERT_TRUE(run(R"(
    shared <- {k = 1};
    env <- {tag = "env"};
    mask <- BitMap(0); mask.set(3, 4, true);
    pers <- Pers(); pers.b = [shared, vec4f(1, 2, 3, 4)];
  )"));
  loadedEntityMap[5] = 5;
  sq_pushuserpointer(vm, reinterpret_cast<SQUserPointer>(uintptr_t(5)));
  sqbind::SqObject entity(vm, -1);
  sq_poptop(vm);
  // env comes last as well: a bound closure holds its environment weakly.
  std::vector<sqbind::SqObject> values = {
      eval("null"),   eval("true"), eval("\"text\""),       eval("-7"),    eval("1.5"),           eval("[1, shared]"),
      eval("shared"), eval("freeFn"), eval("freeFn.bindenv(env)"), eval("Derived.hello"), eval("pers"), entity,
      eval("mask"),   eval("vec4f(5, 6, 7, 8)"), eval("env"),
  };
  Bytes first = savePass(values);
  for (uint8_t tag : {0, 1, 2, 3, 4, 7, 8, 11, 12}) {
    EXPECT_NE(std::find(first.begin(), first.end(), tag), first.end()) << int(tag);
  }
  std::vector<sqbind::SqObject> loaded = loadValues(first, int(values.size()));
  abandon_script_data_pass();
  EXPECT_EQ(savePass(loaded), first);

  sq_newarray(vm, 0);
  for (const sqbind::SqObject& v : loaded) {
    sq_pushobject(vm, v.obj);
    sq_arrayappend(vm, -2);
  }
  setGlobal("loaded", sqbind::SqObject(vm, -1));
  sq_poptop(vm);
  EXPECT_TRUE(run(R"(
    assert(loaded[5][1] == loaded[6] && loaded[10].b[0] == loaded[6]);
    assert(loaded[8]() == "env" && loaded[9]() == "base");
    assert(loaded[10] instanceof Pers && loaded[10].c == 3 && loaded[10].b[1][2] == 3);
    assert(loaded[12].get(3, 4) && !loaded[12].get(4, 3) && loaded[13][3] == 8);
  )")) << logged();
}

// Instances take the class their saved name names when each value loads: a run
// of one class, classes taking turns, and a root slot changed between two
// values of one pass.
TEST_F(ScriptDataPassTest, EachInstanceGetsTheClassItsNameNamesWhenItsValueLoads) {
  ASSERT_TRUE(run(R"(
    class Twin { </ persistent = true /> a = 0; </ persistent = true /> b = 0; }
    mixed <- [Pers(), Pers(), Late(), Late(), Pers()];
  )"));
  Bytes saved = savePass({eval("mixed"), eval("Pers()")});
  MemInputStream in(saved.data(), int(saved.size()));
  HSQOBJECT raw;
  load_script_data(raw, in, vm);
  setGlobal("first", sqbind::SqObject(raw, vm));
  sq_release(vm, &raw);
  ASSERT_TRUE(run("PersBefore <- Pers; Pers = Twin;"));
  load_script_data(raw, in, vm);
  setGlobal("second", sqbind::SqObject(raw, vm));
  sq_release(vm, &raw);
  abandon_script_data_pass();
  EXPECT_TRUE(run(R"(
    local classes = [PersBefore, PersBefore, Late, Late, PersBefore];
    foreach (i, c in classes) assert(first[i] instanceof c);
    assert(second instanceof Twin && second.b == 2);
  )")) << logged();
}

// Through a file's buffer, a class name longer than the buffer is read past
// it: two names alike over all the buffer held still give each its own class.
TEST_F(ScriptDataPassTest, InstancesOfLongNamesAlikeOverTheFileBufferGetTheirOwnClasses) {
  const std::string stem(2 * BufferedInputStream::kBufferBytes, 'N');
  const std::string filler(BufferedInputStream::kBufferBytes / 2, 'f');  // the first name starts mid-buffer
  ASSERT_TRUE(run(("class " + stem + "1 {} class " + stem + "2 {} pair <- [\"" + filler + "\", " + stem + "1(), " +
                   stem + "2()];").c_str()));
  Bytes saved = savePass({eval("pair")});
  MemInputStream file(saved.data(), int(saved.size()));
  BufferedInputStream in(file);
  HSQOBJECT raw;
  ASSERT_NO_THROW(load_script_data(raw, in, vm));
  setGlobal("back", sqbind::SqObject(raw, vm));
  sq_release(vm, &raw);
  abandon_script_data_pass();
  EXPECT_TRUE(run(("assert(back[1] instanceof " + stem + "1 && back[2] instanceof " + stem + "2);").c_str()));
}

// The saved closure is a new closure bound to the loaded object, not to the
// object it was bound to before.
TEST_F(ScriptDataPassTest, BoundGlobalFunctionIsReboundToTheLoadedObject) {
  ASSERT_TRUE(run("owner <- {tag = \"saved\"}; holder <- {f = freeFn.bindenv(owner), o = owner};"));
  std::vector<sqbind::SqObject> loaded = loadValues(savePass({eval("holder")}), 1);
  setGlobal("back", loaded[0]);
  EXPECT_TRUE(run(R"(
    assert(back.o != owner && back.f() == "saved");
    back.o.tag = "changed";
    assert(back.f() == "changed" && owner.tag == "saved");
  )")) << logged();
}

// Object 0's slots are globals before any onLoaded runs, and onLoaded runs
// in load order: a container before what it holds. An instance gets it from a
// script _get too; a vec4f, whose native _get knows no such key, is passed by.
TEST_F(ScriptDataPassTest, GlobalsAreSetBeforeOnLoadedRunsInLoadOrder) {
  ASSERT_TRUE(run(R"(
    p <- Pers(); p.b = 5;
    holder <- {onLoaded = holderLoaded, inner = {onLoaded = holderLoaded, p = p}};
  )"));
  Bytes saved = savePass({eval("{later = \"restored\", loadOrder = []}"), eval("holder"), eval("[Lazy(), vec4f(1)]")});
  loadValues(saved, 3);
  clearLog();
  finish_loading_script_data(vm);
  EXPECT_TRUE(run(R"(
    assert(later == "restored");
    assert(loadOrder.len() == 4);
    assert(loadOrder[0] == "holder restored" && loadOrder[1] == "holder restored" && loadOrder[2] == "pers 5");
    assert(loadOrder[3] == "lazy");
  )")) << logged();
  EXPECT_EQ(logged().find("rror"), std::string::npos) << logged();
  EXPECT_EQ(script_data_objects.size(), 0);
}

// Whether an instance has an onLoaded is decided when the ending pass reaches
// it: a method an earlier onLoaded added to its class counts, and a field is
// each instance's own.
TEST_F(ScriptDataPassTest, OnLoadedIsLookedUpAsTheEndingPassReachesEachInstance) {
  ASSERT_TRUE(run(R"(
    early <- Late(); early.n = 1;
    late <- Late(); late.n = 2;
    withField <- Field(); withField.onLoaded = fieldLoaded;
    list <- [early, {onLoaded = teachLate}, late, Field(), withField];
  )"));
  Bytes saved = savePass({eval("{}"), eval("list")});
  loadValues(saved, 2);
  finish_loading_script_data(vm);
  EXPECT_TRUE(run(R"(
    assert(loadOrder.len() == 2);
    assert(loadOrder[0] == "late 2" && loadOrder[1] == "field");
  )")) << logged();
}

// A save can name a native class in a script instance (tag 9); the instance it
// makes has no native object, and every method and operator refuses it.
TEST_F(ScriptDataPassTest, NativeClassInstanceFromASaveIsRefusedEverywhere) {
  struct Case {
    const char* cls;
    const char* uses;  // script statements using `hollow`, each expected to fail
  };
  const Case cases[] = {
      {"BitMap", "BitMap(0).testOverlap(hollow); BitMap(0).bitwise(hollow, 0); BitMap(0).testMask(hollow);"},
      {"IntMap", "hollow[0]; hollow[0] = 1; IntMap(0).testOverlap(hollow);"},
      {"vec4f", "hollow[0]; hollow[0] = 1; hollow + vec4f(1); vec4f(1) + hollow; -hollow; hollow <=> vec4f(1); "
                "hollow.tostring(); clone hollow; vec4f(1) * hollow;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    Bytes b = {0x0A, 0x09, 0x02, uint8_t(strlen(c.cls)), 0, 0, 0};
    b.insert(b.end(), c.cls, c.cls + strlen(c.cls));
    b.insert(b.end(), {0, 0, 0, 0});
    std::vector<sqbind::SqObject> loaded = loadValues(b, 1);
    abandon_script_data_pass();
    setGlobal("hollow", loaded[0]);
    // Every member function of the class, called with `hollow` as `this` (the
    // class is named directly: IntMap's and vec4f's _get would take the lookup).
    EXPECT_TRUE(run(std::string("local cls = ") + c.cls + R"(;
      local calls = 0;
      foreach (name, member in cls) {
        if (typeof member != "function" || name == "constructor" || name == "makeCircle") continue;
        calls++;
        local refused = false;
        try { member.call(hollow); } catch (e) { refused = true; }
        assert(refused);
      }
      assert(calls > 0);
    )")) << logged();
    std::string uses = c.uses;
    for (size_t start = 0, end; (end = uses.find(';', start)) != std::string::npos; start = end + 1) {
      std::string use = uses.substr(start, end - start);
      EXPECT_FALSE(runQuiet("local r = " + use + ";")) << use;
    }
    // Saved again, it is what was read.
    EXPECT_EQ(savePass({loaded[0]}), b);
  }
}

}  // namespace
