// The vector and quaternion root functions as scripts call them.
#include "vec4f_fixture.h"

namespace {

// One script expression with its four expected lanes. The tolerance is absolute and applies to
// each lane: 0 demands the exact value, while 1e-3 leaves room for the estimate in norm3a. A
// script that fails yields NaN lanes, which pass at no tolerance.
struct VecCase {
  const char* expr;
  float x, y, z, w;
  float eps;
};

class VectorFuncsTest : public Vec4fTest {
 protected:
  template <size_t N>
  void expectVecs(const VecCase (&cases)[N]) {
    for (const VecCase& c : cases) expectVec(c.expr, make_vec4(c.x, c.y, c.z, c.w), c.eps);
  }
};

// Sine and cosine of 45 degrees. A quaternion stores half its angle, so a quarter turn has this
// value in both its axis lane and w.
const float s45 = 0.70710678f;

TEST_F(VectorFuncsTest, VectorFunctions) {
  // The length in norm3 comes from x, y and z alone: (3, 0, 4, 2) has length 5, so w becomes 2 / 5
  // = 0.4, and a zero xyz gives all zeros even with w = 5. On the sphere the first argument is a
  // fraction of a turn about z, while the second puts 0.5 on the equator and 1 at the +z pole. The
  // third argument of vector_in_sphere sets the radius as a cube root would: 0.125 gives 0.5.
  const VecCase cases[] = {
      {"cross(vec4f(1, 0, 0, 0), vec4f(0, 1, 0, 0))", 0, 0, 1, 0, 0},
      {"cross(vec4f(1, 2, 3, 9), vec4f(4, 5, 6, 9))", -3, 6, -3, 0, 0},
      {"norm3(vec4f(3, 0, 4, 2))", 0.6f, 0, 0.8f, 0.4f, 1e-7f},  // w is scaled too
      {"norm3(vec4f(0, 0, 0, 0))", 0, 0, 0, 0, 0},
      {"norm3(vec4f(0, 0, 0, 5))", 0, 0, 0, 0, 0},
      {"norm3a(vec4f(3, 0, 4, 0))", 0.6f, 0, 0.8f, 0, 1e-3f},
      {"dot3(vec4f(1, 2, 3, 4), vec4f(5, 6, 7, 8))", 38, 38, 38, 38, 0},
      {"dot4(vec4f(1, 2, 3, 4), vec4f(5, 6, 7, 8))", 70, 70, 70, 70, 0},
      {"len3(vec4f(3, 4, 12, 100))", 13, 13, 13, 13, 0},
      {"len3Sq(vec4f(3, 4, 12, 100))", 169, 169, 169, 169, 0},
      {"x4f(2)", 2, 0, 0, 0, 0},
      {"y4f(2)", 0, 2, 0, 0, 0},
      {"z4f(2.5)", 0, 0, 2.5f, 0, 0},
      {"w4f(-1)", 0, 0, 0, -1, 0},
      {"vector_on_sphere(0, 0.5)", 1, 0, 0, 0, 1e-7f},
      {"vector_on_sphere(0.25, 0.5)", 0, 1, 0, 0, 1e-6f},
      {"vector_on_sphere(0.6, 1)", 0, 0, 1, 0, 1e-6f},
      {"vector_in_sphere(0, 0.5, 0)", 0, 0, 0, 0, 0},
      {"vector_in_sphere(0, 0.5, 0.125)", 0.5f, 0, 0, 0, 1e-6f},
  };
  expectVecs(cases);
}

TEST_F(VectorFuncsTest, ResultKinds) {
  // dot3 and len3 return a vec4f with the scalar in every lane, so a script needing a plain number
  // goes through getx. len2xz and len2xzSq return a float directly and ignore y and w: 3 and 4
  // give 5 and 25.
  const ShowCase cases[] = {
      {"dot3(vec4f(1), vec4f(2))", "instance vec4f(6, 6, 6, 6)"},
      {"len3(vec4f(0, 3, 4, 0))", "instance vec4f(5, 5, 5, 5)"},
      {"len2xz(vec4f(3, 100, 4, 0))", "float 5"},
      {"len2xzSq(vec4f(3, 100, 4, 7))", "float 25"},
      {"getx(vec4f(1, 2, 3, 4))", "float 1"},
      {"gety(vec4f(1, 2, 3, 4))", "float 2"},
      {"getz(vec4f(1, 2, 3, 4))", "float 3"},
      {"x4f(3) == x4f(3)", "bool false"},  // every result is a new instance
  };
  expectShown(cases);
}

// The fast normalisation has no zero test: 0 times an infinite estimate.
TEST_F(VectorFuncsTest, FastNormOfZeroIsNaN) {
  // vec() also returns NaNs when the script fails, but it records a test failure then, so the
  // check below cannot pass by accident.
  __m128 v = vecOf("norm3a(vec4f(0, 0, 0, 0))");
  // A value is unordered with itself only when it is NaN; 15 means that all four lanes are.
  // expectVec cannot express this, since NaN is near nothing.
  EXPECT_EQ(sign_mask(_mm_cmpunord_ps(v, v)), 15);
}

// Quaternions hold the axis times the sine of the half angle in xyz and the cosine in w. Rotation
// runs against the right-hand rule: a positive quarter turn about z takes +x to -y. That is why
// quat_arc from +x to +y has a negative z lane.
TEST_F(VectorFuncsTest, QuaternionFunctions) {
  // quat_mul subtracts the cross product of its operands: for x, 4 * 5 + 8 * 1 - (2 * 7 - 3 * 6) =
  // 32, and w is 4 * 8 - 38 = -6. make_quat normalises its axis, but a zero axis leaves only the
  // cosine in w, which is no unit quaternion. quat_arc gives all zeros for opposite or zero
  // vectors, so callers have to handle that result. quat_interp normalises its blend, even at 0,
  // and opposite signs cancel to zero.
  const VecCase cases[] = {
      {"quat_x(0)", 0, 0, 0, 1, 0},
      {"quat_x(PI / 2)", s45, 0, 0, s45, 1e-7f},
      {"quat_y(PI)", 0, 1, 0, 0, 1e-7f},
      {"quat_z(PI / 2)", 0, 0, s45, s45, 1e-7f},
      {"make_quat(vec4f(0, 0, 2, 0), PI / 2)", 0, 0, s45, s45, 1e-7f},
      {"make_quat(vec4f(0, 0, 0, 0), 1)", 0, 0, 0, 0.87758256f, 1e-7f},
      {"quat_rotate(make_quat(vec4f(0, 0, 1, 0), PI / 2), vec4f(1, 0, 0, 0))", 0, -1, 0, 0, 1e-6f},
      {"quat_rotate(quat_z(PI / 2), vec4f(1, 0, 0, 7))", 0, -1, 0, 7, 1e-6f},  // w passes through
      {"quat_norm(vec4f(0, 0, 0, 2))", 0, 0, 0, 1, 0},
      {"quat_norm(vec4f(1, 1, 1, 1))", 0.5f, 0.5f, 0.5f, 0.5f, 0},
      {"quat_norm(vec4f(0, 0, 0, 0))", 0, 0, 0, 0, 0},
      {"quat_inv(vec4f(1, 2, 3, 4))", -1, -2, -3, 4, 0},  // the conjugate, not normalised
      {"quat_mul(quat_z(0.5), quat_z(0.25))", 0, 0, sinf(0.375f), cosf(0.375f), 1e-7f},
      {"quat_mul(vec4f(1, 2, 3, 4), vec4f(5, 6, 7, 8))", 32, 32, 56, -6, 0},
      {"quat_arc(vec4f(1, 0, 0, 0), vec4f(0, 1, 0, 0))", 0, 0, -s45, s45, 1e-7f},
      {"quat_arc(vec4f(0, 2, 0, 0), vec4f(0, 5, 0, 0))", 0, 0, 0, 1, 0},
      {"quat_arc(vec4f(1, 0, 0, 0), vec4f(-3, 0, 0, 0))", 0, 0, 0, 0, 0},
      {"quat_arc(vec4f(0, 0, 0, 0), vec4f(1, 0, 0, 0))", 0, 0, 0, 0, 0},
      {"quat_interp(quat_x(0), quat_z(PI / 2), 0.5)", 0, 0, 0.38268343f, 0.92387953f, 1e-6f},
      {"quat_interp(quat_x(1), -quat_x(1), 0.5)", 0, 0, 0, 0, 0},  // no sign correction
      {"quat_interp(vec4f(0, 0, 0, 3), vec4f(1, 0, 0, 0), 0)", 0, 0, 0, 1, 0},
      {"quat_x_axis(quat_z(PI / 2))", 0, -1, 0, 0, 1e-6f},
      {"quat_y_axis(quat_z(PI / 2))", 1, 0, 0, 0, 1e-6f},
      {"quat_z_axis(quat_x(PI / 2))", 0, 1, 0, 0, 1e-6f},
  };
  expectVecs(cases);
}

TEST_F(VectorFuncsTest, ArgumentsMustBeVectors) {
  // Unlike the vec4f operators, these functions do not widen a number or an array to a vector, and
  // a missing argument fails as well.
  const char* bodies[] = {
      "cross(vec4f(1), 1)", "dot3([1, 2, 3, 4], vec4f(1))", "quat_rotate(null, vec4f(1))", "len2xz(PerfTimer())",
      "norm3({})", "quat_x(\"1\")", "make_quat(vec4f(1), null)", "vector_on_sphere(0)", "dot4(vec4f(1))",
  };
  for (const char* b : bodies) EXPECT_THAT(error(b), IsNativeException()) << b;
  // The script error omits the reason, so the log is searched for it. The log window opens in
  // SetUp and spans all the bodies above; one match is enough.
  EXPECT_THAT(logged(), testing::HasSubstr("expected "));
}

// The conventions that tie the functions together, checked from script over a
// spread of rotations and vectors: the largest deviation of each identity.
TEST_F(VectorFuncsTest, CompositionIdentities) {
  // quat_mul(a, b) must rotate by b first and then by a. The vectors have lengths 1 to 4, so the
  // arc check normalises both sides: quat_arc aligns directions and keeps the length of v. dev()
  // measures xyz only, and note() keeps the largest deviation under each key.
  ASSERT_TRUE(runQuiet(R"(
    function frac(x) { return x - x.tointeger() }
    function unit_quat(i) { return make_quat(vector_on_sphere(frac(i * 0.37), frac(i * 0.61)), i * 0.9 - 2) }
    function vec3(i) { return vector_on_sphere(frac(i * 0.53), frac(i * 0.29)) * (1 + i % 4) }
    function dev(a, b) { return getx(len3(a - b)) }
    worst <- {}
    foreach (k in ["mul", "axes", "arc", "inv"]) worst[k] <- 0.0
    function note(k, d) { if (d > worst[k]) worst[k] = d }
    for (local i = 0; i < 60; i++) {
      local a = unit_quat(i), b = unit_quat(i + 100), v = vec3(i), w = vec3(i + 50)
      note("mul", dev(quat_rotate(quat_mul(a, b), v), quat_rotate(a, quat_rotate(b, v))))
      note("axes", dev(quat_x_axis(a), quat_rotate(a, x4f(1))))
      note("axes", dev(quat_y_axis(a), quat_rotate(a, y4f(1))))
      note("axes", dev(quat_z_axis(a), quat_rotate(a, z4f(1))))
      note("arc", dev(norm3(quat_rotate(quat_arc(v, w), v)), norm3(w)))
      note("inv", dev(quat_rotate(quat_inv(a), quat_rotate(a, v)), v))
    }
  )")) << lastError();
  for (const char* k : {"mul", "axes", "arc", "inv"}) {
    // runQuiet restores the stack and returns no script value, so the results come back through
    // the root table.
    sqbind::SqObject worst = sqbind::getGlobal<sqbind::SqObject>(vm, "worst");
    float d = worst.getSlot<float>(k);
    // The bound is absolute: for the longest vectors, of length 4, it allows a relative error of
    // 5e-6.
    EXPECT_LT(d, 2e-5f) << k;
  }
}

}  // namespace
