// Distances, gradients and bounds of every field class, against values
// worked out by hand; reference counting; the fatal bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "sdfCombiners.h"
#include "sdfPrimitives.h"
#include "sdfVec.h"
#include "transformSDF.h"

namespace {

using Lanes = std::array<float, 4>;

// Compares all four lanes, w included, so a gradient with a stray w fails as well.
void expect_lanes(__m128 v, Lanes want, float eps = 1e-5f) {
  Lanes got = lanes(v);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], eps) << "lane " << i;
}

// Drops the creating reference when the test ends.
template <class T>
struct Ref {
  // Takes over the count the object was created with and adds none. Do not copy a Ref: each copy
  // would drop that one count again.
  T* p;
  explicit Ref(T* p) : p(p) {}
  ~Ref() { p->delRef(); }
  T* operator->() const { return p; }
  // Lets a Ref stand where a field is expected, as a child or in a list. It passes the bare
  // pointer; whoever keeps it has to add its own reference.
  operator GenericSDF*() const { return p; }
};

// The gradients are not unit vectors: for spheres and capsules they are the offset from the centre
// or the nearest axis point. For the sphere at (1, 0, 0), the point (4, 4, 0) gives the offset (3,
// 4, 0), whose length 5 less the radius 2 is 3.
TEST(GeneratorSdf, DistancesAndGradients) {
  Ref sphere(new SphereSDF(v4(1, 0, 0, 0), 2));
  Ref capsule(new CapsuleSDF(v4(0, 0, 0, 1), v4(0, 4, 0, 1), 1));
  Ref plane(new PlaneSDF(v4(0, 1, 0, -2)));
  // The complement flips the sign of the distance and of all gradient lanes, w included, hence the
  // -1 in its expected w.
  Ref neg(new NegSDF(sphere));
  const struct {
    const char* what;
    GenericSDF* sdf;
    Lanes p;
    float d;
    Lanes grad;
  } cases[] = {
      // w lanes carry through: the sphere's centre has w = 0.
      {"sphere outside", sphere, {4, 4, 0, 1}, 3, {3, 4, 0, 1}},
      {"sphere inside", sphere, {1, 1, 0, 1}, -1, {0, 1, 0, 1}},
      {"capsule side", capsule, {3, 2, 0, 1}, 2, {3, 0, 0, 0}},
      {"capsule below a", capsule, {0, -3, 0, 1}, 2, {0, -3, 0, 0}},
      {"capsule above b", capsule, {0, 6, 4, 1}, std::sqrt(20.0f) - 1, {0, 2, 4, 0}},
      {"plane", plane, {5, 7, 3, 1}, 5, {0, 1, 0, 0}},
      {"complement", neg, {4, 4, 0, 1}, -3, {-3, -4, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    __m128 g;
    EXPECT_NEAR(c.sdf->distance(_mm_loadu_ps(c.p.data()), g), c.d, 1e-5f);
    expect_lanes(g, c.grad);
  }
}

// The union takes the smallest distance, the intersection the largest, and the cut the larger of
// the first child and the negated second. At (-3, 0, 0) a gives 2 and b gives 5, so the union is
// 2, the intersection 5 and the cut max(2, -5) = 2. The gradient comes from the child that won.
TEST(GeneratorSdf, CombinationsPickTheWinningChildAndTheEarlierOnTies) {
  Ref a(new SphereSDF(v4(0, 0, 0, 1), 1));
  Ref b(new SphereSDF(v4(4, 0, 0, 1), 2));
  Ref tie(new SphereSDF(v4(2, 2, 0, 1), 1));  // as far from (2, 0, 0) as a
  GenericSDF* ab[] = {a, b};
  // The same two spheres in both orders: each gives 2 - 1 = 1 at (2, 0, 0), so only the gradient
  // shows which child was taken.
  GenericSDF* atie[] = {a, tie};
  GenericSDF* tiea[] = {tie, a};
  Ref uni(make_array_sdf<UnionSDF>(ab, 2));
  Ref inter(make_array_sdf<IntersectSDF>(ab, 2));
  Ref cut(make_array_sdf<CutSDF>(ab, 2));
  Ref tieAB(make_array_sdf<UnionSDF>(atie, 2));
  Ref tieBA(make_array_sdf<UnionSDF>(tiea, 2));
  // At (0.9, 0, 0) a gives -0.1 and this sphere gives 0.6 - 1 = -0.4, so the negated cutter wins
  // with 0.4 and its gradient (-0.6, 0, 0) is flipped too.
  Ref near(new SphereSDF(v4(1.5f, 0, 0, 1), 1));
  GenericSDF* anear[] = {a, near};
  Ref cutNear(make_array_sdf<CutSDF>(anear, 2));
  const struct {
    const char* what;
    GenericSDF* sdf;
    Lanes p;
    float d;
    Lanes grad;
  } cases[] = {
      {"union near a", uni, {-3, 0, 0, 1}, 2, {-3, 0, 0, 0}},
      {"union near b", uni, {7, 0, 0, 1}, 1, {3, 0, 0, 0}},
      {"intersection", inter, {-3, 0, 0, 1}, 5, {-7, 0, 0, 0}},
      {"cut keeps first", cut, {-3, 0, 0, 1}, 2, {-3, 0, 0, 0}},
      {"cut by the second", cutNear, {0.9f, 0, 0, 1}, 0.4f, {0.6f, 0, 0, 0}},
      {"tie a first", tieAB, {2, 0, 0, 1}, 1, {2, 0, 0, 0}},
      {"tie other first", tieBA, {2, 0, 0, 1}, 1, {0, -2, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    __m128 g;
    EXPECT_NEAR(c.sdf->distance(_mm_loadu_ps(c.p.data()), g), c.d, 1e-5f);
    expect_lanes(g, c.grad);
  }
}

TEST(GeneratorSdf, CutTieKeepsFirstChild) {
  // At (0, 2, 0) the first child's distance (1) equals the negated cutter's (1).
  Ref a(new SphereSDF(v4(0, 0, 0, 1), 1));
  // Centred on the tested point, so its own gradient there is zero in x, y and z. The expected (0,
  // 2, 0) can therefore come only from the first child.
  Ref cutter(new SphereSDF(v4(0, 2, 0, 1), 1));
  GenericSDF* list[] = {a, cutter};
  Ref cut(make_array_sdf<CutSDF>(list, 2));
  __m128 g;
  EXPECT_FLOAT_EQ(cut->distance(v4(0, 2, 0, 1), g), 1);
  expect_lanes(g, {0, 2, 0, 0});
}

TEST(GeneratorSdf, OneChildUnionEqualsTheChild) {
  Ref cap(new CapsuleSDF(v4(0, 0, 0, 1), v4(1, 2, 3, 1), 0.5f));
  // Null entries are skipped, which leaves a single child.
  GenericSDF* list[] = {nullptr, cap, nullptr};
  Ref uni(make_array_sdf<UnionSDF>(list, 3));
  EXPECT_EQ(uni->children.size(), 1);
  for (Lanes p : {Lanes{3, 1, 0, 1}, Lanes{-1, -1, 2, 1}, Lanes{0.5f, 1, 1.5f, 1}}) {
    __m128 g1, g2;
    // Exact equality is meant: with one child the result must be passed on untouched, without any
    // rounding.
    EXPECT_EQ(uni->distance(_mm_loadu_ps(p.data()), g1), cap->distance(_mm_loadu_ps(p.data()), g2));
    EXPECT_EQ(lanes(g1), lanes(g2));
  }
  __m128 l1, h1, l2, h2;
  uni->getBounds(l1, h1);
  cap->getBounds(l2, h2);
  EXPECT_EQ(lanes(l1), lanes(l2));
  EXPECT_EQ(lanes(h1), lanes(h2));
}

// The axis has length zero, so projecting a point onto it by dividing by the squared length would
// be 0 / 0 and give NaN. The second point is the centre itself, where the distance is -2.
TEST(GeneratorSdf, CapsuleWithCoincidingEndsIsASphere) {
  Ref cap(new CapsuleSDF(v4(1, 1, 1, 1), v4(1, 1, 1, 1), 2));
  Ref sphere(new SphereSDF(v4(1, 1, 1, 1), 2));
  for (Lanes p : {Lanes{4, 1, 1, 1}, Lanes{1, 1, 1, 1}, Lanes{-2, 3, 0, 1}}) {
    __m128 g1, g2;
    EXPECT_NEAR(cap->distance(_mm_loadu_ps(p.data()), g1), sphere->distance(_mm_loadu_ps(p.data()), g2), 1e-4f);
  }
  __m128 lo, hi;
  cap->getBounds(lo, hi);
  expect_lanes(lo, {-1, -1, -1, 1});
  expect_lanes(hi, {3, 3, 3, 1});
}

// The normal is used as given, not normalised, so its length scales the result. With normal (0, 2,
// 0) through y = 2 the plane's w is -4, and at y = 5.5 the distance is 11 - 4 = 7, twice the true
// 3.5.
TEST(GeneratorSdf, PlaneThroughAPoint) {
  const struct {
    Lanes normal;
    float scale;
  } cases[] = {{{0, 1, 0, 0}, 1}, {{0, 2, 0, 0}, 2}};
  for (const auto& c : cases) {
    Ref plane(new PlaneSDF(PlaneSDF::fromNormalAndPoint(_mm_loadu_ps(c.normal.data()), v4(0, 2, 0, 0))));
    for (float y : {-1.0f, 2.0f, 5.5f}) {
      __m128 g;
      EXPECT_FLOAT_EQ(plane->distance(v4(3, y, -7, 1), g), (y - 2) * c.scale);
      expect_lanes(g, {0, c.scale, 0, 0});
    }
  }
}

TEST(GeneratorSdf, TransformPlacesAndScalesItsChild) {
  Ref sphere(new SphereSDF(v4(0, 0, 0, 1), 1));
  // The arguments are the position, the rotation as a quaternion (here the identity) and the
  // scale.
  Ref t(new TransformSDF(sphere, v4(5, 0, 0, 1), v4(0, 0, 0, 1), v4(2, 2, 2, 0)));
  __m128 g;
  EXPECT_NEAR(t->distance(v4(7, 0, 0, 1), g), 0, 1e-6f);
  EXPECT_NEAR(t->distance(v4(5, 5, 0, 1), g), 3, 1e-5f);  // (2.5 - 1) * 2
  __m128 lo, hi;
  t->getBounds(lo, hi);
  // The unit sphere becomes one of radius 2 about x = 5, so x runs from 3 to 7.
  expect_lanes(lo, {3, -2, -2, 1});
  expect_lanes(hi, {7, 2, 2, 1});
  EXPECT_EQ(t->maxScale, 2);
}

TEST(GeneratorSdf, TransformRotatesAndInvertsExactly) {
  // A quarter turn about z: the capsule along x stands along y.
  float s = std::sqrt(0.5f);
  Ref cap(new CapsuleSDF(v4(0, 0, 0, 1), v4(3, 0, 0, 1), 0.5f));
  // The scale is uneven on purpose: it makes maxScale differ from the factor along the capsule,
  // and an inverse that treated the matrix as a pure rotation would fail.
  Ref t(new TransformSDF(cap, v4(1, 1, 1, 1), v4(0, 0, s, s), v4(1, 3, 1, 0)));
  __m128 prod[4];
  for (int r = 0; r < 4; r++) {
    __m128 acc = _mm_setzero_ps();
    Lanes row = lanes(t->xform[r]);
    // Row r of the product is the sum of the inverse's rows, weighted by the lanes of row r of
    // xform. The product must be the identity.
    for (int k = 0; k < 4; k++) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(row[k]), t->invXform[k]));
    prod[r] = acc;
  }
  for (int r = 0; r < 4; r++) {
    Lanes want{0, 0, 0, 0};
    want[r] = 1;
    expect_lanes(prod[r], want);
  }
  // The child's distance is multiplied by the largest factor, whatever the direction. At the end
  // of the axis the child gives -0.5, so -1.5 is expected below.
  EXPECT_EQ(t->maxScale, 3);
  __m128 g;
  // The turn takes local x to -y: the end b lands at (1, -2, 1).
  EXPECT_NEAR(t->distance(v4(1, -2, 1, 1), g), -0.5f * 3, 1e-4f);
}

TEST(GeneratorSdf, ReferenceCounts) {
  SphereSDF* a = new SphereSDF(v4(0, 0, 0, 1), 1);
  SphereSDF* b = new SphereSDF(v4(1, 0, 0, 1), 1);
  GenericSDF* list[] = {a, b, a};
  UnionSDF* u = make_array_sdf<UnionSDF>(list, 3);
  NegSDF* n = new NegSDF(u);
  TransformSDF* t = new TransformSDF(n, v4(0, 0, 0, 1), v4(0, 0, 0, 1), v4(1, 1, 1, 0));
  // The creating reference plus one for each place in the list: a stands there twice and has 3, b
  // has 2. The union and the complement have one parent each.
  EXPECT_EQ(a->refCount, 3);
  EXPECT_EQ(b->refCount, 2);
  EXPECT_EQ(u->refCount, 2);
  EXPECT_EQ(n->refCount, 2);
  // The script drops its variables: the tree keeps everything alive.
  a->delRef();
  b->delRef();
  u->delRef();
  n->delRef();
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(b->refCount, 1);
  __m128 g;
  // Evaluates the whole chain after the drops: a gives 2, b gives 1, the union takes 1 and the
  // complement makes it -1.
  EXPECT_NEAR(t->distance(v4(3, 0, 0, 1), g), -1, 1e-5f);
  t->delRef();  // everything goes; ASan reports anything left behind
}

using GeneratorSdfDeath = ::testing::Test;

// Each failing call runs in a child process, so the fields built here stay usable from one check
// to the next.
TEST_F(GeneratorSdfDeath, ErrorsEndTheProgram) {
  Ref sphere(new SphereSDF(v4(0, 0, 0, 1), 1));
  Ref plane(new PlaneSDF(v4(0, 1, 0, 0)));
  Ref neg(new NegSDF(sphere));
  // One unbounded child is enough to make the union's bounds fatal, although the sphere has
  // bounds.
  GenericSDF* withNeg[] = {sphere, neg};
  Ref uni(make_array_sdf<UnionSDF>(withNeg, 2));
  __m128 lo, hi;
  // The assertion form under the generator's source name, with the line.
  EXPECT_DEATH(plane->getBounds(lo, hi), "voxelGrowth\\([0-9]+\\): failed ASSERT\\(!\"PlaneSDF is unbounded\"\\)");
  EXPECT_DEATH(neg->getBounds(lo, hi), "voxelGrowth\\([0-9]+\\): failed ASSERT\\(!\"unbounded SDF\"\\)");
  EXPECT_DEATH(uni->getBounds(lo, hi), "unbounded SDF");
  // A list of nulls and an empty list come to the same thing: no child is left after skipping.
  GenericSDF* none[] = {nullptr, nullptr};
  EXPECT_DEATH(make_array_sdf<UnionSDF>(none, 2), "Zell error: need at least one child");
  EXPECT_DEATH(make_array_sdf<CutSDF>(none, 0), "Zell error: need at least one child");
  // Four ways to a matrix without a usable inverse: a zero scale, a position with w = 0, a NaN and
  // an infinity. The last two matter because a plain test of the determinant against zero would
  // let them through.
  const struct {
    Lanes pos, scale;
  } singular[] = {
      {{0, 0, 0, 1}, {0, 1, 1, 0}},
      {{0, 0, 0, 0}, {1, 1, 1, 0}},
      {{NAN, 0, 0, 1}, {1, 1, 1, 0}},
      {{0, 0, 0, 1}, {1, INFINITY, 1, 0}},
  };
  for (const auto& c : singular)
    EXPECT_DEATH(new TransformSDF(sphere, _mm_loadu_ps(c.pos.data()), v4(0, 0, 0, 1), _mm_loadu_ps(c.scale.data())),
                 "Zell error: TransformSDF matrix has no inverse");
}

}  // namespace
