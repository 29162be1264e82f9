/*
 * Checks visit_entities: which entities reach the callback, in what order, and what happens when
 * the callback adds more of them. The entities are built by a small helper that tags each with an
 * x position, so a plain list of x values records a whole visit. Expected lists are put together
 * from class numbers looked up at run time, so the tests do not depend on how the classes happen
 * to be numbered.
 */
#include "ecs/qy_ecsVisit.h"

#include <gtest/gtest.h>

#include <vector>

#include "gen/gameobjWorldState.h"

namespace {

// Returns the id rather than the handle, because a handle's row pointer can go stale when rows
// move. The builder lives on the stack, so what add stores must not depend on it afterwards.
GameObjId add_with(GameObjWorldState& s, float x, bool moving, bool sensor) {
  GameObj b;
  b.compTransform = new Transform;
  b.compTransform->pos = make_vec4(x, 0, 0, 1);
  if (moving) b.compMoving = new Moving;
  if (sensor) b.compSensor = new Sensor;
  return s.add(&b).getId();
}

TEST(VisitEntities, ClassOrderThenRowOrderWithRequiredAndExcluded) {
  GameObjWorldState s(nullptr);
  add_with(s, 1, true, false);
  add_with(s, 2, false, false);
  add_with(s, 3, true, true);
  add_with(s, 4, true, false);
  add_with(s, 5, true, true);
  struct Case {
    uint64_t excluded;
    bool needMoving;
    std::vector<float> xs;
  } cases[] = {
      {0, false, {}},
      {0, true, {}},
      {component_mask<Sensor>(), true, {1, 4}},
  };
  // Class order is the class table's: find it for the expectations.
  GameObj probeTm, probeTms, probeT;
  probeTm.compTransform = new Transform;
  probeTm.compMoving = new Moving;
  probeTms.compTransform = new Transform;
  probeTms.compMoving = new Moving;
  probeTms.compSensor = new Sensor;
  probeT.compTransform = new Transform;
  uint32_t cTm = GameObjWorldState::getClass(&probeTm), cTms = GameObjWorldState::getClass(&probeTms),
           cT = GameObjWorldState::getClass(&probeT);
  // Within a class the rows follow the order of adding, so x = 1 and 4 come before each other in
  // that order even though 2 and 3 were added between them. If the sorted classes were cT, cTm,
  // cTms, case 0 would expect 2, 1, 4, 3, 5.
  std::vector<std::pair<uint32_t, std::vector<float>>> byClass = {{cTm, {1, 4}}, {cTms, {3, 5}}, {cT, {2}}};
  std::sort(byClass.begin(), byClass.end());
  for (auto& [c, xs] : byClass) {
    cases[0].xs.insert(cases[0].xs.end(), xs.begin(), xs.end());
    // The class with only a Transform lacks the required Moving, so case 1 leaves out x = 2. Case
    // 2 needs no lookup, since a single class has Moving and no Sensor.
    if (c != cT) cases[1].xs.insert(cases[1].xs.end(), xs.begin(), xs.end());
  }
  for (const Case& k : cases) {
    std::vector<float> seen;
    if (k.needMoving)
      visit_entities<Transform, Moving>(
          s, [&](GameObjId id, Transform& t, Moving& m) {
            // Compares addresses, not values: the callback must get the components stored in the
            // state, so that writes through the references reach the entity.
            EXPECT_EQ(&t, s.getGameObj(id).getTransform());
            EXPECT_EQ(&m, s.getGameObj(id).getMoving());
            seen.push_back(getx(t.pos));
          },
          k.excluded);
    else
      visit_entities<Transform>(s, [&](GameObjId, Transform& t) { seen.push_back(getx(t.pos)); }, k.excluded);
    EXPECT_EQ(seen, k.xs);
  }
}

TEST(VisitEntities, AddingWhileVisitingReadsTheMovedTable) {
  GameObjWorldState s(nullptr);
  for (int i = 0; i < 8; i++) add_with(s, float(i), false, true);
  int visited = 0;
  visit_entities<Sensor>(s, [&](GameObjId, Sensor&) {
    // Only the first call adds; adding on each call would give the visit new rows without end.
    if (++visited == 1)
      for (int i = 0; i < 20; i++) add_with(s, 100, false, true);  // grows rows and the pool
  });
  // 8 entities at the start plus the 20 added, so the row count and the row table must be read
  // again after each callback, not kept from the start.
  EXPECT_EQ(visited, 28);
}

}  // namespace
