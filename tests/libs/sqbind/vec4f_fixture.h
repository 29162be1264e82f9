// A binding VM with "vec4f", its functions and "PerfTimer", and helpers that
// evaluate one script expression.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sqbind_fixture.h"
#include "squirrel/sqbind_perfTimer.h"
#include "squirrel/sqbind_vec4f.h"

struct ShowCase {
  const char* expr;
  const char* shown;  // typeof and value as text
};

class Vec4fTest : public SqbindTest {
 protected:
  void SetUp() override {
    SqbindTest::SetUp();
    bind_vec4f(vm);
    bind_perf_timer(vm);
    ASSERT_TRUE(runQuiet("PI <- 3.14159265;"));
  }

  // Runs `body` as a function body (without error raising) and leaves its
  // result pushed; false with nothing pushed when the script fails.
  bool call(const std::string& body) {
    if (SQ_FAILED(sq_compilebuffer(vm, body.c_str(), SQInteger(body.size()), "expr", SQFalse))) return false;
    sq_pushroottable(vm);
    bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQFalse));
    if (ok) sq_remove(vm, -2);
    else sq_poptop(vm);
    return ok;
  }

  // The vector a script body returns; NaNs when it fails or returns no vec4f.
  __m128 vec(const std::string& body) {
    __m128 r = _mm_set1_ps(NAN);
    if (!call(body)) {
      ADD_FAILURE() << body << ": " << lastError();
      return r;
    }
    try {
      r = sqbind::get<__m128>(vm, -1);
    } catch (const sqbind::SquirrelError& e) {
      ADD_FAILURE() << body << ": " << e.msg;
    }
    sq_poptop(vm);
    return r;
  }
  __m128 vecOf(const std::string& expr) { return vec("return (" + expr + ");"); }

  // The value of a script expression as text: its type and the value.
  std::string show(const std::string& expr) {
    return call("local r = (" + expr + "); return typeof r + \" \" + r;") ? take_string() : "error: " + lastError();
  }

  // The error a script body fails with; "no error" when it succeeds.
  std::string error(const std::string& body) {
    if (!call(body)) return lastError();
    sq_poptop(vm);
    return "no error";
  }

  template <size_t N>
  void expectShown(const ShowCase (&cases)[N]) {
    for (const ShowCase& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
  }

  void expectVec(const std::string& expr, __m128 e, float eps) {
    __m128 v = vecOf(expr);
    alignas(16) float a[4], b[4];
    _mm_store_ps(a, v);
    _mm_store_ps(b, e);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(a[i], b[i], eps) << expr << " lane " << i;
  }

 private:
  std::string take_string() {
    const char* s = nullptr;
    std::string r = SQ_SUCCEEDED(sq_getstring(vm, -1, &s)) ? s : "<not a string>";
    sq_poptop(vm);
    return r;
  }
};

// A bound native's error as the script sees it: the thrown text is not passed on.
inline testing::Matcher<std::string> IsNativeException() {
  return testing::MatchesRegex("Exception in native function (0x)?[0-9a-f]+");
}
