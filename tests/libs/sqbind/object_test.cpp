// Held script values, slot access, weak references and function references.
#include <gtest/gtest.h>

#include <functional>

#include "sqbind_fixture.h"

// A bound class that no test registers: pushing one fails.
struct Unregistered {};
SQBIND_CLASS(Unregistered, "Unregistered", NativeOwned);

namespace {

using namespace sqbind;

// The VM's call takes a non-const pointer, hence the cast; the object is just looked up, not
// changed.
unsigned refs(SQVM* vm, const SqObject& o) { return sq_getrefcount(vm, const_cast<HSQOBJECT*>(&o.obj)); }

// Follows the count through copy, assignment, scope end and release. Each SqObject holding the
// value adds one, so a wrong number points at the step that leaked or dropped a reference.
TEST_F(SqbindTest, ReferenceCountsBalance) {
  SqObject t = create_table(vm, 4);
  EXPECT_EQ(refs(vm, t), 1u);
  {
    SqObject copy(t);
    SqObject assigned;
    assigned = t;
    // Three holders: t, copy and assigned.
    EXPECT_EQ(refs(vm, t), 3u);
    // Self-assignment must not give up the reference before taking it again; the count stays at 3.
    assigned = assigned;
    EXPECT_EQ(refs(vm, t), 3u);
    EXPECT_TRUE(assigned.isTable());
    // Assigning an empty object drops the held reference and clears the VM pointer too.
    assigned = SqObject();
    EXPECT_EQ(refs(vm, t), 2u);
    EXPECT_EQ(assigned.vm, nullptr);
  }
  EXPECT_EQ(refs(vm, t), 1u);
  SqObject other = create_array(vm, 2);
  SqObject moved(t);
  moved = other;  // drops the table's reference, takes the array's
  EXPECT_EQ(refs(vm, t), 1u);
  EXPECT_EQ(refs(vm, other), 2u);
  // A bare handle that holds no reference, kept so the count can still be asked for after t has
  // let go.
  HSQOBJECT raw = t.obj;
  t.release();
  EXPECT_EQ(sq_getrefcount(vm, &raw), 0u);
  EXPECT_TRUE(t.isNull());
  SqObject empty, emptyCopy(empty);  // touches no VM
  EXPECT_EQ(emptyCopy.vm, nullptr);
  emptyCopy.release();
  moved.release(vm);
  EXPECT_EQ(refs(vm, other), 1u);
}

// Keys differ in what a failure does: a missing string key throws and logs its name, a missing
// array index throws without a log line, and storing outside an array is ignored.
TEST_F(SqbindTest, SlotsOfTablesArraysAndGlobals) {
  SqObject t = create_table(vm, 0);
  t.setSlot("a", 1);
  t.setSlot("s", "text");
  t.setSlot<float>("f", 2.5f);
  EXPECT_EQ(t.size(), 3);
  EXPECT_EQ(t.getSlot<int>("a"), 1);
  EXPECT_STREQ(t.getSlot<const char*>("s"), "text");
  EXPECT_TRUE(t.has("f"));
  EXPECT_FALSE(t.has("g"));
  EXPECT_EQ(toObject(vm, 5).size(), -1);
  SQInteger top = sq_gettop(vm);
  try {
    t.getSlot<int>("missing");
    FAIL();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.msg, "the index doesn't exist");
  }
  EXPECT_EQ(sq_gettop(vm), top);
  EXPECT_NE(logged().find("getSlot 'missing' failed\n"), std::string::npos);
  // Unlike bool, int has no conversion from a string: "text" makes the read throw.
  EXPECT_THROW(t.getSlot<int>("s"), SquirrelError);
  EXPECT_EQ(sq_gettop(vm), top);
  EXPECT_TRUE(t.getSlot<bool>("s"));  // any value reads by the truth rules
  t.setExisting("a", 9);
  EXPECT_EQ(t.getSlot<int>("a"), 9);
  // setExisting changes a slot that is already there and does not create one, so the absent "b"
  // throws.
  EXPECT_THROW(t.setExisting("b", 1), SquirrelError);
  sq_settop(vm, top);

  SqObject a = create_array(vm, 2);
  setSlot(vm, a, 1, 7);
  setSlot(vm, a, 5, 7);  // outside: stores nothing
  EXPECT_EQ(a.getSlot<int>(1), 7);
  EXPECT_EQ(a.size(), 2);
  clearLog();
  EXPECT_THROW(a.getSlot<int>(2), SquirrelError);
  EXPECT_EQ(logged(), "");
  sq_settop(vm, top);

  // The global is the same table, not a copy, so the 9 stored through `t` is read back through it.
  setGlobal(vm, "g", t);
  EXPECT_EQ(getGlobal<SqObject>(vm, "g").getSlot<int>("a"), 9);
  // The registry is apart from the root table: "r" is found by getReg and missing for getGlobal.
  setReg(vm, "r", 3);
  EXPECT_EQ(getReg<int>(vm, "r"), 3);
  EXPECT_THROW(getGlobal<int>(vm, "r"), SquirrelError);
  EXPECT_NE(logged().find("getGlobal 'r' failed\n"), std::string::npos);
  sq_settop(vm, top);
}

// `t` holds the sole strong reference here, so releasing it kills the table while `weak` lives on.
TEST_F(SqbindTest, WeakReferences) {
  SqObject t = create_table(vm, 0);
  t.setSlot("x", 1);
  SqObject weak;
  weak.setWeakRef(vm, t);
  // The held value has the weak reference's own type, yet has() and getSlot() look through it to
  // the table.
  EXPECT_FALSE(weak.isTable());
  EXPECT_TRUE(weak.has("x"));
  EXPECT_EQ(weak.getSlot<int>("x"), 1);
  SqObject weak2;
  weak2.setWeakRef(vm, weak);  // a weak reference copies itself
  EXPECT_EQ(weak2.obj._unVal.pWeakRef, weak.obj._unVal.pWeakRef);
  weak2.release();
  // Releasing the old value before reading the source would destroy what is being copied, as both
  // are the same object.
  weak.setWeakRef(vm, weak);  // onto itself: keeps its one reference
  EXPECT_EQ(weak.getSlot<int>("x"), 1);
  t.release();
  EXPECT_FALSE(weak.isNull());  // the held value is still the weak reference
  EXPECT_EQ(weak.size(), -1);   // its target reads null
  // An integer has no reference count to point at weakly, so the number itself is stored.
  SqObject number;
  number.setWeakRef(vm, toObject(vm, 4));
  EXPECT_TRUE(sq_isinteger(number.obj));
}

// Two names for one closure give equal pointers, a table gives null, and a native closure such as
// print gives a pointer as well.
TEST_F(SqbindTest, FunctionIdentity) {
  ASSERT_TRUE(runFile("function f() {} g <- f;"));
  SqObject f = getGlobal<SqObject>(vm, "f"), g = getGlobal<SqObject>(vm, "g");
  EXPECT_NE(f.toFuncPtr(), nullptr);
  EXPECT_EQ(f.toFuncPtr(), g.toFuncPtr());
  EXPECT_EQ(create_table(vm, 0).toFuncPtr(), nullptr);
  EXPECT_EQ(getGlobal<SqObject>(vm, "print").toFuncPtr() != nullptr, true);
}

TEST_F(SqbindTest, SqFuncCallsAndResults) {
  ASSERT_TRUE(runFile(
      "function add(a, b) { return a + b; }\n"
      "obj <- { k = 10, f = function(x) { return k + x; } };\n"
      "function fail() { throw \"inner\"; }\n"));
  SQInteger top = sq_gettop(vm);
  SqFunc<int> add;
  add.set(vm, "add");
  EXPECT_FALSE(add.isNull());
  EXPECT_EQ(add(2, 3), 5);
  SqFunc<SqObject> cat(vm, getGlobal<SqObject>(vm, "add"));
  // With SqObject as the result type the same script function may return a string, where
  // SqFunc<int> would throw.
  EXPECT_STREQ(cat("a", "b").toString(), "ab");
  SqObject obj = getGlobal<SqObject>(vm, "obj");
  SqFunc<float> method(vm, obj, "f");
  // `k` is found through `this`, so 10 + 0.5 shows that obj was passed as the environment.
  EXPECT_EQ(method(0.5f), 10.5f);
  EXPECT_EQ(sq_gettop(vm), top);

  SqFunc<void> fail;
  fail.set(vm, "fail");
  clearLog();
  // The exception carries a general text; the script's own "inner" reaches the log through the
  // error handler.
  try {
    fail();
    FAIL();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.msg, "SqFunc<> call failed");
  }
  EXPECT_NE(logged().find("ERROR: inner (in fail())"), std::string::npos);
  sq_settop(vm, top);

  SqFunc<int> missing;
  missing.set(vm, "nothing");
  EXPECT_TRUE(missing.isNull());
  // The call itself succeeds with "xy"; reading that string as int is what throws.
  SqFunc<int> wrongResult;
  wrongResult.set(vm, "add");
  EXPECT_THROW(wrongResult("x", "y"), SquirrelError);
  sq_settop(vm, top);
}

// Rebinding from the SqFunc's own references keeps what they held.
TEST_F(SqbindTest, RebindFromOwnReferences) {
  ASSERT_TRUE(runFile("obj <- { k = 10, f = function() { return k + 1; }, g = function() { return k + 2; } };"));
  SqFunc<int> f(vm, getGlobal<SqObject>(vm, "obj"), "f");
  // The argument is a member of the object being rebound, so set() must not release env before it
  // has looked up "g" in it. The result 10 + 2 proves the lookup.
  f.set(vm, f.env, "g");
  ASSERT_FALSE(f.isNull());
  EXPECT_EQ(f(), 12);
  // The same hazard with the function reference. Later `k` is found in the root table: 100 + 2 is
  // 102.
  f.set(vm, f.func);  // `this` becomes the root table, which has no k
  EXPECT_FALSE(f.isNull());
  setGlobal(vm, "k", 100);
  EXPECT_EQ(f(), 102);
}

// SqFunc does not keep its environment alive: once `env` is released, isNull() turns true though
// the function is still held.
TEST_F(SqbindTest, DeadEnvironmentReadsNull) {
  ASSERT_TRUE(runFile("function who() { return this == null ? \"null\" : \"obj\"; }"));
  SqObject env = create_table(vm, 0);
  SqFunc<SqObject> f(vm, getGlobal<SqObject>(vm, "who"));
  f.setObj(env);
  EXPECT_FALSE(f.isNull());
  EXPECT_STREQ(f().toString(), "obj");
  env.release();
  EXPECT_TRUE(f.isNull());
  EXPECT_STREQ(f().toString(), "null");  // called anyway: `this` is the dead target, null

  SqFunc<int> number(vm, getGlobal<SqObject>(vm, "who"));
  number.env.release();
  // Puts a plain integer where a weak reference belongs. Here the call throws, unlike with a dead
  // target, which is passed on as null.
  number.env.setWeakRef(vm, toObject(vm, 3));
  EXPECT_TRUE(number.isNull());
  SQInteger top = sq_gettop(vm);
  try {
    number();
    FAIL();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.msg, "SqFunc: can't deref weakptr to object");
  }
  EXPECT_EQ(sq_gettop(vm), top);
  sq_settop(vm, top);
}

// Every failing operation leaves the stack as it found it: a host that fails
// outside any native call (a script reload, a hook called every frame) would
// otherwise keep what the operation pushed, the error value included.
TEST_F(SqbindTest, ThrowingOperationsLeaveTheStackAsTheyFoundIt) {
  ASSERT_TRUE(runFile("function fail() { throw \"x\"; } function text() { return \"t\"; }"));
  SqObject t = create_table(vm, 0);
  t.setSlot("s", "text");
  SqObject a = create_array(vm, 1);
  SqFunc<void> fail(vm, getGlobal<SqObject>(vm, "fail"));
  SqFunc<int> text(vm, getGlobal<SqObject>(vm, "text"));
  SqFunc<void> take(vm, getGlobal<SqObject>(vm, "fail"));
  Unregistered u;
  // `own` lets a case push its operands: what remains is compared with that number, not with zero.
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* msg;  // null: the VM's own text
    int own;          // values the case itself pushed before the operation
  };
  const Case cases[] = {
      {"missing key", [&] { t.getSlot<int>("k"); }, "the index doesn't exist", 0},
      {"wrong type", [&] { t.getSlot<int>("s"); }, "sq_get*() failed (type error)", 0},
      {"missing global", [&] { getGlobal<int>(vm, "nope"); }, "the index doesn't exist", 0},
      {"missing registry entry", [&] { getReg<int>(vm, "nope"); }, "the index doesn't exist", 0},
      {"missing element", [&] { a.getSlot<int>(4); }, nullptr, 0},
      {"setExisting", [&] { t.setExisting("k", 1); }, nullptr, 0},
      {"set with a failing push", [&] { t.setSlot("u", &u); }, "can't get script class", 0},
      {"global set with a failing push", [&] { setGlobal(vm, "u", &u); }, "can't get script class", 0},
      {"element set with a failing push", [&] { setSlot(vm, a, 0, &u); }, "can't get script class", 0},
      {"failed call", [&] { fail(); }, "SqFunc<> call failed", 0},
      {"wrong result", [&] { text(); }, "sq_get*() failed (type error)", 0},
      {"argument with a failing push", [&] { take(&u); }, "can't get script class", 0},
      {"no class for the tag", [&] { push_instance(vm, &t, &t, "Nothing", nullptr); }, "can't get script class", 0},
      {"dump with a non-string error",
       [&] {
         // Leaves the integer 5 as the VM's last error. The dump then tries to read it as a string
         // and throws, and the 1 pushed next is the single value that may remain.
         runQuiet("throw 5;");
         sq_pushinteger(vm, 1);
         dump_get_instance_error(vm, -1);
       },
       "sq_get*() failed (type error)", 1},
      {"error built from the VM", [&] { throw SquirrelError(vm); }, nullptr, 0},
  };
  for (const Case& c : cases) {
    SQInteger top = sq_gettop(vm);
    // Stays in place if the operation returns normally, so rows without a fixed text still prove
    // that something was thrown.
    std::string msg = "<no throw>";
    try {
      c.op();
    } catch (const SquirrelError& e) {
      msg = e.msg;
    }
    if (c.msg) EXPECT_EQ(msg, c.msg) << c.what;
    else EXPECT_NE(msg, "<no throw>") << c.what;
    EXPECT_EQ(sq_gettop(vm) - top, c.own) << c.what;
    // Resets the stack after each row, so one leaking operation does not distort the rows after
    // it.
    sq_settop(vm, top);
  }
}

}  // namespace
