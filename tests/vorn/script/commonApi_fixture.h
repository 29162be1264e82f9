// A binding VM with the common script API.
#pragma once

#include "commonScriptApi.h"
#include "vec4f_fixture.h"

class CommonApiTest : public Vec4fTest {
 protected:
  void SetUp() override {
    Vec4fTest::SetUp();
    bind_common_script_api(vm);
  }
  // Evaluates one script expression. A script error is recorded as a test failure and yields 0, so
  // the test goes on; the result is popped to keep the VM stack level.
  int intOf(const std::string& expr) {
    if (!call("return (" + expr + ");")) {
      ADD_FAILURE() << expr << ": " << lastError();
      return 0;
    }
    SQInteger i = 0;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(vm, -1, &i))) << expr;
    sq_poptop(vm);
    return int(i);
  }
  float floatOf(const std::string& expr) {
    if (!call("return (" + expr + ");")) {
      ADD_FAILURE() << expr << ": " << lastError();
      return NAN;
    }
    // NaN equals nothing, so a value that could not be read also fails the caller's comparison.
    SQFloat f = NAN;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getfloat(vm, -1, &f))) << expr;
    sq_poptop(vm);
    return f;
  }
};

inline void expect_lanes(__m128 v, const float (&e)[4], float eps, const std::string& what) {
  // _mm_store_ps requires 16-byte alignment.
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(a[i], e[i], eps) << what << " lane " << i;
}
