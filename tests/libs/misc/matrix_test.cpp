/*
 * Checks the matrix and quaternion helpers against hand-computed results, against a separate
 * double-precision inverse, and against each other on random rotations. Vectors are rows here, so
 * the left factor of a matrix product is applied first, while a quaternion product applies its
 * right factor first. Comparisons go through one four-lane check that the row-by-row matrix check
 * reuses, except where single lanes are read out. Random tests each build their own generator from
 * one fixed seed, so they do not depend on which tests ran before.
 */
#include "misc/qy_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

float lane(__m128 v, int i) {
  // The aligned store faults on an address that is not a multiple of 16.
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  return a[i];
}

// An eps of 0 demands equality, though 0 and -0 still match; it suits inputs whose arithmetic is
// exact in float.
void expect_matrix_vec(__m128 v, float x, float y, float z, float w, float eps) {
  EXPECT_NEAR(getx(v), x, eps);
  EXPECT_NEAR(gety(v), y, eps);
  EXPECT_NEAR(getz(v), z, eps);
  EXPECT_NEAR(getw(v), w, eps);
}
void expect_matrix_vec(__m128 v, __m128 e, float eps) { expect_matrix_vec(v, getx(e), gety(e), getz(e), getw(e), eps); }
void expect_matrix(const Matrix44& a, const Matrix44& b, float eps) {
  for (int i = 0; i < 4; i++) expect_matrix_vec(a[i], b[i], eps);
}

struct Rng {
  std::mt19937 gen{1234};
  float uni(float a, float b) { return std::uniform_real_distribution<float>(a, b)(gen); }
  // With w at 0 a matrix's translation row has no effect on the vector.
  __m128 vec3() { return make_vec4(uni(-5, 5), uni(-5, 5), uni(-5, 5), 0); }
  __m128 unit_quat() { return normalize4(make_vec4(uni(-1, 1), uni(-1, 1), uni(-1, 1), uni(-1, 1))); }
};

TEST(Matrix44, DefaultIsIdentity) {
  static_assert(alignof(Matrix44) == 16 && sizeof(Matrix44) == 64);
  Matrix44 m;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(lane(m[i], j), i == j ? 1.0f : 0.0f);
}

// Row 0 of the product is 1*b[0] + 2*b[1] = (-2, 1, 0, 0). The last point gives 2*a[0] + 3*a[1] +
// 4*a[2] + a[3] = (7, 13, 11, 1).
TEST(Matrix44, ProductAndTransformAreRowVector) {
  Matrix44 a(make_vec4(1, 2, 0, 0), make_vec4(0, 1, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(5, 6, 7, 1));
  Matrix44 b(make_vec4(0, 1, 0, 0), make_vec4(-1, 0, 0, 0), make_vec4(0, 0, 2, 0), make_vec4(0, 0, 0, 1));
  Matrix44 ab = a * b;
  expect_matrix_vec(ab[0], -2, 1, 0, 0, 0);
  expect_matrix_vec(ab[3], -6, 5, 14, 1, 0);
  __m128 p = make_vec4(1, 1, 1, 1);
  expect_matrix_vec(transform4(p, ab), transform4(transform4(p, a), b), 0);
  expect_matrix_vec(transform4(make_vec4(2, 3, 4, 1), a), 7, 13, 11, 1, 0);
}

// Gauss-Jordan with partial pivoting in double, as an independent reference.
void reference_inverse(const Matrix44& m, double out[4][4]) {
  // The left half holds m and the right half the identity; the row steps that make the left half
  // diagonal turn the right half into the inverse.
  double a[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 8; j++) a[i][j] = j < 4 ? lane(m[i], j) : (j - 4 == i);
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int i = c + 1; i < 4; i++)
      if (fabs(a[i][c]) > fabs(a[p][c])) p = i;
    for (int j = 0; j < 8; j++) std::swap(a[c][j], a[p][j]);
    for (int i = 0; i < 4; i++) {
      if (i == c) continue;
      // The factor is taken before the row changes, since the loop below clears a[i][c] itself.
      double f = a[i][c] / a[c][c];
      for (int j = 0; j < 8; j++) a[i][j] -= f * a[c][j];
    }
  }
  // Pivots were never scaled to 1, so each row is divided by its diagonal here.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out[i][j] = a[i][j + 4] / a[i][i];
}

TEST(Matrix44, InverseOfRandomAffineAndProjective) {
  const Matrix44 perspective(make_vec4(1.5f, 0, 0, 0), make_vec4(0, 2, 0, 0), make_vec4(0, 0, 1.0101f, 1),
                             make_vec4(0, 0, -1.0101f, 0));
  Rng rng;
  for (int n = 0; n < 200; n++) {
    // A unit rotation with a scale of at least 0.2 stays well away from a singular matrix.
    Matrix44 m(rng.unit_quat(), make_vec4(rng.uni(-100, 100), rng.uni(-100, 100), rng.uni(-100, 100), 1),
               rng.uni(0.2f, 4.0f));
    if (n % 2) m = m * perspective;
    double ref[4][4];
    reference_inverse(m, ref);
    Matrix44 inv = m.inverse();
    // The tolerance is absolute for entries up to 1 and relative above: an entry of 50 may be off
    // by 1e-3.
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) EXPECT_NEAR(lane(inv[i], j), ref[i][j], 2e-5 * std::max(1.0, fabs(ref[i][j])));
  }
  // Powers of two invert exactly, hence the zero tolerance.
  Matrix44 scale(make_vec4(2, 0, 0, 0), make_vec4(0, 4, 0, 0), make_vec4(0, 0, 8, 0), make_vec4(0, 0, 0, 1));
  expect_matrix(scale.inverse(), Matrix44(make_vec4(0.5f, 0, 0, 0), make_vec4(0, 0.25f, 0, 0),
                                          make_vec4(0, 0, 0.125f, 0), make_vec4(0, 0, 0, 1)), 0);
}

TEST(Matrix44, ScaleAlongDirection) {
  __m128 d = normalize3(make_vec4(1, 1, 0, 0));
  Matrix44 m = scale_along_matrix(d, 3.0f);
  expect_matrix_vec(transform4(d, m), d * 3.0f, 1e-6f);
  // This vector is perpendicular to d, so the stretch must leave it alone.
  expect_matrix_vec(transform4(make_vec4(1, -1, 0, 0), m), 1, -1, 0, 0, 1e-6f);
  expect_matrix_vec(transform4(make_vec4(0, 0, 5, 0), m), 0, 0, 5, 0, 0);
  expect_matrix_vec(m[3], 0, 0, 0, 1, 0);
}

TEST(Quat, KnownRotations) {
  const float half_pi = 1.57079633f;
  // A positive quarter turn about z takes +x to -y, which fixes the rotation sense for both the
  // quaternion and its matrix.
  expect_matrix_vec(quat_rotate(quat_rot_z(half_pi), make_vec4(1, 0, 0, 0)), 0, -1, 0, 0, 1e-6f);
  expect_matrix_vec(transform4(make_vec4(1, 0, 0, 0), Matrix44(quat_rot_z(half_pi), vzero(), 1)), 0, -1, 0, 0, 1e-6f);
  expect_matrix_vec(quat_rot_x(0), 0, 0, 0, 1, 0);
  expect_matrix_vec(quat_rot_y(2 * half_pi), 0, 1, 0, 0, 1e-7f);
  // A zero axis gives a zero vector part but still the cosine of the half angle in w, so the
  // result is not a unit quaternion.
  expect_matrix_vec(quat_from_axis_angle(vzero(), 2 * half_pi), 0, 0, 0, cosf(half_pi), 0);
  // The axis length of 7 must not matter.
  expect_matrix_vec(quat_from_axis_angle(make_vec4(0, 0, 7, 0), half_pi), quat_rot_z(half_pi), 1e-7f);
  expect_matrix_vec(quat_conj(make_vec4(1, 2, 3, 4)), -1, -2, -3, 4, 0);
  // One whole turn is 1.0, running from +x towards +z.
  expect_matrix_vec(dir_from_turns(0.25f), 0, 0, 1, 0, 1e-6f);
  expect_matrix_vec(dir_from_turns(0.5f), -1, 0, 0, 0, 1e-6f);
}

TEST(Quat, FromTo) {
  expect_matrix_vec(quat_from_to(make_vec4(0, 2, 0, 0), make_vec4(0, 5, 0, 0)), 0, 0, 0, 1, 0);
  // Opposite directions have no unique rotation axis; the result is the zero quaternion, as for a
  // zero input, and callers must expect it.
  expect_matrix_vec(quat_from_to(make_vec4(1, 0, 0, 0), make_vec4(-3, 0, 0, 0)), 0, 0, 0, 0, 0);
  expect_matrix_vec(quat_from_to(vzero(), make_vec4(1, 0, 0, 0)), 0, 0, 0, 0, 0);
  Rng rng;
  for (int n = 0; n < 200; n++) {
    __m128 a = rng.vec3(), b = rng.vec3();
    __m128 q = quat_from_to(a, b);
    expect_matrix_vec(normalize3(quat_rotate(q, a)), normalize3(b), 1e-5f);
    EXPECT_NEAR(getx(length4(q)), 1.0f, 1e-6f);
  }
}

TEST(Quat, NormalizedLerp) {
  const float quarter_pi = 0.785398163f;
  expect_matrix_vec(quat_nlerp(quat_identity(), quat_rot_z(2 * quarter_pi), 0.5f), quat_rot_z(quarter_pi), 1e-6f);
  // Even at t = 0 the result is normalized: w goes from 2 to 1.
  expect_matrix_vec(quat_nlerp(make_vec4(0, 0, 0, 2), make_vec4(1, 0, 0, 0), 0), 0, 0, 0, 1, 0);
  // No sign correction: halfway between q and -q is the zero quaternion.
  __m128 q = quat_rot_x(1.0f);
  // The zero sum must come back as zeros, not as NaN from dividing by its length.
  expect_matrix_vec(quat_nlerp(q, q * -1.0f, 0.5f), 0, 0, 0, 0, 0);
}

// The matrix of a quaternion, quat_rotate and quat_mul describe the same rotations.
TEST(Quat, AgreesWithMatrixOnRandomRotations) {
  Rng rng;
  for (int n = 0; n < 500; n++) {
    __m128 qa = rng.unit_quat(), qb = rng.unit_quat(), v = rng.vec3();
    Matrix44 ma(qa, vzero(), 1), mb(qb, vzero(), 1);
    expect_matrix_vec(transform4(v, ma), quat_rotate(qa, v), 2e-5f);
    // quat_mul(a, b) rotates by b first, then by a; row vectors apply mb first.
    __m128 qab = quat_mul(qa, qb);
    expect_matrix_vec(quat_rotate(qab, v), quat_rotate(qa, quat_rotate(qb, v)), 3e-5f);
    expect_matrix(Matrix44(qab, vzero(), 1), mb * ma, 3e-6f);
    expect_matrix_vec(quat_rotate(quat_conj(qa), quat_rotate(qa, v)), v, 3e-5f);
    // Row 2 is the image of the z axis, and both must agree to the bit pattern's value, with no
    // tolerance.
    expect_matrix_vec(quat_axis_z(qa), ma[2], 0);
    // Position and scale rows.
    __m128 pos = make_vec4(1, 2, 3, 1);
    Matrix44 m(qa, pos, 2.5f);
    // With w = 1 the point is rotated, scaled by 2.5 and only then moved, so pos itself is not
    // scaled.
    expect_matrix_vec(transform4(make_vec4(getx(v), gety(v), getz(v), 1), m), quat_rotate(qa, v) * 2.5f + pos, 1e-4f);
  }
}

}  // namespace
