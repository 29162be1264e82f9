/*
 * Checks the components' arithmetic and list handling against values worked out independently.
 * Transforms are compared with a double-precision rotation, steering maps with hand-computed or
 * fully walked bumps, and random constructor values with bits built from the raw generator.
 * Steering tests share a fixture whose maps are reset between steps; spell tests share a world
 * state in which spells are stored and looked up by id. Death tests confirm that null or
 * spell-less arguments stop the process.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "gen/gameobjWorldState.h"

namespace {

// --- Transforms against a double-precision reference -------------------------

struct D3 {
  double x, y, z;
};
D3 dcross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// R(q, v) in double.
D3 drot(__m128 q, D3 v) {
  D3 u{getx(q), gety(q), getz(q)};
  double w = getw(q);
  // With u the vector part, the result is v + 2((v x u + w v) x u). For q = (0, 0, 0.7071, 0.7071)
  // and v = (1, 0, 0), f is (-0.5, -0.5, 0) and the result (0, -1, 0).
  D3 c = dcross(v, u);
  D3 e{c.x + w * v.x, c.y + w * v.y, c.z + w * v.z};
  D3 f = dcross(e, u);
  return {v.x + 2 * f.x, v.y + 2 * f.y, v.z + 2 * f.z};
}

uint64_t test_seed = 99;
float draw(float lo, float hi) { return lo + (hi - lo) * RndGen::frand(test_seed); }
__m128 random_unit_quat() {
  __m128 q = make_vec4(draw(-1, 1), draw(-1, 1), draw(-1, 1), draw(-1, 1));
  return q / length4(q);
}

void expect_near4(__m128 got, D3 want, float w, double tol) {
  EXPECT_NEAR(getx(got), want.x, tol);
  EXPECT_NEAR(gety(got), want.y, tol);
  EXPECT_NEAR(getz(got), want.z, tol);
  // w is compared exactly because points must come back with 1 and directions with 0, whatever w
  // went in.
  EXPECT_EQ(getw(got), w);
}

TEST(TransformOps, ConversionsAndMatrixMatchADoubleReference) {
  for (int n = 0; n < 200; n++) {
    Transform t;
    t.rot = random_unit_quat();
    t.pos = make_vec4(draw(-300, 300), draw(-50, 50), draw(-300, 300), 1);
    t.scl = draw(0.25f, 4);
    __m128 p = make_vec4(draw(-10, 10), draw(-10, 10), draw(-10, 10), 7);  // w ignored
    D3 pv{getx(p), gety(p), getz(p)};
    D3 r = drot(t.rot, pv);
    // To world: rotate, scale, then add the position. Directions leave the position out.
    D3 world{r.x * t.scl + getx(t.pos), r.y * t.scl + gety(t.pos), r.z * t.scl + getz(t.pos)};
    expect_near4(t.toWorldPos(p), world, 1.0f, 1e-3);
    expect_near4(t.toWorldDir(p), {r.x * t.scl, r.y * t.scl, r.z * t.scl}, 0.0f, 1e-4);
    __m128 conj = quat_conj(t.rot);
    // To local undoes the steps in reverse: subtract the position, rotate by the conjugate, then
    // divide by the scale.
    D3 back = drot(conj, {pv.x - getx(t.pos), pv.y - gety(t.pos), pv.z - getz(t.pos)});
    expect_near4(t.toLocalPos(p), {back.x / t.scl, back.y / t.scl, back.z / t.scl}, 1.0f, 1e-3);
    D3 dir = drot(conj, pv);
    expect_near4(t.toLocalDir(p), {dir.x / t.scl, dir.y / t.scl, dir.z / t.scl}, 0.0f, 1e-4);
    // The matrix maps a point as toWorldPos does, and its diagonal is 2(w^2 + a^2) - 1.
    Matrix44 m = t.computeTM();
    expect_near4(transform4(make_vec4(pv.x, pv.y, pv.z, 1), m), world, 1.0f, 1e-3);
    float x = getx(t.rot), w = getw(t.rot);
    EXPECT_EQ(getx(m[0]), (2 * (w * w + x * x) - 1) * t.scl);
    EXPECT_EQ(getw(m[0]), 0.0f);
    // Round trip.
    __m128 there = t.toLocalPos(t.toWorldPos(p));
    EXPECT_NEAR(getx(there), pv.x, 1e-3);
    EXPECT_NEAR(getz(there), pv.z, 1e-3);
  }
}

TEST(TransformOps, RollPitchYawRotateInThatOrder) {
  struct Case {
    float roll, pitch, yaw;
    D3 v, want;  // image of v
  } cases[] = {
      {float(M_PI / 2), 0, 0, {1, 0, 0}, {0, -1, 0}},  // roll about z: x to -y
      {0, float(M_PI / 2), 0, {0, 1, 0}, {0, 0, -1}},  // pitch about x: y to -z
      {0, 0, float(M_PI / 2), {0, 0, 1}, {-1, 0, 0}},  // yaw about y: z to -x
      // x: roll to -y, pitch to z, yaw to -x.
      {float(M_PI / 2), float(M_PI / 2), float(M_PI / 2), {1, 0, 0}, {-1, 0, 0}},
      {float(M_PI / 2), float(M_PI / 2), 0, {1, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    PlayerInput in;
    in.roll = c.roll;
    in.pitch = c.pitch;
    in.yaw = c.yaw;
    __m128 q = in.calcRotation();
    D3 got = drot(q, c.v);
    EXPECT_NEAR(got.x, c.want.x, 1e-6) << c.roll << " " << c.pitch << " " << c.yaw;
    EXPECT_NEAR(got.y, c.want.y, 1e-6);
    EXPECT_NEAR(got.z, c.want.z, 1e-6);
  }
}

TEST(TransformOps, TransformComposesParentPlacements) {
  Transform child;
  child.pos = make_vec4(1, 0, 0, 1);
  child.rot = quat_rot_y(0.3f);
  child.scl = 2;
  __m128 p = make_vec4(0.5f, 1, -1, 1);
  Transform a;  // parent, then grandparent
  a.pos = make_vec4(3, 1, 0, 1);
  a.rot = quat_rot_z(0.7f);
  a.scl = 1.5f;
  Transform b;
  b.pos = make_vec4(-2, 0, 5, 1);
  b.rot = quat_rot_x(-1.1f);
  b.scl = 0.5f;
  // Innermost first: the point goes through child, then parent a, then grandparent b. The two
  // transform calls below must fold in the same order, and the scales multiply to 2 * 1.5 * 0.5 =
  // 1.5.
  __m128 want = b.toWorldPos(a.toWorldPos(child.toWorldPos(p)));
  child.transform(a.pos, a.rot, a.scl);
  child.transform(b.pos, b.rot, b.scl);
  __m128 got = child.toWorldPos(p);
  EXPECT_NEAR(getx(got), getx(want), 1e-5);
  EXPECT_NEAR(gety(got), gety(want), 1e-5);
  EXPECT_NEAR(getz(got), getz(want), 1e-5);
  EXPECT_EQ(child.scl, 1.5f);
  EXPECT_EQ(getw(child.pos), 1.0f);
}

// --- Steering -----------------------------------------------------------------

struct SteeringFixture : ::testing::Test {
  Steering s;
  // Tests also call this midway to clear the three maps; the other fields of s keep their values.
  void SetUp() override {
    for (int i = 0; i < 16; i++) s.targetMap[i] = s.obstacleMap[i] = s.steeringMap[i] = 0.0f;
  }
  void fill_obstacles(float v) {
    for (float& x : s.obstacleMap) x = v;
  }
};

TEST_F(SteeringFixture, BlurredBumpsWrapAcrossSlotZero) {
  // At these radii of 0.5 and 1 the weight is shared between the two nearest slots by distance.
  // 15.5 lies halfway between 15 and 16, and 16 wraps to 0; -0.25 gives slot 0 a share of 0.75 and
  // slot 15, at distance 0.75, a share of 0.25.
  s.mapBlurred(15.5f, 1, 0.5f);
  EXPECT_EQ(s.targetMap[15], 0.5f);
  EXPECT_EQ(s.targetMap[0], 0.5f);
  SetUp();
  s.mapBlurred(-0.25f, 1, 1);
  EXPECT_EQ(s.targetMap[15], 0.25f);
  EXPECT_EQ(s.targetMap[0], 0.75f);
  s.targetMap[0] = 0.9f;
  s.mapBlurred(-0.25f, 1, 1);
  EXPECT_EQ(s.targetMap[0], 0.9f);  // a higher value stays
  for (int i = 1; i < 15; i++) EXPECT_EQ(s.targetMap[i], 0.0f) << i;
}

TEST_F(SteeringFixture, TargetDistanceSetsRadiusAndWeight) {
  s.mapTargetDir(make_vec4(256, 0, 0, 0), 0);  // radius 6 around slot 0, weight 1/65537
  // The weight fits 1 / (squared length + 1): 256 squared plus 1 is 65537, and the zero vector
  // below gives 1.
  float w = 1.0f / 65537.0f;
  for (int i = -5; i <= 5; i++) {
    float t = float(i) * (1.0f / 6.0f);
    // Masking with 15 wraps negative positions, so -5 is slot 11. The bump would reach 0 at
    // distance 6.
    EXPECT_EQ(s.targetMap[i & 15], (1.0f - t * t) * w) << i;
  }
  EXPECT_EQ(s.targetMap[8], 0.0f);
  SetUp();
  s.mapTargetDir(vzero(), 0);  // radius 3, weight 1
  EXPECT_EQ(s.targetMap[0], 1.0f);
  EXPECT_FLOAT_EQ(s.targetMap[1], 1.0f - 1.0f / 9.0f);
  EXPECT_FLOAT_EQ(s.targetMap[14], 1.0f - 4.0f / 9.0f);
  EXPECT_EQ(s.targetMap[3], 0.0f);
}

TEST_F(SteeringFixture, ObstaclesAboveTopNearAndAcrossTheSeam) {
  fill_obstacles(1);
  s.obstacleTop = 5;
  // The obstacle lies 7 - 5 = 2 above the top, which is taken off its radius. Here 1.5 - 2 is
  // negative and nothing is mapped; below, 3 - 2 leaves 1.
  s.mapObstacle(100, make_vec4(10, 7, 0, 0), 1.5f);  // shrinks to -0.5
  for (float v : s.obstacleMap) EXPECT_EQ(v, 1.0f);
  s.mapObstacle(100, make_vec4(10, 7, 0, 0), 3);  // as a radius-1 obstacle at the same height
  Steering high = s;
  fill_obstacles(1);
  s.mapObstacle(100, make_vec4(10, 0, 0, 0), 1);
  // The first argument is the squared distance: 100 gives 1 - 1/1.1, about 0.091. Nearer obstacles
  // give smaller factors.
  float factor = 1.0f - 1.0f / (100 * 0.001f + 1.0f);
  int lowered = 0;
  for (int i = 0; i < 16; i++) {
    lowered += s.obstacleMap[i] != 1.0f;
    EXPECT_EQ(s.obstacleMap[i], high.obstacleMap[i]) << i;
  }
  EXPECT_EQ(s.obstacleMap[0], factor);
  EXPECT_EQ(s.obstacleMap[15], factor);  // the span from -1 crosses the seam
  EXPECT_EQ(lowered, 2);
  fill_obstacles(1);
  s.mapObstacle(0.0005f, make_vec4(0.02f, 0, 0, 0), 1);  // too near to map
  for (float v : s.obstacleMap) EXPECT_EQ(v, 1.0f);
  s.mapObstacle(1, make_vec4(1, 0, 0, 0), 0.1f);
  EXPECT_NEAR(s.obstacleMap[0], 0.001f, 1e-5f);
}

TEST_F(SteeringFixture, NonFiniteArgumentsChangeNothing) {
  float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  fill_obstacles(1);
  // Each call makes one argument NaN or infinite. Turned into a slot range, such a value would
  // have no usable bounds, so the maps must stay as they were.
  s.mapBlurred(3, 1, nan);
  s.mapBlurred(nan, 1, 3);
  s.mapBlurred(3, inf, 3);
  s.mapObstacle(100, make_vec4(10, 0, 0, 0), nan);
  s.mapObstacle(nan, make_vec4(10, 0, 0, 0), 1);
  s.mapObstacle(100, make_vec4(inf, 0, 0, 0), 1);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(s.targetMap[i], 0.0f);
    EXPECT_EQ(s.obstacleMap[i], 1.0f);
  }
}

// The wide path must give what visiting every integer gives.
TEST_F(SteeringFixture, WideBumpsEqualTheFullWalk) {
  struct Case {
    float c, weight, radius;
  } cases[] = {{3.3f, 1, 40}, {-7.6f, 0.5f, 100.5f}, {2.0f, -1, 70}, {1000.25f, 2, 5000}};
  for (const Case& k : cases) {
    SetUp();
    s.mapBlurred(k.c, k.weight, k.radius);
    float want[16] = {};
    // 0.49999988 is just under a half, so rounding yields the first and last integer inside the
    // bump. For centre 3.3 and radius 40 the span is -36.7 to 43.3, giving -36 to 43.
    int lo = int(lrintf(k.c - k.radius + 0.49999988f)), hi = int(lrintf(k.c + k.radius - 0.49999988f));
    for (int i = lo; i <= hi; i++) {
      float t = (float(i) - k.c) * (1.0f / k.radius);
      // Several integers land in one slot and the largest value wins. A negative weight never
      // beats the initial 0, so that case expects a map of zeros.
      want[i & 15] = fmaxf(want[i & 15], (1.0f - t * t) * k.weight);
    }
    for (int i = 0; i < 16; i++) EXPECT_EQ(s.targetMap[i], want[i]) << k.c << " " << k.radius << " slot " << i;
  }
  SetUp();
  s.mapBlurred(0, 1, 1e9f);  // two billion integers: bounded work, every slot near 1
  for (float v : s.targetMap) EXPECT_NEAR(v, 1.0f, 1e-6f);
}

TEST_F(SteeringFixture, SteeringDirection) {
  EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(s.getSteeringDir(), vzero())), 15);
  s.steeringMap[4] = 2;  // +z
  __m128 d = s.getSteeringDir();
  EXPECT_NEAR(getz(d), 1.0f, 1e-3f);
  EXPECT_NEAR(getx(d), 0.0f, 1e-6f);
  // Slots are 22.5 degrees apart, slot 0 on +x and slot 4 on +z; equal weights on both give the
  // diagonal at unit length.
  s.steeringMap[0] = 2;  // +x as well: the diagonal
  d = s.getSteeringDir();
  EXPECT_NEAR(getx(d), float(M_SQRT1_2), 1e-3f);
  EXPECT_NEAR(getz(d), float(M_SQRT1_2), 1e-3f);
}

TEST(SteeringObj, BallsOfAnotherObjectAcrossTheSeam) {
  GameObjWorldState state(nullptr);
  GameObj b;
  b.compTransform = new Transform;
  // x wraps with a period of 512, so 511 is the same as -1 and lies 2 units from the query point
  // at 1.
  b.compTransform->pos = make_vec4(511, 0, 0, 1);
  b.compTransform->scl = 2;
  b.compSingleBallCollider = new SingleBallCollider;
  b.compSingleBallCollider->setBall(make_vec4(0, 0, 0, 0), 0.5f);
  GameObj_Stored obj = state.add(&b);
  Steering s;
  for (float& v : s.obstacleMap) v = 1;
  s.obstacleRadius = 1;
  // The ball is 2 units away towards -x (slot 8), radius 0.5 * 2 + 1: slots 5 to 10.
  s.mapObstacleObj(obj, make_vec4(1, 0, 0, 1));
  float factor = 1.0f - 1.0f / (4 * 0.001f + 1.0f);
  for (int i = 0; i < 16; i++) EXPECT_EQ(s.obstacleMap[i], (i >= 5 && i <= 10) ? factor : 1.0f) << i;
  GameObj ignored;
  ignored.compTransform = new Transform(*b.compTransform);
  ignored.compSingleBallCollider = new SingleBallCollider(*b.compSingleBallCollider);
  ignored.compPhysBody = new PhysBody;
  ignored.compPhysBody->setIgnoreObstacle(true);
  GameObj_Stored other = state.add(&ignored);
  for (float& v : s.obstacleMap) v = 1;
  s.mapObstacleObj(other, make_vec4(1, 0, 0, 1));
  for (float v : s.obstacleMap) EXPECT_EQ(v, 1.0f);
}

// --- Lists, hit points, spells ------------------------------------------------

TEST(ComponentLists, RemovalsAndAdditions) {
  PhysBody body;
  GameObjId a(11), b(12), c(13), d(14);
  for (GameObjId id : {a, b, c, d, b}) body.addExcluded(id);
  ASSERT_EQ(body.excluded.num, 4);
  // The last entry fills the gap: a, b, c, d becomes a, d, c. Order is not kept here, unlike the
  // parts below.
  body.removeExcluded(b);
  ASSERT_EQ(body.excluded.num, 3);
  EXPECT_EQ(body.excluded[0], a);
  EXPECT_EQ(body.excluded[1], d);
  EXPECT_EQ(body.excluded[2], c);
  body.removeExcluded(b);
  EXPECT_EQ(body.excluded.num, 3);
  Sensor sensor;
  for (int k : {-1, 5, 6}) sensor.contacts.push(k);
  sensor.removeContact(-1);
  EXPECT_EQ(sensor.contacts.num, 3);
  sensor.removeContact(5);
  EXPECT_EQ(sensor.contacts[1], 6);
  Actor actor;
  for (GameObjId id : {a, b, a, c}) actor.addPart(id);
  // Parts may repeat, and one call removes the first match alone.
  actor.removePart(a);
  ASSERT_EQ(actor.parts.num, 3);
  EXPECT_EQ(actor.parts[0], b);  // order kept
  EXPECT_EQ(actor.parts[1], a);
  actor.moveToPosDir(make_vec4(1, 2, 3, 1), make_vec4(0, 0, 4, 0));
  EXPECT_EQ(getz(actor.targetDir), 1.0f);
  actor.moveToPosDir(make_vec4(1, 2, 3, 1), vzero());
  EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(actor.targetDir, vzero())), 15);
}

TEST(ComponentLists, PerceptionEvents) {
  Perception p;
  for (int t : {1, 2, 1}) {
    PercEvent e;
    e.type = t;
    e.obj = GameObjId(7);
    p.events.push(e);
  }
  // The last argument is the index to search from, and a negative one starts at 0. From 1 on, the
  // next event of type 1 is at index 2.
  EXPECT_EQ(p.findPercEvent(1, GameObjId(7), -5), 0);
  EXPECT_EQ(p.findPercEvent(1, GameObjId(7), 1), 2);
  EXPECT_EQ(p.findPercEvent(1, GameObjId(8), 0), -1);
  p.removePercEvent(3);
  p.removePercEvent(-1);
  EXPECT_EQ(p.percEventCount(), 3);
  p.removePercEvent(0);
  // Order is kept: moving the last event into the gap would put type 1 first.
  EXPECT_EQ(p.events[0].type, 2);
  p.clearPercEvents();
  EXPECT_EQ(p.percEventCount(), 0);
}

TEST(HitPoints, ChangeHealAndClamp) {
  struct Case {
    float cur, x;
    bool heal;
    // Damage may take current below 0: 3 - 5 gives -2. Gains stop at the maximum, so 8 + 5 gives
    // 10 and a healing of 2. At 0 or below nothing changes; heal also ignores negative amounts,
    // and an excess of 12 comes down to 10, recorded as -2.
    float wantCur, wantDamage, wantHealing;
  } cases[] = {
      {0, -5, false, 0, 0, 0},     {3, -5, false, -2, 5, 0},  {8, 5, false, 10, 0, 2},
      {-1, 5, false, -1, 0, 0},    {4, 0, false, 4, 0, 0},    {8, 5, true, 10, 0, 2},
      {12, 1, true, 10, 0, -2},    {0, 3, true, 0, 0, 0},     {5, -3, true, 5, 0, 0},
  };
  for (const Case& c : cases) {
    Health h;
    h.max = 10;
    h.cur = c.cur;
    if (c.heal)
      h.heal(c.x);
    else
      h.change(c.x);
    EXPECT_EQ(h.cur, c.wantCur) << c.cur << " " << c.x << " " << c.heal;
    EXPECT_EQ(h.lastDamage, c.wantDamage) << c.cur << " " << c.x;
    EXPECT_EQ(h.lastHealing, c.wantHealing) << c.cur << " " << c.x;
  }
  Health h;
  h.max = 10;
  h.cur = 7;
  EXPECT_EQ(h.clampHealing(-1), 0.0f);
  EXPECT_EQ(h.clampHealing(5), 3.0f);
  EXPECT_EQ(h.clampHealing(2), 2.0f);
  h.revive();
  EXPECT_EQ(h.cur, 10.0f);
}

struct Spells : ::testing::Test {
  GameObjWorldState state{nullptr};
  GameObjId add_spell(const char* id, int slot, float cost = 1) {
    GameObj b;
    b.compSpell = new Spell;
    b.compSpell->id = id;
    b.compSpell->slot = slot;
    b.compSpell->manaCost = cost;
    return state.add(&b).getId();
  }
};

TEST_F(Spells, LookupsByIndexSlotAndId) {
  CasterSpells c;
  GameObjId fire = add_spell("fire", 2), water = add_spell("water", 3), again = add_spell("fire", 3);
  GameObj noSpell;
  noSpell.compHealth = new Health;
  GameObjId plain = state.add(&noSpell).getId();
  // The list accepts an object without a spell and an id the state does not know. Lookups by slot
  // and id have to skip both, and the first match wins: water comes before again in slot 3.
  for (GameObjId id : {plain, GameObjId(12345), fire, water, again}) c.addSpell(id);
  EXPECT_EQ(c.numSpells(), 5);
  EXPECT_EQ(c.getSpellByIndex(2), fire);
  EXPECT_EQ(c.getSpellByIndex(5), GameObjId());
  EXPECT_EQ(c.getSpellByIndex(-1), GameObjId());
  EXPECT_EQ(c.getSpellBySlot(3, state), water);
  EXPECT_EQ(c.getSpellBySlot(0, state), GameObjId());
  EXPECT_EQ(c.getSpellById("fire", state), fire);
  EXPECT_EQ(c.getSpellById("Fire", state), GameObjId());
  EXPECT_EXIT(c.getSpellById(nullptr, state), ::testing::ExitedWithCode(100), "failed ASSERT\\(id\\)");
}

TEST_F(Spells, SameSpellFieldByFieldAndOwnership) {
  Spell a;
  a.title = "Bolt";
  a.iconName = "bolt";
  a.id = "bolt1";
  struct Case {
    // Each change edits a copy of a. Title, icon, id and mana cost decide; slot and cooldown do
    // not.
    void (*change)(Spell&);
    bool same;
  } cases[] = {
      {[](Spell&) {}, true},
      {[](Spell& s) { s.manaCost = 2; }, false},
      {[](Spell& s) { s.title = "bolt"; }, false},
      {[](Spell& s) { s.iconName = ""; }, false},
      {[](Spell& s) { s.id = "bolt2"; }, false},
      {[](Spell& s) { s.slot = 9; s.cooldown = 4; }, true},
  };
  for (const Case& c : cases) {
    Spell b(a);
    c.change(b);
    EXPECT_EQ(a.isTheSame(b), c.same);
    EXPECT_EQ(b.isTheSame(a), c.same);
  }
  Spell empty, missing;
  empty.title = "";
  EXPECT_TRUE(empty.isTheSame(missing));

  CasterSpells caster;
  caster.addSpell(add_spell("bolt1", 0));
  GameObj candidate;
  candidate.compSpell = new Spell;
  candidate.compSpell->id = "bolt1";
  candidate.newId();
  EXPECT_TRUE(caster.hasSpell(&candidate, state));  // not owned by id, the same spell
  candidate.compSpell->id = "bolt9";
  EXPECT_FALSE(caster.hasSpell(&candidate, state));
  caster.addSpell(candidate.id);
  EXPECT_TRUE(caster.hasSpell(&candidate, state));
  GameObj bare;
  EXPECT_EXIT(caster.hasSpell(&bare, state), ::testing::ExitedWithCode(100), "failed ASSERT\\(sp\\)");
}

// --- Draws at construction ----------------------------------------------------

float uniform_bits(uint64_t& seed) {
  // Random low 23 bits under the exponent of 1.0 give a float in [1, 2); subtracting 1 maps it to
  // [0, 1).
  return std::bit_cast<float>((RndGen::next32(seed) & 0x7fffffu) | 0x3f800000u) - 1.0f;
}
float signed_bits(uint64_t& seed) {
  // The exponent of 2.0 gives [2, 4), so subtracting 3 yields [-1, 1).
  return std::bit_cast<float>((RndGen::next32(seed) & 0x7fffffu) | 0x40000000u) - 3.0f;
}

TEST(ConstructionDraws, EachTakesOneStepOfTheSharedGenerator) {
  for (uint64_t start : {1ull, 12345ull, 0x9e3779b97f4a7c15ull}) {
    game_rnd_seed = start;
    uint64_t ref = start;
    // ref and the shared seed advance together, one step per line, so a constructor that drew
    // twice would upset the comparisons after it. Comparing bits demands exact equality.
    EXPECT_EQ(std::bit_cast<uint32_t>(Building().seed), std::bit_cast<uint32_t>(uniform_bits(ref)));
    EXPECT_EQ(std::bit_cast<uint32_t>(LightPillarEffect().seed), std::bit_cast<uint32_t>(uniform_bits(ref)));
    EXPECT_EQ(std::bit_cast<uint32_t>(WaterSourceEffect().angle), std::bit_cast<uint32_t>(uniform_bits(ref)));
    EXPECT_EQ(std::bit_cast<uint32_t>(Steering().noiseOffset), std::bit_cast<uint32_t>(signed_bits(ref) * 100.0f));
    EXPECT_EQ(game_rnd_seed.load(), ref);
  }
}

}  // namespace
