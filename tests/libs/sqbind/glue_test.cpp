// Bound calls as scripts meet them: each parameter type's conversion, the
// errors a script sees and can catch, the order in which arguments are read,
// missing and extra arguments, and `this` of another class.
#include <gtest/gtest.h>

#include <cstdio>

#include "squirrel/sqbind_vec4f.h"
#include "sqbind_fixture.h"

// Its bound value() gives the wrong-`this` test a method that can be called on a Right instance.
struct Left {
  int v = 0;
  int value() { return v; }
};
struct Right {};
SQBIND_CLASS(Left, "Left", NativeOwned);
SQBIND_CLASS(Right, "Right", NativeOwned);

namespace {

using namespace sqbind;

// What the last native call received, as text.
std::string got;

// The text shows how a float argument is cut toward zero: 2.9 arrives as "2" and -2.9 as "-2".
void take_int(int v) { got = std::to_string(v); }
void take_float(float v) {
  char b[32];
  snprintf(b, sizeof b, "%g", v);
  got = b;
}
void take_bool(bool v) { got = v ? "true" : "false"; }
void take_string(const char* s) { got = s; }
void take_left(Left* p) { got = p ? "left" : "none"; }
// Reads back just the x component, so a vector case is told apart by its first number: make4f(4,
// 0, 0, 0) gives "4".
void take_vec(__m128 v) { got = std::to_string(int(getx(v))); }
// Eight hex digits, alpha first and blue last: make4f(1, 0.5, 0, 1) must read FFFF8000 (alpha FF,
// red FF, green 80, blue 00), so swapped channels show in the text.
void take_color(D3dColor c) {
  char b[16];
  snprintf(b, sizeof b, "%08X", c.u);
  got = b;
}
void take_value(SqObject o) { got = o.isNull() ? "null" : "value"; }
void take_pair(Left* a, Right* b) { got = a && b ? "both" : "some"; }
// A function given the VM may count the arguments itself.
void count_args(int, SQVM* vm) { got = std::to_string(sq_gettop(vm) - 1); }

// At namespace scope, so the addresses handed to push_instance stay valid for the whole run.
Left left_instance{7};
Right right_instance;

class GlueTest : public SqbindTest {
 protected:
  // The order matters: push_instance throws for a tag without a script class, so both ClassBinder
  // lines come before the pushes. Each pushed instance is stored as a global and then popped,
  // leaving the stack level.
  void SetUp() override {
    SqbindTest::SetUp();
    bind_vec4f(vm);
    ClassBinder<Left>(vm, "Left", nullptr).method(&Left::value, "value");
    ClassBinder<Right>(vm, "Right", nullptr);
    push_instance(vm, &left_instance, ClassTag<Left>::tag(), "Left", nullptr);
    setGlobal(vm, "left", SqObject(vm, -1));
    sq_poptop(vm);
    push_instance(vm, &right_instance, ClassTag<Right>::tag(), "Right", nullptr);
    setGlobal(vm, "right", SqObject(vm, -1));
    sq_poptop(vm);
    bindFunction(vm, &take_int, "take_int");
    bindFunction(vm, &take_float, "take_float");
    bindFunction(vm, &take_bool, "take_bool");
    bindFunction(vm, &take_string, "take_string");
    bindFunction(vm, &take_left, "take_left");
    bindFunction(vm, &take_vec, "take_vec");
    bindFunction(vm, &take_color, "take_color");
    bindFunction(vm, &take_value, "take_value");
    bindFunction(vm, &take_pair, "take_pair");
    bindFunction(vm, &count_args, "count_args");
  }
};

// One row of the table: a call written as script text and what must be seen after it, on the
// native side and in the log.
struct GlueCase {
  const char* call;
  const char* received;  // what the native got; null when the call must fail
  const char* logs;      // a log line the call must write, or null
  bool instanceLines;    // whether the instance-error lines may appear
};

const GlueCase glue_cases[] = {
    {"take_int(2.9)", "2", nullptr, false},
    {"take_int(-2.9)", "-2", nullptr, false},
    {"take_float(3)", "3", nullptr, false},
    {"take_string(5)", nullptr, nullptr, false},
    {"take_bool(null)", "false", nullptr, false},
    {"take_bool(0)", "false", nullptr, false},
    {"take_bool(0.0)", "false", nullptr, false},
    {"take_bool(false)", "false", nullptr, false},
    {"take_bool(\"\")", "true", nullptr, false},
    {"take_bool({})", "true", nullptr, false},
    {"take_left(null)", "none", nullptr, false},
    {"take_left(left)", "left", nullptr, false},
    {"take_left(right)", nullptr, "expected Left*", true},
    {"take_vec(null)", nullptr, "expected SqVec4f*", true},
    {"take_vec(make4f(4, 0, 0, 0))", "4", nullptr, false},
    {"take_color(0x12345678)", "12345678", nullptr, false},
    {"take_color(make4f(1, 0.5, 0, 1))", "FFFF8000", nullptr, false},
    {"take_color(2.0)", "FFFFFFFF", nullptr, false},
    {"take_color([0, 0, 1, 0.5])", "800000FF", nullptr, false},
    {"take_int(1, \"extra\", {})", "1", nullptr, false},
    {"take_int()", nullptr, nullptr, false},
    {"take_value()", "null", nullptr, false},
    {"take_left()", "none", nullptr, false},
    {"count_args(1)", "1", nullptr, false},
    {"count_args(1, 2, 3)", "3", nullptr, false},
    // Both fail: the last parameter is read first, so only its error is logged.
    {"take_pair(1, 2)", nullptr, "expected Right*", true},
};

// Runs each row as its own small script, so the exception text the script catches can be checked
// as well as what the native received.
TEST_F(GlueTest, ArgumentConversionTable) {
  for (const GlueCase& c : glue_cases) {
    // A marker no native writes: if it is still there afterwards, conversion failed before the
    // function body ran, and no text from the previous row can pass for a result.
    got = "<not called>";
    clearLog();
    // `r` becomes "ok" after the call has returned; a throwing call skips that assignment and
    // leaves the error text in `r`.
    std::string src = std::string("local r; try { ") + c.call + "; r = \"ok\" } catch (e) { r = e } return r";
    ASSERT_TRUE(compile_buffer(vm, src.data(), int(src.size()), "glue"));
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue))) << c.call;
    // Copied into a std::string before the pop, since the pointer refers to a string the VM owns.
    // The pop then takes the result and the compiled function.
    std::string result = get<const char*>(vm, -1);
    sq_pop(vm, 2);
    std::string log = logged();
    if (c.received) {
      EXPECT_EQ(result, "ok") << c.call;
      EXPECT_EQ(got, c.received) << c.call;
    } else {
      // rfind with position 0 tests for a prefix; the function address that follows differs
      // between builds and runs.
      EXPECT_EQ(result.rfind("Exception in native function 0x", 0), 0u) << c.call << ": " << result;
      EXPECT_EQ(got, "<not called>") << c.call;
    }
    if (c.logs) { EXPECT_NE(log.find(c.logs), std::string::npos) << c.call << "\n" << log; }
    if (!c.instanceLines) { EXPECT_EQ(log.find("expected "), std::string::npos) << c.call << "\n" << log; }
    // The other half of the reading order: a message about the first parameter would mean that
    // reading went on after the last one had failed.
    if (std::string(c.call) == "take_pair(1, 2)") { EXPECT_EQ(log.find("expected Left*"), std::string::npos) << log; }
  }
}

TEST_F(GlueTest, MethodOnAnotherClassesInstance) {
  // `left.value` fetches Left's method, and `.call(right)` runs it with a Right as `this`, which
  // plain `right.value()` could not do.
  std::string src = "local r; try { left.value.call(right) } catch (e) { r = e } return r";
  ASSERT_TRUE(compile_buffer(vm, src.data(), int(src.size()), "glue"));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue)));
  std::string error = get<const char*>(vm, -1);
  sq_pop(vm, 2);
  // The tag of the instance passed comes first, that of the class the method belongs to second.
  char expected[128];
  snprintf(expected, sizeof expected, "invalid 'this' (tag %p) in C++ method call for Left (tag %p)",
           ClassTag<Right>::tag(), ClassTag<Left>::tag());
  EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
}

// take_string refuses the integers 0, 1 and 2, so `n` counts three caught errors and take_int(n)
// receives 3. A failure that broke the VM's state would stop the loop early.
TEST_F(GlueTest, ACaughtFailureLetsTheScriptGoOn) {
  EXPECT_TRUE(runFile("n <- 0\nfor (local i = 0; i < 3; i++) { try { take_string(i) } catch (e) { n++ } }\n"
                      "take_int(n)"));
  EXPECT_EQ(got, "3");
}

// F * 2 is 1.0 and prints as "1". D == 0.05 holds if the bound double ends up with the same
// rounding as the script's own literal.
TEST(ConstantTest, FloatDoubleAndStringConstants) {
  SQVM* vm = create_vm(1024);
  bindConstant(vm, "F", 0.5f);
  bindConstant(vm, "D", 0.05);
  bindConstant(vm, "S", "mode");
  std::string src = "return S + \":\" + (F * 2) + \":\" + (D == 0.05)";
  ASSERT_TRUE(compile_buffer(vm, src.data(), int(src.size()), "constants"));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue)));
  EXPECT_STREQ(get<const char*>(vm, -1), "mode:1:true");
  sq_pop(vm, 2);
  close_vm(vm);
}

}  // namespace
