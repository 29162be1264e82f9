/*
 * Checks bounding spheres, ray hits, planes, rotations, points on and in a sphere, and the clip
 * planes taken from camera matrices. Fixed tables pin down exact results and conventions, while
 * seeded random loops check properties that must hold for other input too. The clip plane tests
 * share global state: a setter fills cur_clip_planes and num_clip_planes, and the helpers then
 * read them, so a setter has to run before plane_distance or sphere_visible.
 */
#include "misc/qy_clipPlanes.h"
#include "misc/qy_geometry.h"
#include "misc/qy_quat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

void expect_geometry_vec(__m128 v, float x, float y, float z, float w, float eps = 0.0f) {
  EXPECT_NEAR(getx(v), x, eps);
  EXPECT_NEAR(gety(v), y, eps);
  EXPECT_NEAR(getz(v), z, eps);
  EXPECT_NEAR(getw(v), w, eps);
}
void expect_geometry_vec(__m128 v, __m128 e, float eps) {
  expect_geometry_vec(v, getx(e), gety(e), getz(e), getw(e), eps);
}

// Signed distance in world units, which relies on the plane's normal having length 1. Normals
// point out of the view volume, so a positive result is outside.
float plane_distance(int i, __m128 p) {
  __m128 pl = cur_clip_planes[i];
  return getx(dot3(pl, p)) + getw(pl);
}

// Rejects a sphere only when it lies wholly beyond one single plane. Near a corner of the volume,
// a sphere that is outside but crosses each plane's limit still counts as visible.
bool sphere_visible(__m128 c, float r) {
  for (int i = 0; i < num_clip_planes; i++)
    if (plane_distance(i, c) > r) return false;
  return true;
}

TEST(Geometry, BoundingSphere) {
  expect_geometry_vec(compute_bounding_sphere(nullptr, 0), 0, 0, 0, 0);
  __m128 one = make_vec4(1, 2, 3, 4);
  expect_geometry_vec(compute_bounding_sphere(&one, 1), 1, 2, 3, 4);
  // Two spheres of radius 1 at x = -2 and 4 cover -3 to 5, hence center 1 and radius 4.
  __m128 two[2] = {make_vec4(-2, 0, 0, 1), make_vec4(4, 0, 0, 1)};
  expect_geometry_vec(compute_bounding_sphere(two, 2), 1, 0, 0, 4);
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> pos(-50, 50), rad(0, 5);
  for (int n = 1; n < 40; n++) {
    __m128 s[40];
    for (int i = 0; i < n; i++) s[i] = make_vec4(pos(gen), pos(gen), pos(gen), rad(gen));
    __m128 b = compute_bounding_sphere(s, n);
    // Containment is checked, not tightness: the distance between centers plus the inner radius
    // must fit in the bound. The tolerance is relative because rounding grows with the radius.
    for (int i = 0; i < n; i++) EXPECT_LE(getx(length3(s[i] - b)) + getw(s[i]), getw(b) * (1 + 1e-6f));
  }
}

struct RayCase {
  const char* what;
  __m128 origin, dir;
  float t, u, v;  // t -1: a miss
};

TEST(Geometry, RayTriangleTable) {
  __m128 p0 = make_vec4(0, 0, 0, 0), p1 = make_vec4(1, 0, 0, 0), p2 = make_vec4(0, 1, 0, 0);
  // t counts in lengths of dir, which need not be 1: from z = -3 with a step of 2, the plane is
  // reached at 1.5. Both faces, edges and corners count as hits, but an origin lying in the plane
  // is a miss.
  const RayCase cases[] = {
      {"front hit", make_vec4(0.25f, 0.25f, 2, 0), make_vec4(0, 0, -1, 0), 2, 0.25f, 0.25f},
      {"back face hit", make_vec4(0.25f, 0.5f, -3, 0), make_vec4(0, 0, 2, 0), 1.5f, 0.25f, 0.5f},
      {"edge u = 0", make_vec4(0, 0.5f, 1, 0), make_vec4(0, 0, -1, 0), 1, 0, 0.5f},
      {"edge u + v = 1", make_vec4(0.5f, 0.5f, 1, 0), make_vec4(0, 0, -1, 0), 1, 0.5f, 0.5f},
      {"corner", make_vec4(0, 0, 1, 0), make_vec4(0, 0, -1, 0), 1, 0, 0},
      {"along the plane", make_vec4(-1, 0.25f, 0, 0), make_vec4(1, 0, 0, 0), -1, 0, 0},
      {"behind, pointing away", make_vec4(0.25f, 0.25f, -1, 0), make_vec4(0, 0, -1, 0), -1, 0, 0},
      {"outside u", make_vec4(-0.1f, 0.5f, 1, 0), make_vec4(0, 0, -1, 0), -1, 0, 0},
      {"outside u + v", make_vec4(0.6f, 0.6f, 1, 0), make_vec4(0, 0, -1, 0), -1, 0, 0},
      {"outside v", make_vec4(0.5f, -0.1f, 1, 0), make_vec4(0, 0, -1, 0), -1, 0, 0},
      {"origin in the plane", make_vec4(0.25f, 0.25f, 0, 0), make_vec4(0, 0, -1, 0), -1, 0, 0},
  };
  for (const RayCase& c : cases) {
    // These start values show that a miss leaves u and v untouched.
    float u = 42, v = 43;
    float t = ray_triangle_intersect(p0, p1, p2, c.origin, c.dir, &u, &v);
    EXPECT_FLOAT_EQ(t, c.t) << c.what;
    EXPECT_FLOAT_EQ(u, c.t < 0 ? 42 : c.u) << c.what;
    EXPECT_FLOAT_EQ(v, c.t < 0 ? 43 : c.v) << c.what;
    EXPECT_FLOAT_EQ(ray_triangle_intersect(p0, p1, p2, c.origin, c.dir, nullptr, nullptr), c.t) << c.what;
  }
}

TEST(Geometry, PlaneFromPoints) {
  // The normal is the cross product of p1 - p0 and p2 - p0, so point order decides its side: (0,
  // 0, 1) x (1, 0, 0) = (0, 1, 0). w is minus the normal's dot product with a point of the plane,
  // here -2.
  expect_geometry_vec(plane_from_points(make_vec4(0, 2, 0, 0), make_vec4(0, 2, 1, 0), make_vec4(1, 2, 0, 0)), 0, 1, 0,
                      -2);
  expect_geometry_vec(plane_from_points(make_vec4(0, 0, 5, 0), make_vec4(1, 0, 5, 0), make_vec4(0, 1, 5, 0)), 0, 0, 1,
                      -5);
  // Points on one line have no normal; the result must be all zeros, not NaN.
  expect_geometry_vec(plane_from_points(make_vec4(1, 1, 1, 0), make_vec4(2, 2, 2, 0), make_vec4(3, 3, 3, 0)), 0, 0, 0,
                      0);
}

TEST(Geometry, QuatFromMotion) {
  __m128 a = make_vec4(1, 0, 0, 0), b = make_vec4(0, 1, 0, 0);
  expect_geometry_vec(quat_from_motion(a, b, a, b), 0, 0, 0, 1, 1e-7f);
  // A parallel pair does not fix a rotation, and the answer is then the zero quaternion, so a
  // caller cannot count on unit length.
  expect_geometry_vec(quat_from_motion(a, a * 2.0f, b, a), 0, 0, 0, 0);
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> uni(-1, 1);
  for (int n = 0; n < 300; n++) {
    __m128 q = normalize4(make_vec4(uni(gen), uni(gen), uni(gen), uni(gen)));
    __m128 va = make_vec4(uni(gen), uni(gen), uni(gen), 0), vb = make_vec4(uni(gen), uni(gen), uni(gen), 0);
    // Nearly parallel vectors leave the rotation poorly determined, and rounding could exceed the
    // tolerance below.
    if (getx(length3(cross(va, vb))) < 0.1f) continue;
    __m128 r = quat_from_motion(va, vb, quat_rotate(q, va), quat_rotate(q, vb));
    // Compares rotated vectors rather than quaternions, since q and -q are the same rotation.
    expect_geometry_vec(quat_rotate(r, va), quat_rotate(q, va), 1e-4f);
    expect_geometry_vec(quat_rotate(r, vb), quat_rotate(q, vb), 1e-4f);
    EXPECT_NEAR(getx(length4(r)), 1.0f, 1e-6f);
  }
}

TEST(Geometry, VectorOnSphereTable) {
  // u is the fraction of a turn about z, and z = 2v - 1. For v = 0.75, z is 0.5 and the circle's
  // radius is sqrt(1 - 0.25) = 0.866; u = 0.5 puts the point on the -x side.
  struct Case {
    float u, v;
    float x, y, z;
  } cases[] = {
      {0, 0.5f, 1, 0, 0},       // equator, angle 0
      {0.25f, 0.5f, 0, 1, 0},   // a quarter turn
      {0.5f, 0.75f, -0.8660254f, 0, 0.5f},
      {0.3f, 0, 0, 0, -1},      // the pole: r is 0 whatever the angle
  };
  for (const Case& c : cases) expect_geometry_vec(vector_on_sphere(c.u, c.v), c.x, c.y, c.z, 0, 1e-6f);
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> uni(0, 1);
  for (int n = 0; n < 200; n++) EXPECT_NEAR(getx(length3(vector_on_sphere(uni(gen), uni(gen)))), 1.0f, 1e-6f);
}

TEST(Geometry, VectorInSphereScalesByCubeRoot) {
  expect_geometry_vec(vector_in_sphere(0, 0.5f, 0), 0, 0, 0, 0);
  // The third argument is a share of the volume, so the radius is its cube root: 0.125 gives 0.5.
  expect_geometry_vec(vector_in_sphere(0, 0.5f, 0.125f), 0.5f, 0, 0, 0, 1e-6f);
  expect_geometry_vec(vector_in_sphere(0.25f, 0.5f, 1), 0, 1, 0, 0, 1e-6f);
}

TEST(ClipPlanes, FrustumOfIdentityCamera) {
  // Identity matrices give a view along +z bounded by |x| <= z and |y| <= z. Only the four sides
  // become planes, with no near or far limit.
  set_frustum_planes(Matrix44(), Matrix44());
  ASSERT_EQ(num_clip_planes, 4);
  const float h = 0.70710678f;
  expect_geometry_vec(cur_clip_planes[0], -h, 0, -h, 0, 1e-6f);
  expect_geometry_vec(cur_clip_planes[1], h, 0, -h, 0, 1e-6f);
  expect_geometry_vec(cur_clip_planes[2], 0, -h, -h, 0, 1e-6f);
  expect_geometry_vec(cur_clip_planes[3], 0, h, -h, 0, 1e-6f);
  for (int i = 0; i < 4; i++) EXPECT_LT(plane_distance(i, make_vec4(0, 0, 10, 0)), 0) << i;
}

// A camera at (100, 20, 50) looking along -x (right = +z, up = +y), 90 degrees wide
// and 2:1 in aspect (projection x scale 1, y scale 2).
TEST(ClipPlanes, FrustumOfKnownCamera) {
  Matrix44 cam(make_vec4(0, 0, 1, 0), make_vec4(0, 1, 0, 0), make_vec4(-1, 0, 0, 0), make_vec4(100, 20, 50, 1));
  Matrix44 proj(make_vec4(1, 0, 0, 0), make_vec4(0, 2, 0, 0), make_vec4(0, 0, 1, 1), make_vec4(0, 0, -1, 0));
  set_frustum_planes(cam, proj);
  // Ten units ahead of the camera, the view reaches 10 / 1 = 10 sideways and 10 / 2 = 5 up and
  // down, so z spans 40 to 60 and y 15 to 25. The sphere at z = 62 is 2 / sqrt(2) = 1.41 beyond
  // its plane, less than its radius of 1.5.
  struct {
    __m128 c;
    float r;
    bool visible;
  } cases[] = {
      {make_vec4(90, 20, 50, 1), 0, true},     {make_vec4(110, 20, 50, 1), 0, false},
      {make_vec4(90, 20, 59, 1), 0, true},     {make_vec4(90, 20, 61, 1), 0, false},
      {make_vec4(90, 20, 41, 1), 0, true},     {make_vec4(90, 20, 39, 1), 0, false},
      {make_vec4(90, 24.9f, 50, 1), 0, true},  {make_vec4(90, 25.1f, 50, 1), 0, false},
      {make_vec4(90, 15.1f, 50, 1), 0, true},  {make_vec4(90, 14.9f, 50, 1), 0, false},
      {make_vec4(90, 20, 62, 1), 1.5f, true},  {make_vec4(101, 20, 50, 1), 1.5f, true},
  };
  for (auto& c : cases) EXPECT_EQ(sphere_visible(c.c, c.r), c.visible) << getx(c.c) << " " << gety(c.c) << " " << getz(c.c);
  // The planes pass through the camera position.
  for (int i = 0; i < 4; i++) EXPECT_NEAR(plane_distance(i, cam[3]), 0, 1e-4f) << i;
}

TEST(ClipPlanes, OrthoFaces) {
  set_ortho_planes(Matrix44());
  ASSERT_EQ(num_clip_planes, 4);
  expect_geometry_vec(cur_clip_planes[0], 1, 0, 0, -1);
  expect_geometry_vec(cur_clip_planes[1], -1, 0, 0, -1);
  expect_geometry_vec(cur_clip_planes[2], 0, 1, 0, -1);
  expect_geometry_vec(cur_clip_planes[3], 0, -1, 0, -1);

  // World box x in [-10, 30], y in [-5, 5], depth z in [0, 100] to clip [-1, 1]^2 x [0, 1].
  Matrix44 m(make_vec4(0.05f, 0, 0, 0), make_vec4(0, 0.2f, 0, 0), make_vec4(0, 0, 0.01f, 0), make_vec4(-0.5f, 0, 0, 1));
  // Passing a depth range adds two planes, and they come first, shifting the sides to indices 2 to
  // 5.
  set_ortho_planes(m, 0.0f, 1.0f);
  ASSERT_EQ(num_clip_planes, 6);
  expect_geometry_vec(cur_clip_planes[0], 0, 0, -1, 0, 1e-6f);
  expect_geometry_vec(cur_clip_planes[1], 0, 0, 1, -100, 1e-4f);
  // The side x * 0.05 - 0.5 <= 1 is divided by 0.05 to give a unit normal, x - 30 <= 0. Without
  // that scaling, distances could not be compared with a sphere's radius.
  expect_geometry_vec(cur_clip_planes[2], 1, 0, 0, -30, 1e-5f);
  expect_geometry_vec(cur_clip_planes[3], -1, 0, 0, -10, 1e-5f);
  expect_geometry_vec(cur_clip_planes[4], 0, 1, 0, -5, 1e-5f);
  expect_geometry_vec(cur_clip_planes[5], 0, -1, 0, -5, 1e-5f);
  EXPECT_TRUE(sphere_visible(make_vec4(29, 4, 99, 1), 0));
  // One unit past the far depth of 100, with x and y still inside, so only the depth plane can
  // reject it.
  EXPECT_FALSE(sphere_visible(make_vec4(29, 4, 101, 1), 0));
  EXPECT_FALSE(sphere_visible(make_vec4(-11, 0, 50, 1), 0));
}

}  // namespace
