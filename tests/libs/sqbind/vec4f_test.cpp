// The "vec4f" class: construction, component access, operators, comparison,
// text and cloning.
#include "vec4f_fixture.h"

namespace {

// Four arguments fill the lanes one by one; with any other count tried here the first argument
// fills all four and the rest are ignored, so vec4f(1, 2, 3) is (1, 1, 1, 1), and so is the call
// with five. make4f follows the same rule.
TEST_F(Vec4fTest, ConstructorArity) {
  const ShowCase cases[] = {
      {"vec4f(2)", "instance vec4f(2, 2, 2, 2)"},
      {"vec4f(1, 2)", "instance vec4f(1, 1, 1, 1)"},
      {"vec4f(1, 2, 3)", "instance vec4f(1, 1, 1, 1)"},
      {"vec4f(1, 2, 3, 4)", "instance vec4f(1, 2, 3, 4)"},
      {"vec4f(1, 2, 3, 4, 5)", "instance vec4f(1, 1, 1, 1)"},
      {"vec4f(0.5, -2, 1e10, 0)", "instance vec4f(0.5, -2, 1e+10, 0)"},
      {"make4f(7)", "instance vec4f(7, 7, 7, 7)"},
      {"make4f(7, 8)", "instance vec4f(7, 7, 7, 7)"},
      {"make4f(1, 2, 3, 4)", "instance vec4f(1, 2, 3, 4)"},
  };
  expectShown(cases);
}

// There is no default vector: an empty call fails. The first argument must be a number even when
// it alone is used, and a four-argument call fails on one bad component. make4f refuses an array,
// though the arithmetic operators take one.
TEST_F(Vec4fTest, ConstructorTypeErrors) {
  const char* bodies[] = {
      "vec4f()", "vec4f(\"2\")", "vec4f(null, 1)", "vec4f(1, 2, \"3\", 4)", "make4f()", "make4f([1, 2, 3, 4])",
  };
  for (const char* b : bodies) EXPECT_THAT(error(b), IsNativeException()) << b;
}

// Valid indices are 0 to 3 after truncation, so 2.9 reads index 2, the third component, 3.
TEST_F(Vec4fTest, GetComponents) {
  const ShowCase cases[] = {
      {"vec4f(1, 2, 3, 4)[0]", "float 1"},
      {"vec4f(1, 2, 3, 4)[3]", "float 4"},
      {"vec4f(1, 2, 3, 4)[2.9]", "float 3"},  // the index truncates
      {"vec4f(1, 2, 3, 4).onLoaded()", "null null"},
  };
  expectShown(cases);
  // A negative index does not count from the end, and components have no names: ".x" fails like an
  // index out of range.
  const char* failing[] = {
      "vec4f(1, 2, 3, 4)[4]", "vec4f(1, 2, 3, 4)[-1]", "vec4f(1, 2, 3, 4).x", "vec4f(1, 2, 3, 4)[null]",
  };
  for (const char* b : failing) EXPECT_THAT(error(b), IsNativeException()) << b;
}

TEST_F(Vec4fTest, SetComponents) {
  // show() takes a single expression, so statements are wrapped in a function that is called on
  // the spot.
  EXPECT_EQ(show("function() { local v = vec4f(1, 2, 3, 4); v[2] = 9; v[0] = 5.5; return v }()"),
            "instance vec4f(5.5, 2, 9, 4)");
  const char* failing[] = {"v[4] = 1", "v[-1] = 1", "v[0] = \"a\"", "v[0] = null"};
  for (const char* f : failing) {
    // The script catches the error itself because v is local: once the error left the body, v
    // could no longer be inspected. Joining e and v into one string brings both back in one
    // result.
    std::string body = std::string("local v = vec4f(1, 2, 3, 4); try { ") + f +
                       " } catch (e) { return e + \" \" + v }";
    ASSERT_TRUE(call(body)) << lastError();
    const char* s = nullptr;
    sq_getstring(vm, -1, &s);
    // The failed store changes nothing.
    EXPECT_THAT(std::string(s), testing::MatchesRegex("Exception in native function (0x)?[0-9a-f]+ vec4f\\(1, 2, 3, 4\\)"))
        << f;
    // The popped slot is what keeps the script string alive, so the text behind s is copied and
    // matched before this.
    sq_poptop(vm);
  }
}

// The right operand may be a number, used for every lane, an array, of which the first four
// elements count (the 99 is ignored), or another vec4f, taken lane by lane. Division by zero gives
// inf rather than an error. Negating a zero lane prints "0", not "-0", as subtracting from zero
// does; flipping the sign bit would change that text.
TEST_F(Vec4fTest, OperatorsWithNumbersArraysAndVectors) {
  const ShowCase cases[] = {
      {"vec4f(1, 2, 3, 4) + 1", "instance vec4f(2, 3, 4, 5)"},
      {"vec4f(1, 2, 3, 4) + 0.5", "instance vec4f(1.5, 2.5, 3.5, 4.5)"},
      {"vec4f(1, 2, 3, 4) + [10, 20, 30, 40]", "instance vec4f(11, 22, 33, 44)"},
      {"vec4f(1, 2, 3, 4) + [1, 1, 1, 1, 99]", "instance vec4f(2, 3, 4, 5)"},
      {"vec4f(1, 2, 3, 4) + vec4f(4, 3, 2, 1)", "instance vec4f(5, 5, 5, 5)"},
      {"vec4f(1, 2, 3, 4) - 1", "instance vec4f(0, 1, 2, 3)"},
      {"vec4f(1, 2, 3, 4) - vec4f(1, 1, 2, 2)", "instance vec4f(0, 1, 1, 2)"},
      {"vec4f(1, 2, 3, 4) * 2", "instance vec4f(2, 4, 6, 8)"},
      {"vec4f(1, 2, 3, 4) * [0, 1, -1, 0.5]", "instance vec4f(0, 2, -3, 2)"},
      {"vec4f(1, 2, 3, 4) / 2", "instance vec4f(0.5, 1, 1.5, 2)"},
      {"vec4f(1, 2, 3, 4) / vec4f(1, 4, 3, 8)", "instance vec4f(1, 0.5, 1, 0.5)"},
      {"vec4f(1, 2, 3, 4) / 0", "instance vec4f(inf, inf, inf, inf)"},
      {"-vec4f(1, -2, 0, 4)", "instance vec4f(-1, 2, 0, -4)"},
  };
  expectShown(cases);
  // A short array is not padded, one bad element spoils the whole array, and the string "1" is not
  // converted to a number. An instance of another bound class is refused too.
  const char* failing[] = {
      "vec4f(1) + [1, 2, 3]", "vec4f(1) + [1, 2, \"3\", 4]", "vec4f(1) - \"1\"", "vec4f(1) * null", "vec4f(1) - {}",
      "vec4f(1) / PerfTimer()",
  };
  for (const char* b : failing) EXPECT_THAT(error(b), IsNativeException()) << b;
}

// Writing to b and discarding the results of a * 2 and -a would show up in a if an operator worked
// in place or returned its left operand.
TEST_F(Vec4fTest, OperandsStayUnchanged) {
  EXPECT_EQ(show("function() { local a = vec4f(1, 2, 3, 4); local b = a + 1; b[0] = 7; a * 2; -a; return a }()"),
            "instance vec4f(1, 2, 3, 4)");
  // Squirrel's == compares instances by identity and does not call _cmp, so equal lanes are not
  // enough; testing for equal values takes <=> and a result of 0.
  EXPECT_EQ(show("function() { local a = vec4f(1); return (a + 0) == a }()"), "bool false");  // a new instance
}

// Comparison is all-or-nothing: 1 only when every component is greater.
TEST_F(Vec4fTest, CompareAllOrNothing) {
  // The result is 0 when all lanes are equal, 1 when all are greater and -1 for everything else,
  // so -1 does not mean "less". (3, 1, 3, 3) against (2, 2, 2, 2) gives -1, and by the same rule
  // so does the reverse. This is no consistent ordering to sort by.
  const ShowCase cases[] = {
      {"vec4f(3, 3, 3, 3) > vec4f(2, 2, 2, 2)", "bool true"},
      {"vec4f(3, 1, 3, 3) <=> vec4f(2, 2, 2, 2)", "integer -1"},
      {"vec4f(3, 1, 3, 3) < vec4f(2, 2, 2, 2)", "bool true"},
      {"vec4f(3, 1, 3, 3) > vec4f(2, 2, 2, 2)", "bool false"},
      {"vec4f(3, 2, 3, 3) <=> vec4f(2, 2, 2, 2)", "integer -1"},  // one equal lane is not greater
      {"vec4f(1, 2, 3, 4) <=> vec4f(1, 2, 3, 4)", "integer 0"},
      {"vec4f(2, 2, 2, 2) >= vec4f(2)", "bool true"},
      {"vec4f(2, 2, 2, 2) <= vec4f(2)", "bool true"},
      // The comparison operators call _cmp only between two instances; a direct
      // call takes any operand.
      {"vec4f(1, 2, 3, 4)._cmp([1, 2, 3, 4])", "integer 0"},
      {"vec4f(2, 2, 2, 2)._cmp(2)", "integer 0"},
      {"vec4f(2, 3, 4, 5)._cmp(1.5)", "integer 1"},
      {"vec4f(2, 3, 4, 5)._cmp([3, 3, 3, 3])", "integer -1"},
      {"vec4f(0, 0, 0, 0) / 0 <=> vec4f(0) / 0", "integer -1"},  // NaN equals nothing
  };
  expectShown(cases);
  EXPECT_THAT(error("vec4f(1)._cmp(\"1\")"), IsNativeException());
  EXPECT_THAT(error("vec4f(1)._cmp([1])"), IsNativeException());
  // Both sides are instances, so the operator does reach _cmp, which then refuses the foreign
  // class.
  EXPECT_THAT(error("vec4f(1) < PerfTimer()"), IsNativeException());
}

// With shared storage, b[0] = 9 would also appear in a. The second script drops the source before
// cloning the clone, so the copied value must not depend on the first instance.
TEST_F(Vec4fTest, CloneOwnsItsOwnCopy) {
  EXPECT_EQ(show("function() { local a = vec4f(1, 2, 3, 4); local b = clone a; b[0] = 9; return a + \" \" + b }()"),
            "string vec4f(1, 2, 3, 4) vec4f(9, 2, 3, 4)");
  // The clone outlives its source.
  EXPECT_EQ(show("function() { local a = vec4f(5); local b = clone a; a = null; collectgarbage(); return clone b }()"),
            "instance vec4f(5, 5, 5, 5)");
}

// A method called with a `this` of another kind fails without touching the stack.
TEST_F(Vec4fTest, WrongThisIsAScriptError) {
  // The depth is taken before the failing calls, as error() is expected to leave the stack level
  // whether or not the script succeeds.
  SQInteger top = sq_gettop(vm);
  // The first argument of call() becomes `this`: a table here, an instance of another bound class
  // next. The refusal has its own readable text, unlike the "Exception in native function" form
  // that bad operands produce.
  EXPECT_THAT(error("return vec4f._get.call({}, 0)"), testing::StartsWith("invalid 'this' (tag "));
  EXPECT_THAT(error("return vec4f._add.call(PerfTimer(), 1)"), testing::StartsWith("invalid 'this' (tag "));
  EXPECT_EQ(sq_gettop(vm), top);
}

}  // namespace
