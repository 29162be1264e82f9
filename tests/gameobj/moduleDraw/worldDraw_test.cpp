// The module's world draw on the CPU side: where objects are drawn between the
// two render states and what each pass queues for the instanced renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "appSettings.h"
#include "draw/worldDraw.h"
#include "gen/gameobjWorldState.h"
#include "instLodParams.h"
#include "instManaged.h"
#include "instRecords.h"
#include "moduleState.h"
#include "pcloudRender.h"
#include "sceneView.h"
#include "standIn.h"

namespace {

using stand_in::interpolated_tm;
using stand_in::queue_gameobj_instances;

// w is 1 because this is a point; expect_vec ignores w, so the interpolation test checks it
// separately.
Transform at(float x, float y, float z, __m128 rot = quat_identity(), float scale = 1) {
  Transform t;
  t.pos = make_vec4(x, y, z, 1);
  t.rot = rot;
  t.scl = scale;
  return t;
}

// The tolerance of 1e-4 absorbs rounding from blending and rotation. w is left out, so callers
// that care about it compare it themselves.
void expect_vec(__m128 v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(getx(v), x, 1e-4) << what;
  EXPECT_NEAR(gety(v), y, 1e-4) << what;
  EXPECT_NEAR(getz(v), z, 1e-4) << what;
}

// The world repeats every 512 units in x and z. From x 511 to 1 the short way is +2, so halfway is
// 512; an eye at 500 gets 512, while an eye at 4 gets the copy at 0. In z, 2 to 508 is a step of
// -6, and a quarter of it lands on 0.5.
TEST(ModuleWorldDraw, PositionsRunTheShortWayRoundAndLandOnTheCopyNearestTheEye) {
  struct Case {
    const char* what;
    bool hasOlder;
    float ox, oz, nx, nz, k, eyeX, eyeZ, x, z;
  } cases[] = {
      {"new object: where it is", false, 0, 0, 10, 20, 0.3f, 0, 0, 10, 20},
      {"halfway", true, 10, 20, 20, 40, 0.5f, 0, 0, 15, 30},
      {"k 0 is the older state", true, 10, 20, 20, 40, 0, 0, 0, 10, 20},
      {"k 1 is the newer state", true, 10, 20, 20, 40, 1, 0, 0, 20, 40},
      {"across the seam in x, eye east", true, 511, 5, 1, 5, 0.5f, 500, 0, 512, 5},
      {"across the seam in x, eye west", true, 511, 5, 1, 5, 0.5f, 4, 0, 0, 5},
      {"across the seam in z", true, 7, 2, 7, 508, 0.25f, 0, 0, 7, 0.5f},
      {"a copy behind the eye's seam", true, 3, 3, 3, 3, 1, 400, 400, 515, 515},
  };
  for (const Case& c : cases) {
    Transform older = at(c.ox, 1, c.oz), newer = at(c.nx, 3, c.nz);
    // A null older state stands for an object that exists in the newer state alone; k is then
    // ignored and the newer transform is taken whole.
    Matrix44 tm = interpolated_tm(c.hasOlder ? &older : nullptr, newer, c.k, make_vec4(c.eyeX, 0, c.eyeZ, 1));
    // Height does not wrap, so y is a plain blend from 1 to 3: k 0.25 gives 1.5.
    float y = c.hasOlder ? 1 + 2 * c.k : 3;
    expect_vec(tm.r[3], c.x, y, c.z, c.what);
    EXPECT_EQ(getw(tm.r[3]), 1.0f) << c.what;
  }
}

// A quaternion and its negation are the same rotation, so the blend has to bring both ends to one
// sign first. Averaging quarter with -quarter as they stand would give zero, which is no rotation
// at all.
TEST(ModuleWorldDraw, RotationsTurnTheShortWayAndScalesBlend) {
  __m128 quarter = quat_rot_y(1.5707963f);
  struct Case {
    const char* what;
    __m128 from, to;
    float k;
    __m128 expectedRot;
  } cases[] = {
      {"a quarter turn halfway is an eighth", quat_identity(), quarter, 0.5f, quat_rot_y(0.7853982f)},
      {"q and -q are one rotation: no flip through zero", quarter, vzero() - quarter, 0.5f, quarter},
      {"the other way round the sign", vzero() - quat_identity(), quarter, 0.5f, quat_rot_y(0.7853982f)},
  };
  for (const Case& c : cases) {
    Transform older = at(0, 0, 0, c.from, 1), newer = at(0, 0, 0, c.to, 3);
    Matrix44 tm = interpolated_tm(&older, newer, c.k, vzero());
    // Scale runs from 1 to 3 and k is 0.5 in all three cases, hence the 2. The rows compared below
    // carry rotation and scale together, so an error in either one shows up.
    Matrix44 expected(c.expectedRot, vzero(), 2);
    for (int i = 0; i < 3; i++) expect_vec(tm.r[i], getx(expected.r[i]), gety(expected.r[i]), getz(expected.r[i]), c.what);
  }
}

// A model with one level of two chunks, chosen at any distance.
struct FakeModel {
  // The model is a member, not a heap object, so its count must never reach zero through a
  // component's release. Each component that points at it therefore needs an addRef first.
  PCloudModel model{"fake", nullptr};
  FakeModel() {
    model.baseSize = 0.001f;
    model.lods.push(new PCloudLod);
    for (int i = 0; i < 2; i++) model.lods[0]->instancers.push(new PCloudInstancer);
  }
  // Reads back what was queued for one chunk, block by block. The bytes carry no type, so Record
  // must match what was drawn: the default for rigid models, PCloudSplineInstance for spline
  // links. The loop bound stops before a partial record at the end of a block.
  template <class Record = PCloudRigidInstance>
  std::vector<Record> records(int chunk) const {
    std::vector<Record> out;
    for (const ChainBlock* b = model.lods[0]->instancers[chunk]->instances.first; b; b = b->next)
      for (uint32_t at = 0; at + sizeof(Record) <= b->used; at += sizeof(Record))
        out.push_back(*reinterpret_cast<const Record*>(b->data + at));
    return out;
  }
  // Queued instances pile up until cleared, so a test that draws several cases with one FakeModel
  // must call this between them or the counts add up.
  void clear() {
    for (PCloudInstancer* i : model.lods[0]->instancers) i->instances.clear();
  }
};

// shaded_triangles is a global queue shared by the tests in this program. A test that fills it has
// to clear it before it ends, or the next count starts too high.
int queued_shaded_triangles() {
  uint32_t bytes = 0;
  for (const ChainBlock* b = shaded_triangles.first; b; b = b->next) bytes += b->used;
  return int(bytes / (3 * sizeof(ShadedVertex)));
}

// The ball's centre is raised by its radius above the object's origin, so it rests on y 0. The
// caller owns the returned object until it goes to StatePair::add, which deletes it.
GameObj* ball_at(float x, float z, float radius) {
  GameObj* o = new GameObj;
  o->compTransform = new Transform(at(x, 0, z));
  o->compSingleBallCollider = new SingleBallCollider;
  o->compSingleBallCollider->setBall(make_vec4(0, radius, 0, 0), radius);
  return o;
}

// The two world states a frame is drawn between. Fill older with add, call step to copy it into
// newer, then edit newer through moved. An object added after step is missing from newer, and
// moved before step dereferences a null pointer.
struct StatePair {
  std::unique_ptr<GameObjWorldState> older{new GameObjWorldState(nullptr)};
  std::unique_ptr<GameObjWorldState> newer;
  // The state keeps its own copy, so the original is deleted here and must not be touched
  // afterwards. The returned id finds the copy in older and, after step, in newer.
  GameObjId add(GameObj* o) {
    GameObjId id = older->add(o).getId();
    delete o;
    return id;
  }
  void step() { newer.reset(new GameObjWorldState(*older)); }
  Transform& moved(GameObjId id) { return *newer->getGameObj(id).getTransform(); }
};

// Covers the choices made per object: a model is queued once in both chunks, a ball without a
// model becomes a sphere, and the local player's ball and an object with neither component queue
// nothing.
TEST(ModuleWorldDraw, ModelsGoToEveryChunkOfTheirLevelAndBallsBecomeSpheresButNotThePlayers) {
  FakeModel fake;
  StatePair s;
  GameObj* rock = new GameObj;
  rock->compTransform = new Transform(at(100, 2, 100));
  rock->compRigidModel = new RigidModel;
  rock->compRigidModel->model = &fake.model;
  fake.model.addRef();  // the component's reference
  rock->compRigidModel->color = D3dColor(0xFF102030);
  rock->compSingleBallCollider = new SingleBallCollider;  // a model wins over the sphere
  GameObjId rockId = s.add(rock);
  s.add(ball_at(50, 50, 1));
  local_player = s.add(ball_at(60, 60, 0.5f));
  GameObj* bare = new GameObj;
  bare->compTransform = new Transform(at(70, 0, 70));
  s.add(bare);
  s.step();
  // Moves the rock from x 100 to 104 in the newer state, so at k 0.25 it is expected at 101. The
  // late object has no older state and is expected exactly at 30.
  s.moved(rockId).pos = make_vec4(104, 2, 100, 1);
  GameObj* late = new GameObj;  // only in the newer state
  late->compTransform = new Transform(at(30, 0, 30));
  late->compRigidModel = new RigidModel;
  late->compRigidModel->model = &fake.model;
  fake.model.addRef();
  s.newer->add(late);
  delete late;

  cur_view_itm = Matrix44();
  queue_gameobj_instances(s.older.get(), *s.newer, 0.25f, make_vec4(90, 0, 90, 1));
  for (int chunk = 0; chunk < 2; chunk++) {
    std::vector<PCloudRigidInstance> r = fake.records(chunk);
    ASSERT_EQ(r.size(), 2u) << chunk;
    std::vector<float> xs = {r[0].pos[0], r[1].pos[0]};
    // Sorted so that the check does not depend on the order in which objects are visited.
    std::sort(xs.begin(), xs.end());
    EXPECT_FLOAT_EQ(xs[0], 30) << chunk;
    EXPECT_FLOAT_EQ(xs[1], 101) << chunk;
    const PCloudRigidInstance& moving = r[0].pos[0] == 101 ? r[0] : r[1];
    EXPECT_EQ(moving.tint, 0xFF102030u);
    EXPECT_FLOAT_EQ(moving.row[0][0], 1);
    EXPECT_FLOAT_EQ(moving.row[1][1], 1);
  }
  EXPECT_EQ(queued_shaded_triangles(), 128);  // one sphere: the other ball is the player
  shaded_triangles.clear();
  fake.clear();
  // Both states hold copies of the components, and with them references to the model. They have to
  // go before the count is checked, and before fake, which was declared first, is destroyed.
  s.newer.reset();
  s.older.reset();
  // local_player is global. Left set, it could match the id of a ball in a later test's fresh
  // state and keep that ball from being drawn.
  local_player = GameObjId();
  EXPECT_EQ(fake.model.refCount, 1);
}

// Land is drawn out to its reach around the eye, the far land's at low
// quality and the horizon's at high; nothing is drawn standing past it.
TEST(ModuleWorldDraw, ObjectsPastTheLandsReachAreNotDrawn) {
  FakeModel fake;
  struct Case {
    const char* what;
    int quality;
    float x, z;  // the eye is at (100, 60, 100)
    bool drawn;
  } cases[] = {
      {"low: within the far land", 0, 100 + 120, 100, true},
      {"low: past the far land", 0, 100 + 92, 100 + 92, false},
      {"low: past it the other way round the world", 0, 100 - 131 + 512, 100, false},
      {"low: near across the seam", 0, 100 - 120 + 512, 100 + 512, true},
      {"high: on the horizon", 1, 100 + 92, 100 + 92, true},
      {"high: at the world's far corner", 1, 100 + 256, 100 + 256, true},
  };
  // The quality setting is global and is put back after the loop. The checks inside are EXPECTs,
  // which carry on after a failure; an ASSERT would return early and leave the setting changed.
  int savedQuality = gfx_quality;
  for (const Case& c : cases) {
    gfx_quality = c.quality;
    StatePair s;
    GameObj* o = new GameObj;
    o->compTransform = new Transform(at(c.x, 2, c.z));
    o->compRigidModel = new RigidModel;
    o->compRigidModel->model = &fake.model;
    fake.model.addRef();
    s.add(o);
    // The same place is tried with a ball, so that models and spheres are held to the same reach.
    GameObj* ball = ball_at(c.x, c.z, 1);
    s.add(ball);
    s.step();
    queue_gameobj_instances(s.older.get(), *s.newer, 1, make_vec4(100, 60, 100, 1));
    EXPECT_EQ(fake.records(0).size(), c.drawn ? 1u : 0u) << c.what;
    EXPECT_EQ(queued_shaded_triangles(), c.drawn ? 128 : 0) << c.what;
    fake.clear();
    shaded_triangles.clear();
  }
  gfx_quality = savedQuality;
}

// The next object is named by id, so it must be added to the state before its link is built. Both
// colours sit on the link: the tint at the far end comes from here, not from the next object.
GameObj* link_at(float x, float z, PCloudModel* model, GameObjId next, __m128 rot = quat_identity(), float scale = 1) {
  GameObj* o = new GameObj;
  o->compTransform = new Transform(at(x, 4, z, rot, scale));
  o->compSplineModel = new SplineModel;
  o->compSplineModel->model = model;
  model->addRef();
  o->compSplineModel->nextObj = next;
  o->compSplineModel->color0 = D3dColor(0xFF112233);
  o->compSplineModel->color1 = D3dColor(0xFF445566);
  return o;
}

// A link's record holds both ends of a curve: position, tangent, scale, up and tint. The start is
// taken from the link's own transform and the end from the next object's, both interpolated at k
// 0.5.
TEST(ModuleWorldDraw, SplineModelsRunFromTheirObjectToTheNextOneOfTheChain) {
  FakeModel fake;
  __m128 quarter = quat_rot_y(-1.5707963f);  // z axis to +x, y stays up
  struct Case {
    const char* what;
    float ax, az, bx, bz;  // the link's object and the next one
    float bMovedX;         // the next object's x in the newer state
    bool nextGone;
    int records;
    float p0x, p1x, chord;
  } cases[] = {
      {"a link ten units long", 100, 100, 110, 100, 110, false, 1, 100, 110, 10},
      {"the next object halfway through its move", 100, 100, 110, 100, 120, false, 1, 100, 115, 15},
      // The eye at x 200 sees the link's copy at -4; the end follows the link.
      {"across the seam: the next object's copy beside the link", 508, 100, 2, 100, 2, false, 1, -4, 2, 6},
      {"the next object gone: nothing", 100, 100, 110, 100, 110, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StatePair s;
    GameObj* b = new GameObj;
    b->compTransform = new Transform(at(c.bx, 6, c.bz, quarter, 3));
    GameObjId bId = s.add(b);
    s.add(link_at(c.ax, c.az, &fake.model, bId, quat_identity(), 2));
    s.step();
    s.moved(bId).pos = make_vec4(c.bMovedX, 6, c.bz, 1);
    // Removed from the newer state alone. The older state still has the object, which shows that
    // being there is not enough for the link to be drawn.
    if (c.nextGone) s.newer->remove(bId);
    queue_gameobj_instances(s.older.get(), *s.newer, 0.5f, make_vec4(200, 0, 100, 1));
    for (int chunk = 0; chunk < 2; chunk++) {
      std::vector<PCloudSplineInstance> r = fake.records<PCloudSplineInstance>(chunk);
      ASSERT_EQ(int(r.size()), c.records) << c.what;
      // Nothing was queued, so r[0] below would read past the end of an empty vector.
      if (!c.records) continue;
      const PCloudSplineInstance& rec = r[0];
      EXPECT_FLOAT_EQ(rec.p0[0], c.p0x) << c.what;
      EXPECT_FLOAT_EQ(rec.p0[1], 4) << c.what;
      EXPECT_NEAR(rec.p1[0], c.p1x, 1e-4) << c.what;
      EXPECT_FLOAT_EQ(rec.p1[1], 6) << c.what;
      EXPECT_NEAR(rec.p1[2], c.bz, 1e-4) << c.what;
      // The ends lie at heights 4 and 6, so the straight distance adds 2 squared to the horizontal
      // part: 10 units along x gives the root of 104, about 10.2. Tangents have this length
      // whatever the objects' scales, which travel in the fourth component.
      float chord = std::sqrt(c.chord * c.chord + 4);
      EXPECT_NEAR(rec.t0[2], chord, 1e-3) << c.what;  // the link's z axis
      EXPECT_NEAR(rec.t0[0], 0, 1e-3) << c.what;
      EXPECT_NEAR(rec.t1[0], chord, 1e-3) << c.what;  // the next object's z axis, turned to +x
      EXPECT_NEAR(rec.t1[2], 0, 1e-3) << c.what;
      EXPECT_FLOAT_EQ(rec.t0[3], 2) << c.what;
      EXPECT_NEAR(rec.t1[3], 3, 1e-5) << c.what;
      EXPECT_EQ(rec.up0, 0xFF80FF80u) << c.what;  // (0, 1, 0) as a normal
      EXPECT_EQ(rec.up1, 0xFF80FF80u) << c.what;
      EXPECT_EQ(rec.tint0, 0xFF112233u) << c.what;
      EXPECT_EQ(rec.tint1, 0xFF445566u) << c.what;
    }
    fake.clear();
  }
}

// Checks the sphere's vertices directly: each lies at radius 2 from the centre, and each
// triangle's winding gives a normal facing away from it.
TEST(ModuleWorldDraw, SphereFacesPointOutwardAndLieOnTheBall) {
  stand_in::draw_solid_sphere(make_vec4(5, 6, 7, 1), 2, D3dColor(0xFFFFFFFF));
  int triangles = 0;
  for (const ChainBlock* b = shaded_triangles.first; b; b = b->next) {
    const auto* v = reinterpret_cast<const ShadedVertex*>(b->data);
    // Steps by whole triangles within a block, which relies on no triangle being split across two
    // blocks.
    for (uint32_t i = 0; i < b->used / sizeof(ShadedVertex); i += 3, triangles++) {
      __m128 p[3];
      for (int j = 0; j < 3; j++) {
        // Moved back so that the ball's centre is the origin. A vertex position is then also its
        // outward direction, and the sum of a triangle's three points can stand for the outward
        // direction of its face.
        p[j] = make_vec4(v[i + j].pos[0] - 5, v[i + j].pos[1] - 6, v[i + j].pos[2] - 7, 0);
        EXPECT_NEAR(getx(length3(p[j])), 2, 1e-4);
      }
      // Stored a, c, b: the queue's normal cross(c - a, b - a) is cross(p1 - p0, p2 - p0) here.
      __m128 n = cross(p[1] - p[0], p[2] - p[0]);
      EXPECT_GT(getx(dot3(n, p[0] + p[1] + p[2])), 0) << triangles;
    }
  }
  EXPECT_EQ(triangles, 128);
  shaded_triangles.clear();
}

// The rectangle is left, top, right, bottom. A position is wrapped into 0 to 512 before scaling: x
// -10 becomes 502, then 251 pixels, then 351 from the left edge at 100. z 1034 is two worlds too
// far and wraps to 10. Height plays no part.
TEST(ModuleWorldMap, WorldPositionsWrapOntoTheMapSquare) {
  __m128 rect = make_vec4(100, 20, 356, 276);  // 256 pixels: two world units a pixel
  struct Case {
    const char* what;
    float x, z, px, py;
  } cases[] = {
      {"the world's corner is the map's top left", 0, 0, 100, 20},
      {"x runs right, z down", 256, 128, 228, 84},
      {"just short of the far edge", 510, 511, 355, 275.5f},
      {"a copy west of the world wraps east", -10, 20, 351, 30},
      {"a copy past the far edge wraps back", 522, 1034, 105, 25},
  };
  for (const Case& c : cases) {
    __m128 p = stand_in::map_point(rect, make_vec4(c.x, 99, c.z, 1));
    EXPECT_NEAR(getx(p), c.px, 1e-3) << c.what;
    EXPECT_NEAR(gety(p), c.py, 1e-3) << c.what;
  }
  __m128 corner = stand_in::dev_map_rect(1280, 720);  // 216 pixels square, 14 from the top right
  // Right is 1050 + 216 = 1266, which leaves 14 of the 1280 pixels; bottom is 14 + 216 = 230.
  expect_vec(corner, 1050, 14, 1266, "developer map");
  EXPECT_EQ(getw(corner), 230);
  __m128 middle = stand_in::play_map_rect(640, 360);  // 288 pixels square in the middle
  // Centring gives (640 - 288) / 2 = 176 on the left and (360 - 288) / 2 = 36 at the top.
  expect_vec(middle, 176, 36, 464, "play map");
  EXPECT_EQ(getw(middle), 324);
}

GameObj* icon_at(float x, float z, int iconId, float size) {
  GameObj* o = new GameObj;
  o->compTransform = new Transform(at(x, 0, z));
  o->compMapIcon = new MapIcon;
  o->compMapIcon->iconId = iconId;
  o->compMapIcon->size = size;
  o->compMapIcon->color = D3dColor(0xFF00FF00);
  o->compMapIcon->shadow = D3dColor(0x80000000);
  o->compMapIcon->dirCos = 0, o->compMapIcon->dirSin = 1;
  return o;
}

// Three objects carry an icon component but one is drawn: an icon id of -1 and a missing transform
// each leave an object out.
TEST(ModuleWorldMap, IconsOfObjectsWithAFoundIconAtTheirDrawnPlaces) {
  StatePair s;
  GameObjId moving = s.add(icon_at(100, 200, 3, 0.5f));
  s.add(icon_at(300, 300, -1, 0.25f));  // its icon is not in the set
  GameObj* noPlace = new GameObj;
  noPlace->compMapIcon = new MapIcon;
  noPlace->compMapIcon->iconId = 2;
  s.add(noPlace);
  s.step();
  s.moved(moving).pos = make_vec4(140, 0, 200, 1);
  DynArray<stand_in::MapIconDraw> icons;
  // The map is 512 pixels wide, so a pixel is one world unit. The moving icon is a quarter of the
  // way from 100 to 140, hence x 110.
  stand_in::collect_map_icons(s.older.get(), *s.newer, 0.25f, make_vec4(0, 0, 512, 512), icons);
  ASSERT_EQ(icons.size(), 1);
  const stand_in::MapIconDraw& d = icons[0];
  EXPECT_FLOAT_EQ(d.x, 110);
  EXPECT_FLOAT_EQ(d.y, 200);
  EXPECT_FLOAT_EQ(d.height, 64);
  EXPECT_EQ(d.icon, 3);
  EXPECT_EQ(d.dirCos, 0);
  EXPECT_EQ(d.dirSin, 1);
  EXPECT_EQ(d.colour.u, 0xFF00FF00u);
  EXPECT_EQ(d.shadow.u, 0x80000000u);
}

GameObj* arrow_at(float x, float z, GameObjId target, float offset) {
  GameObj* o = new GameObj;
  o->compTransform = new Transform(at(x, 0, z));
  o->compMapArrow = new MapArrow;
  o->compMapArrow->target = target;
  o->compMapArrow->offset = offset;
  o->compMapArrow->color = D3dColor(0xFFFF8000);
  return o;
}

// The direction takes the short way round on each axis, and the offset pushes the arrow out along
// it. From z 100 to 400 is 300 down but 212 up, so the arrow points up; from 500 to 20 is 32 to
// the right, and an offset of 4 puts it at 504.
TEST(ModuleWorldMap, ArrowsPointAtTheirTargetsNearestCopyFromTheirOffset) {
  struct Case {
    const char* what;
    float x, z, offset, tx, tz;  // the arrow's object, its offset and its target, at k
    bool drawn;
    float px, py, dx, dy;  // on a map of one pixel a world unit
  } cases[] = {
      {"east, from the object itself", 100, 100, 0, 200, 100, true, 100, 100, 1, 0},
      {"south, ten units out", 100, 100, 10, 100, 300, true, 100, 110, 0, 1},
      {"north, the short way past the top edge", 100, 100, 0, 100, 400, true, 100, 100, 0, -1},
      {"across the seam the short way", 500, 300, 4, 20, 300, true, 504 - 512, 300, 1, 0},
      {"diagonally back over the corner", 10, 10, 0, 500, 500, true, 10, 10, -0.70710678f, -0.70710678f},
      {"a target on its object points nowhere", 50, 50, 0, 50, 50, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StatePair s;
    GameObjId target = s.add(ball_at(c.tx, c.tz, 1));
    // Starts 8 units west and ends 8 units east of the case's x, so it is at x only if the arrow's
    // own place is interpolated at k 0.5.
    GameObjId arrow = s.add(arrow_at(c.x - 8, c.z, target, c.offset));
    s.step();
    s.moved(arrow).pos = make_vec4(c.x + 8, 0, c.z, 1);  // at (x, z) halfway through the step
    DynArray<stand_in::MapArrowDraw> arrows;
    stand_in::collect_map_arrows(s.older.get(), *s.newer, 0.5f, make_vec4(0, 0, 512, 512), arrows);
    ASSERT_EQ(arrows.size(), c.drawn ? 1 : 0) << c.what;
    if (!c.drawn) continue;
    const stand_in::MapArrowDraw& a = arrows[0];
    // The seam case writes its expected x as 504 - 512 = -8; adding 512 brings it back onto the
    // map, where the arrow is drawn.
    EXPECT_NEAR(a.x, c.px < 0 ? c.px + 512 : c.px, 1e-3) << c.what;
    EXPECT_NEAR(a.y, c.py, 1e-3) << c.what;
    EXPECT_NEAR(a.dirX, c.dx, 1e-5) << c.what;
    EXPECT_NEAR(a.dirY, c.dy, 1e-5) << c.what;
    EXPECT_EQ(a.colour.u, 0xFFFF8000u) << c.what;
  }
}

// Each of the three arrows lacks exactly one thing: a target with a transform, a target still
// alive, or a transform of its own. The last one aims at a valid target, so its own missing place
// is what rules it out.
TEST(ModuleWorldMap, ArrowsNeedTheirObjectsPlaceAndALiveTargetWithOne) {
  StatePair s;
  GameObjId placeless = s.add(new GameObj);
  GameObjId gone = s.add(ball_at(30, 30, 1));
  GameObjId kept = s.add(ball_at(60, 60, 1));
  s.add(arrow_at(10, 10, placeless, 0));
  s.add(arrow_at(10, 10, gone, 0));
  GameObj* noPlace = new GameObj;
  noPlace->compMapArrow = new MapArrow;
  noPlace->compMapArrow->target = kept;
  s.add(noPlace);
  s.step();
  // Removed after step, so the older state still holds this target; the arrow must be dropped all
  // the same.
  s.newer->remove(gone);
  DynArray<stand_in::MapArrowDraw> arrows;
  stand_in::collect_map_arrows(s.older.get(), *s.newer, 1, make_vec4(0, 0, 512, 512), arrows);
  EXPECT_EQ(arrows.size(), 0);
}

}  // namespace
