// The C API over containers, classes, instances, user data and weak references,
// driven the way the engine's binding layer drives it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sq_fixture.h"

namespace {

using SqApiObject = SqFixture;

// Collects "key=value" for every pair sq_next yields for the value on the top.
std::string iterate(HSQUIRRELVM v) {
  std::vector<std::string> items;
  // A null iterator asks sq_next to start from the beginning. The container is then at -2, just
  // below the iterator, and must be there again before each further call.
  sq_pushnull(v);
  while (SQ_SUCCEEDED(sq_next(v, -2))) {
    // The same index names two different values. The first call turns the key at -2 into a string
    // and pushes it, which moves the value to -2 for the second call.
    sq_tostring(v, -2);
    sq_tostring(v, -2);
    const SQChar *k, *val;
    sq_getstring(v, -2, &k);
    sq_getstring(v, -1, &val);
    items.push_back(std::string(k) + "=" + val);
    // Drops key, value and both strings but keeps the iterator, which sq_next has advanced. The
    // pop after the loop removes the iterator itself.
    sq_pop(v, 4);
  }
  sq_pop(v, 1);
  // Table order depends on hashing, so sorting gives callers a fixed text to compare. Arrays come
  // out in index order as long as the indices have one digit.
  std::sort(items.begin(), items.end());
  std::string r;
  for (auto& s : items) r += s + ";";
  return r;
}

TEST_F(SqApiObject, TableSlots) {
  sq_newtable(v);
  // Key first, then value, which puts the table at -3. The call takes both off again, so the table
  // is back on top for the next slot.
  sq_pushstring(v, "a", -1);
  sq_pushinteger(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
  sq_pushinteger(v, 7);
  sq_pushstring(v, "seven", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
  EXPECT_EQ(sq_getsize(v, -1), 2);
  sq_pushstring(v, "a", -1);
  sq_pushinteger(v, 2);
  // sq_set changes a slot that exists and never creates one; with "missing" the same call fails,
  // and only sq_newslot could add it.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_set(v, -3)));
  sq_pushstring(v, "missing", -1);
  sq_pushinteger(v, 2);
  EXPECT_TRUE(SQ_FAILED(sq_set(v, -3)));
  EXPECT_EQ(lastError(), "the index 'missing' does not exist");
  sq_pushstring(v, "missing", -1);
  EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
  // Both failed calls have removed their arguments, so only the table is left. Code that popped
  // them again after an error would unbalance the stack.
  EXPECT_EQ(sq_gettop(v), 1);
  EXPECT_EQ(lastError(), "the index doesn't exist");
  EXPECT_EQ(iterate(v), "7=seven;a=2;");
  sq_pushinteger(v, 7);
  // SQTrue asks for the removed value to be pushed, so it must be popped afterwards; the raw
  // deletion below passes SQFalse and leaves nothing behind.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_deleteslot(v, -2, SQTrue)));
  EXPECT_EQ(topString(), "seven");
  sq_pop(v, 1);
  sq_pushstring(v, "a", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_rawdeleteslot(v, -2, SQFalse)));
  EXPECT_EQ(sq_getsize(v, -1), 0);
  // Null is refused as a key, since iteration uses it as its start mark. The failed call still
  // consumes key and value.
  sq_pushnull(v);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_newslot(v, -3, SQFalse)));
  EXPECT_EQ(sq_gettop(v), 1);
}

TEST_F(SqApiObject, GetFollowsDelegatesRawGetDoesNot) {
  ASSERT_TRUE(run("::proto <- { inherited = 3 }; ::t <- { own = 1 }.setdelegate(proto);"));
  eval("t");
  sq_pushstring(v, "inherited", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_pop(v, 1);
  // A raw read looks at the table's own slots only, so the slot found through proto a moment ago
  // is missing here.
  sq_pushstring(v, "inherited", -1);
  EXPECT_TRUE(SQ_FAILED(sq_rawget(v, -2)));
  sq_pushstring(v, "len", -1);  // the default delegate counts for sq_get
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  EXPECT_EQ(sq_gettype(v, -1), OT_NATIVECLOSURE);
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getdelegate(v, -1)));
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  // a table cannot delegate to itself through a chain: proto -> t -> proto
  sq_push(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_setdelegate(v, -2)));
  EXPECT_EQ(lastError(), "delegate cycle");
  // Cuts the stack back to t alone, whatever the refused call left above it.
  sq_settop(v, 1);
  // A null delegate detaches proto, after which even sq_get no longer finds the inherited slot.
  sq_pushnull(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setdelegate(v, -2)));
  sq_pushstring(v, "inherited", -1);
  EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
}

TEST_F(SqApiObject, Arrays) {
  // Starts as two nulls. After the appends it is [null, null, 10, 11, 12]; inserting 99 at 0 and
  // removing index 1 gives [99, null, 10, 11, 12]; the pop hands back 12, and reversing the rest
  // gives [11, 10, null, 99].
  sq_newarray(v, 2);
  EXPECT_EQ(sq_getsize(v, -1), 2);
  for (SQInteger i = 0; i < 3; i++) {
    sq_pushinteger(v, 10 + i);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayappend(v, -2)));
  }
  sq_pushinteger(v, 99);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayinsert(v, -2, 0)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayremove(v, -1, 1)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arraypop(v, -1, SQTrue)));
  SQInteger last = 0;
  sq_getinteger(v, -1, &last);
  EXPECT_EQ(last, 12);
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayreverse(v, -1)));
  EXPECT_EQ(iterate(v), "0=11;1=10;2=null;3=99;");
  sq_pushinteger(v, 3);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_rawget(v, -2)));
  sq_getinteger(v, -1, &last);
  EXPECT_EQ(last, 99);
  sq_pop(v, 1);
  sq_pushinteger(v, 0);
  sq_pushstring(v, "x", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_rawset(v, -3)));
  // Four elements mean that 3 is the last valid index. A raw set does not grow an array, so index
  // 4 fails, while index 0 above was replaced.
  sq_pushinteger(v, 4);
  sq_pushstring(v, "y", -1);
  EXPECT_TRUE(SQ_FAILED(sq_rawset(v, -3)));
  // Shrinking keeps the front of the array, so only the "x" written to index 0 survives.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayresize(v, -1, 1)));
  EXPECT_EQ(iterate(v), "0=x;");
  EXPECT_TRUE(SQ_FAILED(sq_arrayremove(v, -1, 5)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_clear(v, -1)));
  EXPECT_TRUE(SQ_FAILED(sq_arraypop(v, -1, SQFalse)));
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_arrayappend(v, -1)));
  EXPECT_EQ(lastError(), "wrong argument type, expected 'array' got 'integer'");
}

TEST_F(SqApiObject, CloneIsShallowAndSeparate) {
  ASSERT_TRUE(run("::orig <- { a = [1] };"));
  eval("orig");
  // The clone is pushed above the original, so the new slot goes into the clone at -1 and the
  // original at -2 still counts one.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_clone(v, -1)));
  sq_pushstring(v, "b", -1);
  sq_pushinteger(v, 2);
  sq_newslot(v, -3, SQFalse);
  EXPECT_EQ(sq_getsize(v, -1), 2);
  EXPECT_EQ(sq_getsize(v, -2), 1);
}

// A bound native class: a type tag, a native object in the user pointer, and a
// release hook that counts the objects it frees.
struct Native {
  int value;
};
// Only the addresses of the two tags matter: a type tag is compared as a pointer, and the values
// are never read.
int g_tag;
int g_otherTag;
int g_released;
// The instance owns the Native object, and this hook is where that ownership ends. Running twice
// for one instance would delete the object twice, which is why the tests check the exact count.
SQInteger release_native(SQUserPointer p, SQInteger) {
  delete static_cast<Native*>(p);
  g_released++;
  return 0;
}

SQInteger native_ctor(HSQUIRRELVM v) {
  // Slot 1 is `this` and slot 2 the first script argument. If that is not an integer, n keeps its
  // 0.
  SQInteger n = 0;
  sq_getinteger(v, 2, &n);
  sq_setinstanceup(v, 1, new Native{int(n)});
  // The hook is set on the instance, not the class, so an instance made without this constructor
  // has none until someone sets it.
  sq_setreleasehook(v, 1, release_native);
  return 0;
}

SQInteger native_get(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  // The tag check comes before the cast: the pointer is taken for a Native only if the object's
  // class, or a base of it, carries g_tag. On failure SQ_ERROR passes the API's message on to the
  // script.
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &g_tag))) return SQ_ERROR;
  sq_pushinteger(v, static_cast<Native*>(p)->value);
  return 1;
}

class SqApiClass : public SqFixture {
 protected:
  void SetUp() override {
    SqFixture::SetUp();
    g_released = 0;
    // The root table and the name go on the stack before the class, so that once the methods are
    // added the class is already in place as the value of sq_newslot, with the root table at -3.
    sq_pushroottable(v);
    sq_pushstring(v, "Native", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newclass(v, SQFalse)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_settypetag(v, -1, &g_tag)));
    addMethod("constructor", native_ctor);
    addMethod("get", native_get);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
    sq_pop(v, 1);
  }
  // Expects the class on the stack top and leaves it there; name and closure are consumed by the
  // new slot.
  void addMethod(const char* name, SQFUNCTION f) {
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
  }
  SQInteger evalInt(const char* expr) {
    eval(expr);
    // The -1 remains if the expression does not give an integer. Popping the result matters too,
    // since a value left on the stack would keep its object alive.
    SQInteger i = -1;
    sq_getinteger(v, -1, &i);
    sq_pop(v, 1);
    return i;
  }
};

TEST_F(SqApiClass, NativeClassWithTagAndReleaseHook) {
  EXPECT_EQ(evalInt("Native(41).get() + 1"), 42);
  EXPECT_EQ(g_released, 1);  // the temporary died with the expression
  ASSERT_TRUE(run("::keep <- Native(5);"));
  eval("keep");
  SQUserPointer tag = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_gettypetag(v, -1, &tag)));
  EXPECT_EQ(tag, &g_tag);
  EXPECT_NE(sq_getreleasehook(v, -1), nullptr);
  SQUserPointer up = nullptr;
  // A tag that differs from the one on the class is refused, while the null tag below asks for no
  // check at all.
  EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &up, &g_otherTag)));
  EXPECT_EQ(lastError(), "invalid type tag");
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, nullptr)));
  EXPECT_EQ(static_cast<Native*>(up)->value, 5);
  // The stack holds a reference of its own; without this pop, deleting the global would not free
  // the instance and the count would stay at 1.
  sq_pop(v, 1);
  ASSERT_TRUE(run("delete ::keep;"));
  EXPECT_EQ(g_released, 2);
}

TEST_F(SqApiClass, ScriptClassDerivedFromNativeClass) {
  ASSERT_TRUE(run("class Derived extends Native {\n"
                  "  constructor(n) { base.constructor(n * 10); }\n"
                  "  function twice() { return get() * 2; }\n"
                  "}\n"
                  "::d <- Derived(3);"));
  // The script constructor hands 3 * 10 to native_ctor with the Derived instance as `this`, so
  // get() reads 30 and twice() gives 60.
  EXPECT_EQ(evalInt("d.twice()"), 60);
  eval("d");
  SQUserPointer up = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, &g_tag)));  // the tag of a base class matches
  EXPECT_EQ(static_cast<Native*>(up)->value, 30);
  // From here the stack grows to the instance, Derived, its base and the global Native. The top
  // two must be the same class object, which is why pointers are compared.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getclass(v, -1)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getbase(v, -1)));
  eval("Native");
  HSQOBJECT a, b;
  sq_getstackobj(v, -1, &a);
  sq_getstackobj(v, -2, &b);
  EXPECT_EQ(a._unVal.pClass, b._unVal.pClass);
  // sq_instanceof wants the object on top and the class right below it, so the instance at the
  // bottom is copied up above Native.
  sq_push(v, -4);
  EXPECT_EQ(sq_instanceof(v), SQTrue);
  sq_settop(v, 0);
  // a method called with the wrong `this` fails with the API's error
  EXPECT_FALSE(run("Native.get.call({})"));
  EXPECT_EQ(lastError(), "the object is not a class instance");
}

TEST_F(SqApiClass, ReleaseHooksRunOnceAtClose) {
  // The array contains itself, so its reference count cannot reach zero on its own. Closing the VM
  // must still free its two instances, and the one in ::a, exactly once each.
  ASSERT_TRUE(run("::a <- Native(1); ::b <- [Native(2), Native(3)]; ::b.append(::b);"));
  EXPECT_EQ(g_released, 0);
  sq_close(v);
  // The VM is gone after sq_close, so v must not go on pointing at it.
  v = nullptr;
  EXPECT_EQ(g_released, 3);
}

TEST_F(SqApiClass, CreateInstanceSkipsTheConstructor) {
  eval("Native");
  ASSERT_TRUE(SQ_SUCCEEDED(sq_createinstance(v, -1)));
  // Starts as a non-null address, so the null seen afterwards proves that the call wrote it.
  SQUserPointer up = &g_tag;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, &g_tag)));
  EXPECT_EQ(up, nullptr);
  // Does by hand what native_ctor would have done: without the pointer the method has no object to
  // read, and without the hook nothing would free it.
  sq_setinstanceup(v, -1, new Native{8});
  sq_setreleasehook(v, -1, release_native);
  sq_pushstring(v, "get", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  // The method now lies on top, so the instance is at -2; its copy becomes `this`, the only
  // argument of the call.
  sq_push(v, -2);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 8);
  // Removes the last references to the instance, so the release hook runs right here and not at
  // close.
  sq_settop(v, 0);
  EXPECT_EQ(g_released, 1);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_createinstance(v, -1)));
}

TEST_F(SqApiClass, ClassUserDataSize) {
  sq_newclass(v, SQFalse);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setclassudsize(v, -1, 24)));
  EXPECT_EQ(sq_getsize(v, -1), 24);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_createinstance(v, -1)));
  // No pointer was ever set on this instance, so a non-null result is the 24-byte block that came
  // with it. Filling the block touches its last byte as well.
  SQUserPointer up = nullptr;
  sq_getinstanceup(v, -1, &up, nullptr);
  ASSERT_NE(up, nullptr);
  memset(up, 0xAB, 24);
  EXPECT_TRUE(SQ_FAILED(sq_setclassudsize(v, -2, 8)));  // instantiated classes are locked
}

TEST_F(SqApiClass, NextOverClassesAndInstances) {
  ASSERT_TRUE(run("class P { x = 1; y = \"two\"; function m() {} static s = 3; }"));
  eval("P");
  std::vector<std::string> keys;
  sq_pushnull(v);
  // Class iteration gives methods and static members alongside the fields, hence four keys. No
  // strings are made here, so two pops per pass are enough.
  while (SQ_SUCCEEDED(sq_next(v, -2))) {
    const SQChar* k;
    sq_getstring(v, -2, &k);
    keys.push_back(k);
    sq_pop(v, 2);
  }
  sq_pop(v, 1);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"m", "s", "x", "y"}));
  ASSERT_TRUE(run("::p <- P(); p.x = 10;"));
  eval("p");
  std::string all = iterate(v);
  // A closure such as m turns into text holding an address, so only the stable end of the sorted
  // list is looked for. x shows the value of the instance, 10, not the default 1.
  EXPECT_NE(all.find("s=3;x=10;y=two;"), std::string::npos) << all;
}

TEST_F(SqApiClass, AttributesAndMemberHandles) {
  ASSERT_TRUE(run("class Q </ tag = \"cls\" /> { </ persistent = true /> hp = 5; function f() { return 1; } }\n"
                  "::q <- Q();"));
  eval("Q");
  sq_pushstring(v, "hp", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getattributes(v, -2)));
  sq_pushstring(v, "persistent", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  SQBool b = SQFalse;
  sq_getbool(v, -1, &b);
  EXPECT_EQ(b, SQTrue);
  // Takes off the flag and the attribute table, which brings the class back to the top.
  sq_pop(v, 2);
  // A null key in place of a member name selects the attributes of the class itself.
  sq_pushnull(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getattributes(v, -2)));
  sq_pushstring(v, "tag", -1);
  sq_get(v, -2);
  EXPECT_EQ(topString(), "cls");
  sq_pop(v, 2);
  // Member name and new value are replaced by the old attributes, so one value remains to be
  // popped.
  sq_pushstring(v, "f", -1);
  sq_pushstring(v, "new attr", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setattributes(v, -3)));
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);  // the old attributes
  sq_pop(v, 1);
  sq_pushstring(v, "nope", -1);
  EXPECT_TRUE(SQ_FAILED(sq_getattributes(v, -2)));
  HSQMEMBERHANDLE hp;
  sq_pushstring(v, "hp", -1);
  // The handle is taken from the class and then used on an instance, sparing a lookup by name. The
  // name is consumed, so Q is on top again.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getmemberhandle(v, -2, &hp)));
  EXPECT_EQ(hp._static, SQFalse);
  eval("q");
  sq_pushinteger(v, 77);
  // The value is on top, so the instance is at -2. Afterwards q is at -1 and the class at -2, and
  // the same handle reads 77 from one and 5 from the other.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setbyhandle(v, -2, &hp)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getbyhandle(v, -1, &hp)));
  SQInteger i = 0;
  sq_getinteger(v, -1, &i);
  EXPECT_EQ(i, 77);
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getbyhandle(v, -2, &hp)));  // the class keeps its default
  sq_getinteger(v, -1, &i);
  EXPECT_EQ(i, 5);
}

TEST_F(SqApiClass, NewMemberWithAttributes) {
  sq_newclass(v, SQFalse);
  sq_pushstring(v, "speed", -1);
  sq_pushfloat(v, 1.5f);
  sq_newtable(v);
  // Name, value and attributes lie above the class, so it is at -4, one deeper than for
  // sq_newslot. All three are consumed.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_newmember(v, -4, SQFalse)));
  EXPECT_EQ(sq_gettop(v), 1);
  sq_pushstring(v, "speed", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getattributes(v, -2)));
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  sq_pop(v, 1);
  sq_pushstring(v, "speed", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_rawget(v, -2)));
  SQFloat f = 0;
  sq_getfloat(v, -1, &f);
  EXPECT_FLOAT_EQ(f, 1.5f);
}

TEST_F(SqApiObject, UserDataWithDelegateTagAndHook) {
  static int freed = 0;
  auto* p = static_cast<int*>(sq_newuserdata(v, sizeof(int) * 4));
  // Writes the last of the four ints, so that reading it back in the hook shows the whole block is
  // still valid at release.
  p[3] = 1234;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_settypetag(v, -1, &g_tag)));
  sq_setreleasehook(v, -1, [](SQUserPointer up, SQInteger size) -> SQInteger {
    freed = static_cast<int*>(up)[3] + int(size);
    return 0;
  });
  EXPECT_EQ(sq_getsize(v, -1), SQInteger(sizeof(int) * 4));
  ASSERT_TRUE(run("::dlg <- { function _get(k) { return k + \"!\"; } };"));
  eval("dlg");
  // A delegate with _get answers for keys the user data does not have: "hey" is handed to the
  // function and comes back as "hey!".
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setdelegate(v, -2)));
  sq_pushstring(v, "hey", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  EXPECT_EQ(topString(), "hey!");
  sq_pop(v, 1);
  SQUserPointer up, tag;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getuserdata(v, -1, &up, &tag)));
  EXPECT_EQ(up, p);
  EXPECT_EQ(tag, &g_tag);
  // This was the only reference, so the hook runs during the pop. It adds the stored 1234 to the
  // size, 4 * 4 = 16 bytes.
  sq_pop(v, 1);
  EXPECT_EQ(freed, 1234 + 16);
}

TEST_F(SqApiObject, WeakReferencesDie) {
  ASSERT_TRUE(run("::target <- { v = 1 };"));
  eval("target");
  sq_weakref(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_WEAKREF);
  // Drops the strong reference under the weak one, leaving the global slot as the only owner.
  sq_remove(v, -2);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getweakrefval(v, -1)));
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  // sq_getweakrefval pushes a strong reference; left on the stack, it would keep the table alive
  // through the deletion below.
  sq_pop(v, 1);
  ASSERT_TRUE(run("delete ::target;"));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getweakrefval(v, -1)));
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  sq_pop(v, 2);
  sq_pushinteger(v, 5);  // values that are not counted stand for themselves
  sq_weakref(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_INTEGER);
  EXPECT_TRUE(SQ_FAILED(sq_getweakrefval(v, -1)));
}

TEST_F(SqApiObject, WeakReferenceToACycleDiesWithTheCollector) {
  ASSERT_TRUE(run("::c <- {}; c.me <- c;"));
  eval("c");
  sq_weakref(v, -1);
  sq_remove(v, -2);
  ASSERT_TRUE(run("delete ::c;"));
  sq_getweakrefval(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);  // the cycle keeps it alive
  // Without this pop the table would still be reachable from the stack, and the collector would
  // have to spare it.
  sq_pop(v, 1);
  // The result is the number of objects collected: just the one table that refers to itself.
  EXPECT_EQ(sq_collectgarbage(v), 1);
  sq_getweakrefval(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
}

TEST_F(SqApiObject, BindEnvGivesAWeakThis) {
  ASSERT_TRUE(run("function who() { return this.name; } ::env <- { name = \"env\" };"));
  eval("who");
  eval("env");
  // The environment on top is replaced by a bound copy of the closure; the original stays below
  // it, unbound. That is why the second attempt finds the original at -3.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_bindenv(v, -2)));
  sq_pushroottable(v);  // ignored: the bound environment is `this`
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
  EXPECT_EQ(topString(), "env");
  sq_pop(v, 1);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_bindenv(v, -3)));
  EXPECT_EQ(lastError(), "invalid environment");
}

TEST_F(SqApiObject, ClosureEnvIsTheBoundObjectWhileItLives) {
  ASSERT_TRUE(run("function f() {} ::env <- {};"));
  eval("f");
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureenv(v, -1)));
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);  // never bound
  sq_pop(v, 1);
  eval("env");
  ASSERT_TRUE(SQ_SUCCEEDED(sq_bindenv(v, -2)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureenv(v, -1)));
  HSQOBJECT got, env;
  // sq_getstackobj takes no reference, so after the pop got is only valid because ::env still
  // holds the table.
  sq_getstackobj(v, -1, &got);
  sq_pop(v, 1);
  eval("env");
  sq_getstackobj(v, -1, &env);
  EXPECT_EQ(got._unVal.pTable, env._unVal.pTable);
  sq_pop(v, 1);
  // The bound closure refers to its environment weakly, so removing the global frees the table
  // even though the closure is still on the stack.
  ASSERT_TRUE(run("delete ::env;"));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureenv(v, -1)));
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);  // the bound object died
  sq_pop(v, 2);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_getclosureenv(v, -1)));
}

TEST_F(SqApiObject, ClosureInfoNamesAndFreeVariables) {
  ASSERT_TRUE(run("local up = 4; function named(a, b) { return a + b + up; }"));
  eval("named");
  SQInteger np = 0, nf = 0;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &np, &nf)));
  // The count includes the hidden `this`, so a and b make three. The one free variable is up.
  EXPECT_EQ(np, 3);
  EXPECT_EQ(nf, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosurename(v, -1)));
  EXPECT_EQ(topString(), "named");
  sq_pop(v, 1);
  // Returns the name and pushes the current value, which has to be popped before the closure is on
  // top again.
  const SQChar* name = sq_getfreevariable(v, -1, 0);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "up");
  SQInteger up = 0;
  sq_getinteger(v, -1, &up);
  EXPECT_EQ(up, 4);
  sq_pop(v, 1);
  sq_pushinteger(v, 40);
  // Replaces the captured value inside the closure, so the call below computes 1 + 2 + 40 = 43
  // instead of 7.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setfreevariable(v, -2, 0)));
  sq_pushroottable(v);
  sq_pushinteger(v, 1);
  sq_pushinteger(v, 2);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse)));
  sq_getinteger(v, -1, &up);
  EXPECT_EQ(up, 43);
}

TEST_F(SqApiObject, DefaultDelegatesAndHash) {
  // Pushes the table of built-in array methods; the null type has no such table, so the second
  // request fails.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getdefaultdelegate(v, OT_ARRAY)));
  sq_pushstring(v, "append", -1);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_rawget(v, -2)));
  EXPECT_TRUE(SQ_FAILED(sq_getdefaultdelegate(v, OT_NULL)));
  sq_pushstring(v, "abc", -1);
  sq_pushstring(v, "abc", -1);
  EXPECT_EQ(sq_gethash(v, -1), sq_gethash(v, -2));
}

}  // namespace
