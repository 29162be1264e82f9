// Bound functions, classes, methods and constructors, and the conversion rules
// of their arguments and results.
#include <gtest/gtest.h>

#include <cmath>

#include "misc/qy_utils.h"
#include "sqbind_fixture.h"

// A bound class whose script constructor allocates it from the heap.
struct Counter {
  // Has no initializer: counter_ctor builds the object in raw memory without running a C++
  // constructor, so a field added here must be set there too.
  int n;
  void add(int k) { n += k; }
  int get() const { return n; }
  float half() { return float(n) / 2; }
  void addField(sqbind::SqObject table, SQVM* vm) { n += sqbind::getSlot<int>(vm, table, "k"); }
};
// The block comes from dlmalloc in counter_ctor, so the release kind given here and that
// allocation have to change together.
SQBIND_CLASS(Counter, "Counter", HeapBlock);

// A bound class the native side owns.
struct Probe {
  int hits = 0;
};
// The tests push the address of a Probe on the C++ stack, so releasing the script instance must
// leave the object alone.
SQBIND_CLASS(Probe, "Probe", NativeOwned);

// One class per release-hook kind, counting destructions.
int destroyed = 0;
struct KeptByNative {
  ~KeptByNative() { destroyed++; }
};
struct Flagged {
  bool scriptOwned;
  ~Flagged() { destroyed++; }
};
struct Handle {
  ~Handle() { destroyed++; }
};
// The last argument decides what ReleaseHookKinds measures: no destruction for NativeOwned, one
// for Owned, and for OwnedWhenFlagged one when scriptOwned is true.
SQBIND_CLASS(KeptByNative, "KeptByNative", NativeOwned);
SQBIND_CLASS(Flagged, "Flagged", OwnedWhenFlagged);
SQBIND_CLASS(Handle, "Handle", Owned);

namespace {

using namespace sqbind;

// Runs as the script constructor: the VM parameter takes no script argument, so Counter(3) gives
// start = 3. initInst then ties the filled block to the instance under construction.
void counter_ctor(SQVM* vm, int start) {
  Counter* c = static_cast<Counter*>(dlmalloc(sizeof(Counter)));
  c->n = start;
  initInst(c, vm);
}

// Takes the VM as a parameter because MissingStoredFunction repeats the binding on VMs of its own,
// besides the fixture's.
void bind_counter(SQVM* vm) {
  ClassBinder<Counter>(vm, "Counter", nullptr)
      .ctor(&counter_ctor)
      .method(&Counter::add, "add")
      .method(&Counter::get, "get")
      .method(&Counter::half, "half")
      .method(&Counter::addField, "addField");
}

class BindingTest : public SqbindTest {
 protected:
  // The base SetUp has to come first, since the bindings below need its vm. vec4f and Probe get a
  // class and a tag but no constructor, so their instances come from native pushes.
  void SetUp() override {
    SqbindTest::SetUp();
    bind_counter(vm);
    create_class(vm, "vec4f", nullptr, ClassTag<SqVec4f>::tag());
    create_class(vm, "Probe", nullptr, ClassTag<Probe>::tag());
  }

  // Pushes the value of a script expression.
  void eval(const std::string& expr) {
    std::string src = "return (" + expr + ");";
    ASSERT_TRUE(compile_buffer(vm, src.data(), int(src.size()), "eval"));
    // The root table is the call's single argument, `this`, which lets the expression see globals
    // such as v.
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue)));
    // sq_call leaves the closure under the result. Removing it makes the net effect one pushed
    // value, which the caller must pop.
    sq_remove(vm, -2);
  }

  // Reads the value of `expr` as T; a throw gives its message instead.
  template <class T>
  std::string read(const std::string& expr, T* out) {
    eval(expr);
    // Taken with the value already on the stack, so the sq_settop below drops both the value and
    // whatever a throwing read left above it. When the read throws, *out keeps the caller's
    // initial value.
    SQInteger top = sq_gettop(vm);
    std::string error;
    try {
      *out = get<T>(vm, -1);
    } catch (const SquirrelError& e) {
      error = e.msg;
    }
    sq_settop(vm, top - 1);
    return error;
  }
};

// Twice(3) adds its own 3 to reach 6, so result is 6 * 100 + 5 = 605. addField then brings it to
// 10, and half gives 5.0.
TEST_F(BindingTest, ScriptClassDerivedFromBoundClassCallsBoundMethods) {
  EXPECT_TRUE(runFile(
      "class Twice extends Counter { function twice() { add(get()); return get(); } }\n"
      "local t = Twice(3);\n"
      "result <- t.twice() * 100 + Counter(5).get();\n"
      "t.addField({ k = 4 });\n"
      "halfed <- t.half();\n"));
  EXPECT_EQ(getGlobal<int>(vm, "result"), 605);
  EXPECT_EQ(getGlobal<float>(vm, "halfed"), 5.0f);
}

int thrower(int) { throw SquirrelError("native says no"); }

TEST_F(BindingTest, NativeThrowBecomesScriptErrorCaughtByTry) {
  bindFunction(vm, &thrower, "thrower");
  EXPECT_TRUE(runFile("try { thrower(1); caught <- \"no\"; } catch (e) { caught <- e; }"));
  char expected[64];
  // The script sees the thunk's address instead of the native text "native says no", so the
  // expected message is built from the same thunk instantiation that bindFunction uses for this
  // signature.
  sformat(expected, "Exception in native function %p",
          reinterpret_cast<void*>(&callFunctionThunk<int (*)(int)>));
  EXPECT_STREQ(getGlobal<const char*>(vm, "caught"), expected);
  // a getter's throw takes the same road
  EXPECT_TRUE(runFile("try { thrower(\"2\"); } catch (e) { caught <- e; }"));
  EXPECT_STREQ(getGlobal<const char*>(vm, "caught"), expected);
}

TEST_F(BindingTest, WrongThisFailsWithTheMessageAndLeavesTheStack) {
  // The thunk's frame as the VM builds it: `this`, then the method's free variable.
  using Sig = int (Counter::*)() const;
  // A plain table stands where the instance should be, so the thunk finds no instance and no tag
  // to compare.
  sq_newtable(vm);
  Sig m = &Counter::get;
  // A member function pointer does not convert to void*, so its bytes are copied into userdata,
  // the form in which the thunk gets its free variable.
  memcpy(sq_newuserdata(vm, sizeof(Sig)), &m, sizeof(Sig));
  SQInteger top = sq_gettop(vm);
  SQInteger ret = callMethodThunk<Counter, Sig>(vm);
  EXPECT_EQ(ret, SQ_ERROR);
  EXPECT_EQ(sq_gettop(vm), top);
  char expected[512];
  sformat(expected, "invalid 'this' (tag %p) in C++ method call for Counter (tag %p), int (Counter::*)() const",
          nullptr, ClassTag<Counter>::tag());
  EXPECT_EQ(lastError(), expected);
  EXPECT_NE(logged().find("last error: the object is not a class instance"), std::string::npos);
  // Drops the table and the userdata, which the failed thunk had to leave in place.
  sq_pop(vm, 2);
  // and from a script, naming the method's class
  EXPECT_TRUE(runFile("try { Counter.get.call({}); } catch (e) { caught <- e; }"));
  EXPECT_EQ(std::string(getGlobal<const char*>(vm, "caught")), expected);
}

// A bound closure whose free variable is missing or null raises its thunk's
// script error, for each of the three thunk families.
TEST_F(BindingTest, MissingStoredFunction) {
  struct Case {
    const char* cls;  // null: the root table
    const char* slot;
    SQFUNCTION thunk;
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {nullptr, "broken", &callFunctionThunk<int (*)(int)>, "broken(1)", "no function stored for C++ call"},
      {"Counter", "broken", &callMethodThunk<Counter, int (Counter::*)() const>, "Counter(1).broken()",
       "no method stored for C++ call"},
      {"Probe", "constructor", &callCtorThunk<Probe, void (*)(SQVM*)>, "Probe()",
       "no function stored for C++ ctor call"},
  };
  for (const Case& c : cases) {
    // Both bad free variables must give the same error: false stores the integer 1, which is no
    // stored function at all, and true stores a null user pointer.
    for (bool nullPointer : {false, true}) {
      // a fresh VM each time: a class takes no new slot once it has instances
      SQVM* v = create_vm(1024);
      bind_counter(v);
      create_class(v, "Probe", nullptr, ClassTag<Probe>::tag());
      // The slot is added to the class itself, or to the root table for the free function. Either
      // way the target ends up at -3 once the key and closure are above it.
      if (c.cls) push_deref(v, getGlobal<SqObject>(v, c.cls));
      else sq_pushroottable(v);
      sq_pushstring(v, c.slot, -1);
      if (nullPointer) sq_pushuserpointer(v, nullptr);
      else sq_pushinteger(v, 1);
      // Takes the value just pushed as the closure's one free variable, leaving target, name and
      // closure for sq_newslot.
      sq_newclosure(v, c.thunk, 1);
      sq_newslot(v, -3, SQFalse);
      sq_poptop(v);
      std::string src = std::string("try { ") + c.call + "; caught <- \"no\"; } catch (e) { caught <- e; }";
      ASSERT_TRUE(compile_buffer(v, src.data(), int(src.size()), "case"));
      sq_pushroottable(v);
      // The script catches the error itself, so the call has to succeed, and the message is read
      // back from the global caught.
      ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
      sq_poptop(v);
      EXPECT_STREQ(getGlobal<const char*>(v, "caught"), c.error) << c.call << " " << nullPointer;
      close_vm(v);
    }
  }
}

TEST_F(BindingTest, IntAndFloatConversions) {
  struct Case {
    const char* expr;
    int asInt;
    float asFloat;
    const char* error;  // of both reads
  };
  const Case cases[] = {
      {"2.7", 2, 2.7f, ""},       {"-2.7", -2, -2.7f, ""}, {"5", 5, 5.0f, ""},
      {"1e20", INT32_MIN, 1e20f, ""},  // out of range: the integer indefinite value
      {"\"2\"", 0, 0, "sq_get*() failed (type error)"},   {"null", 0, 0, "sq_get*() failed (type error)"},
      {"true", 0, 0, "sq_get*() failed (type error)"},
  };
  for (const Case& c : cases) {
    // The zeros are also the expected values of the failing rows: a read that throws must not have
    // written to its output.
    int i = 0;
    float f = 0;
    EXPECT_EQ(read<int>(c.expr, &i), c.error) << c.expr;
    EXPECT_EQ(read<float>(c.expr, &f), c.error) << c.expr;
    EXPECT_EQ(i, c.asInt) << c.expr;
    EXPECT_EQ(f, c.asFloat) << c.expr;
  }
}

TEST_F(BindingTest, TruthAndStrings) {
  const std::pair<const char*, bool> truth[] = {{"null", false}, {"0", false},  {"0.0", false}, {"false", false},
                                                {"1", true},     {"\"\"", true}, {"[]", true},   {"-0.5", true}};
  for (auto [expr, expected] : truth) {
    // Starts as the opposite of the expected value, so a read that writes nothing fails the check.
    bool b = !expected;
    EXPECT_EQ(read<bool>(expr, &b), "") << expr;
    EXPECT_EQ(b, expected) << expr;
  }
  const char* s = nullptr;
  EXPECT_EQ(read<const char*>("1", &s), "sq_get*() failed (type error)");
  // The string stays on the stack while its pointer is compared. read() would pop it first, and
  // the VM could then free the characters.
  eval("\"ab\" + \"c\"");
  EXPECT_STREQ(get<const char*>(vm, -1), "abc");
  sq_poptop(vm);
}

TEST_F(BindingTest, VectorsAndColours) {
  // Makes the vector a global that expressions can name. The pushed instance lies at -3 below the
  // root table and the key, is copied to the top as the slot's value, and the final pop removes
  // the root table and the original.
  push(vm, make_vec4(1, 0.5f, 0, 2));
  sq_pushroottable(vm);
  sq_pushstring(vm, "v", -1);
  sq_push(vm, -3);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 2);
  struct Case {
    const char* expr;
    uint32_t colour;
  };
  // The result is laid out as alpha, red, green, blue. For v = (1, 0.5, 0, 2), alpha 2 clamps to
  // FF, red is FF, green 80 and blue 00. Integers are taken as raw bits, while the float 0.5 fills
  // all four channels with 80.
  const Case cases[] = {
      {"v", 0xFFFF8000u},  // 127.5 rounds to the even 128
      {"0x12345678", 0x12345678u},
      {"-1", 0xFFFFFFFFu},
      {"[1, 0, 0, 1]", 0xFFFF0000u},
      {"0.5", 0x80808080u},
  };
  for (const Case& c : cases) {
    D3dColor col;
    EXPECT_EQ(read<D3dColor>(c.expr, &col), "") << c.expr;
    EXPECT_EQ(col.u, c.colour) << c.expr;
  }
  D3dColor col;
  // Four elements are required: indexes 0 to 2 exist, and reading index 3 raises the VM's own
  // error.
  EXPECT_EQ(read<D3dColor>("[1, 2, 3]", &col), "the index '3' does not exist");
  __m128 v = _mm_set1_ps(-1.0f);  // a read that writes nothing is seen
  EXPECT_EQ(read<__m128>("v", &v), "");
  EXPECT_EQ(getz(v), 0.0f);
  EXPECT_EQ(getw(v), 2.0f);
  clearLog();
  EXPECT_EQ(read<__m128>("null", &v), "getInst: invalid argument type");
  char line[128];
  // A null has no type tag, and the C library prints a null pointer as (nil), so that text is
  // spelled out.
  sformat(line, "expected SqVec4f* (tag %p), got tag (nil)", ClassTag<SqVec4f>::tag());
  EXPECT_NE(logged().find(line), std::string::npos) << logged();
  EXPECT_EQ(read<__m128>("3", &v), "getInst: invalid argument type");
}

TEST_F(BindingTest, FromObjectVectors) {
  SqObject three = toObject(vm, 3);
  __m128 v = fromObject<__m128>(vm, three);
  // The number 3 is spread over all four lanes, so four equal comparisons set the mask bits 1 + 2
  // + 4 + 8 = 15.
  EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(v, _mm_set1_ps(3))), 15);
  eval("[1, 2, 3]");
  SqObject shortArray(vm, -1);
  sq_poptop(vm);
  EXPECT_THROW(fromObject<__m128>(vm, shortArray), SquirrelError);
}

TEST_F(BindingTest, EntityIdsAndPointers) {
  // Starts at a nonzero id so that the read of null below visibly stores 0.
  GameObjId id(99);
  // An entity id travels as a user pointer holding the number itself, not an address. A script
  // integer is therefore refused below, even though null is accepted as id 0.
  sq_pushuserpointer(vm, reinterpret_cast<void*>(uintptr_t(77)));
  EXPECT_EQ(get<GameObjId>(vm, -1).id, 77u);
  sq_poptop(vm);
  EXPECT_EQ(read<GameObjId>("null", &id), "");
  EXPECT_EQ(id.id, 0u);
  EXPECT_EQ(read<GameObjId>("1", &id), "getEntityId: invalid argument type");
  // The mapping is not symmetric: null reads as id 0, but id 0 is pushed as a user pointer and not
  // as null.
  push(vm, GameObjId(0));
  EXPECT_EQ(sq_gettype(vm, -1), OT_USERPOINTER);
  sq_poptop(vm);

  Probe probe;
  Probe* p = &probe;
  EXPECT_EQ(read<Probe*>("null", &p), "");
  EXPECT_EQ(p, nullptr);
  push(vm, &probe);
  EXPECT_EQ(get<Probe*>(vm, -1), &probe);
  // The same Probe instance is asked for as a Counter: get throws on the tag mismatch, while
  // getInstOrNull reports it with a null pointer.
  EXPECT_THROW(get<Counter*>(vm, -1), SquirrelError);
  EXPECT_EQ(getInstOrNull<Counter>(vm, -1), nullptr);
  sq_poptop(vm);
  // int has no bound class, yet its pointer must survive the trip through the VM unchanged.
  int unbound = 0;
  push(vm, &unbound);
  EXPECT_EQ(get<int*>(vm, -1), &unbound);
  sq_poptop(vm);
}

// A bound free function reads every parameter kind; the VM takes no slot.
std::string describe(int i, SQVM* vm, float f, bool b, const char* s, SqObject o) {
  char buf[128];
  return sformat(buf, "%d %g %d %s %d %d", i, double(f), b, s, o.isTable(), vm != nullptr);
}
// The returned pointer must outlive the call, so the text is kept in a static string. It holds
// only until the next call overwrites it.
const char* describe_c(int i, SQVM* vm, float f, bool b, const char* s, SqObject o) {
  static std::string last;
  last = describe(i, vm, f, b, s, o);
  return last.c_str();
}

TEST_F(BindingTest, FreeFunctionArgumentsAndResults) {
  bindFunction(vm, &describe_c, "describe");
  // Five script arguments fill six parameters, as the VM is supplied by the binding. 3.9 truncates
  // to 3, null becomes false and prints 0, and the last two ones stand for a table and a non-null
  // VM.
  EXPECT_TRUE(runFile("r <- describe(3.9, 1, null, \"s\", {});"));
  EXPECT_STREQ(getGlobal<const char*>(vm, "r"), "3 1 0 s 1 1");
}

TEST_F(BindingTest, PushInstance) {
  SQInteger top = sq_gettop(vm);
  EXPECT_TRUE(push_instance(vm, nullptr, ClassTag<Probe>::tag(), "Probe", nullptr));
  EXPECT_EQ(sq_gettype(vm, -1), OT_NULL);
  sq_poptop(vm);
  int dummy = 0;
  try {
    // The address of a local serves as a tag under which no class was registered, so the lookup
    // fails. The class name shows up only in the log, not in the exception.
    push_instance(vm, &dummy, &dummy, "Nowhere", nullptr);
    FAIL();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.msg, "can't get script class");
  }
  EXPECT_EQ(sq_gettop(vm), top);
  EXPECT_NE(logged().find("failed to create Nowhere\n"), std::string::npos);
}

TEST_F(BindingTest, CreateClassReusesAndRegisters) {
  // A second creation under the same name must hand back the existing class. The comparison is by
  // class pointer, because a new class with equal contents would lose the methods bound earlier.
  SqObject again = create_class(vm, "Counter", nullptr, ClassTag<Counter>::tag());
  SqObject first = getGlobal<SqObject>(vm, "Counter");
  EXPECT_EQ(again.obj._unVal.pClass, first.obj._unVal.pClass);
  sq_pushregistrytable(vm);
  // The registry table maps a type tag to its class, so the tag pointer itself is the key.
  sq_pushuserpointer(vm, ClassTag<Counter>::tag());
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  EXPECT_EQ(SqObject(vm, -1).obj._unVal.pClass, first.obj._unVal.pClass);
  sq_pop(vm, 2);
}

// A class that cannot be made ends the program with the step's message.
TEST_F(BindingTest, ClassRegistrationFailuresAreFatal) {
  setGlobal(vm, "Number", 5);
  struct Case {
    const char* name;
    const char* base;
    const char* message;
  };
  const Case cases[] = {
      {"Child", "Nope", "no base class 'Nope' bound for 'Child'"},
      {"Child", "Number", "can't create class 'Child'"},       // the base is no class
      {"Number", nullptr, "can't set type tag for class 'Number'"},  // the reused global is no class
  };
  // Each case dies in a child process, so the parent's VM keeps no trace of it and the next case
  // starts from the same globals.
  for (const Case& c : cases)
    EXPECT_EXIT(create_class(vm, c.name, c.base, ClassTag<Probe>::tag()), ::testing::ExitedWithCode(100), c.message)
        << c.name;
}

// A pointer result reads like an instance argument.
TEST_F(BindingTest, SqFuncPointerResults) {
  Probe probe;
  setGlobal(vm, "p", &probe);
  // The index selects the result: 0 a Probe, 1 null, 2 an instance of the wrong class.
  ASSERT_TRUE(runFile("function give(what) { return [p, null, Counter(2)][what]; }"));
  SqFunc<Probe*> give(vm, getGlobal<SqObject>(vm, "give"));
  SQInteger top = sq_gettop(vm);
  EXPECT_EQ(give(0), &probe);
  EXPECT_EQ(give(1), nullptr);
  EXPECT_EQ(sq_gettop(vm), top);
  // Empties the log so that the searches below can match only what the failing call writes.
  clearLog();
  try {
    give(2);
    FAIL();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.msg, "getInst: invalid argument type");
  }
  char line[128];
  sformat(line, "expected Probe* (tag %p), got tag %p\n", ClassTag<Probe>::tag(), ClassTag<Counter>::tag());
  EXPECT_NE(logged().find("instance UP: "), std::string::npos) << logged();
  EXPECT_NE(logged().find(line), std::string::npos) << logged();
  // Restores the recorded height, whatever the throwing call left on the stack.
  sq_settop(vm, top);
}

// Returns without calling initInst, so the new script instance is left with no native pointer.
void no_attach(SQVM*) {}

TEST_F(BindingTest, ConstructorThatAttachesNothingIsFatal) {
  ClassBinder<Probe>(vm, "Probe", nullptr).ctor(&no_attach);
  EXPECT_EXIT(runFile("Probe();"), ::testing::ExitedWithCode(100), "failed ASSERT\\(ptr\\)");
}

TEST_F(BindingTest, InitInstanceOutsideAConstructorThrows) {
  // init_instance takes the instance from slot 1, where a constructor call has it. The stack is
  // emptied first so that the table lands in that slot.
  sq_settop(vm, 0);
  sq_newtable(vm);  // slot 1 is no instance
  int object = 0;
  try {
    init_instance(&object, vm, nullptr);
    FAIL();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.msg, "can't set scripted instance user pointer");
  }
  char line[64];
  EXPECT_NE(logged().find(sformat(line, "failed to init scripted object %p\n", static_cast<void*>(&object))),
            std::string::npos);
  sq_settop(vm, 0);
}

TEST_F(BindingTest, InstanceDumpWalksTheClassChain) {
  ASSERT_TRUE(runFile("class Sub extends Counter {} s <- Sub(1);"));
  sq_pushroottable(vm);
  sq_pushstring(vm, "s", -1);
  sq_get(vm, -2);
  Counter* c = getInst<Counter>(vm, -1);
  SqObject sub = getGlobal<SqObject>(vm, "Sub"), base = getGlobal<SqObject>(vm, "Counter");
  clearLog();
  SQUserPointer dummy = nullptr;
  // The address of a local can match no class tag, so the call fails on purpose even though s is a
  // valid Counter. The dump then has "invalid type tag" to report.
  sq_getinstanceup(vm, -1, &dummy, &c, SQTrue);  // leaves a string as the last error
  dump_get_instance_error(vm, -1);
  char expected[256];
  sformat(expected, "instance UP: %p\n", static_cast<void*>(c));
  EXPECT_NE(logged().find(expected), std::string::npos) << logged();
  // Sub was declared in script and has no tag of its own, hence (nil). The tag appears one step up
  // the chain, at Counter.
  sformat(expected, "  class %p tag (nil)\n", static_cast<void*>(sub.obj._unVal.pClass));
  EXPECT_NE(logged().find(expected), std::string::npos) << logged();
  sformat(expected, "  class %p tag %p\n", static_cast<void*>(base.obj._unVal.pClass), ClassTag<Counter>::tag());
  EXPECT_NE(logged().find(expected), std::string::npos) << logged();
  EXPECT_NE(logged().find("last error: invalid type tag\n"), std::string::npos);
  sq_pop(vm, 2);
}

__m128 make_vec(float x) { return make_vec4(x, 0, 0, 1); }
// For make_vec(2) the lanes add up to 2 + 0 + 0 + 1 = 3. The integer 7 read as a colour keeps its
// raw value, which gives the expected 10.
int lane_sum(__m128 v, SQVM*, D3dColor c) { return int(getx(v) + gety(v) + getz(v) + getw(v)) + int(c.u); }

TEST_F(BindingTest, VectorResultsAreNewInstances) {
  sq_pushroottable(vm);
  // in_top_table binds into whatever table is on top of the stack, so the root table must stay
  // there for both calls.
  bindFunction(vm, &make_vec, "make_vec", in_top_table);
  EXPECT_TRUE(SQ_SUCCEEDED(bindFunction(vm, &lane_sum, "lane_sum", in_top_table)));
  sq_poptop(vm);
  EXPECT_TRUE(runFile("local a = make_vec(2), b = make_vec(2);\n"
                      "same <- a == b;\n"
                      "r <- lane_sum(a, 7);\n"));
  // Instances compare by identity, so two results with equal lanes are still different objects.
  EXPECT_FALSE(getGlobal<bool>(vm, "same"));
  EXPECT_EQ(getGlobal<int>(vm, "r"), 10);
}

// Pushes `object` as a script instance and drops it again; whether the hook
// destroyed the object shows in the count.
template <class T>
int destructions_on_release(SQVM* vm, T* object) {
  create_class(vm, ClassTraits<T>::name, nullptr, ClassTag<T>::tag());
  // Reset after the class is made and right before the push, so that the returned count covers
  // this one object.
  destroyed = 0;
  push(vm, object);
  // Drops the only reference to the instance, which is what makes the release hook run. The
  // collection after it picks up what reference counting alone might leave.
  sq_poptop(vm);
  sq_collectgarbage(vm);
  return destroyed;
}

TEST_F(BindingTest, ReleaseHookKinds) {
  KeptByNative kept;
  EXPECT_EQ(destructions_on_release(vm, &kept), 0);
  Flagged notFlagged{false};
  EXPECT_EQ(destructions_on_release(vm, &notFlagged), 0);
  // This object and the Handle below come from new because their hooks destroy them. The two above
  // live on the C++ stack and must come back untouched.
  EXPECT_EQ(destructions_on_release(vm, new Flagged{true}), 1);
  EXPECT_EQ(destructions_on_release(vm, new Handle), 1);
  // The hook must also accept a null pointer, as an instance may be released with no native object
  // attached.
  EXPECT_EQ(releaseInstHook<Handle>(nullptr, 0), 0);
  destroyed = 0;
}

TEST_F(BindingTest, ConstantsAreCompiledIn) {
  // Has to precede runFile: the compiler replaces the name with its value while compiling, so a
  // constant bound later would not reach this script.
  bindConstant(vm, "ANSWER", 42);
  EXPECT_TRUE(runFile("r <- ANSWER;"));
  EXPECT_EQ(getGlobal<int>(vm, "r"), 42);
}

}  // namespace
