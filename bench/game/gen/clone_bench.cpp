// The step's state clone against a plain copy of the same bytes, for states of
// 10,000 and 100,000 entities in a mix of bodies (with exclusion and contact
// lists), rigid colliders, actors and named objects; no script values. The
// plain copy moves the pools' storage, the row tables and the 3 MB surface
// layer with memcpy into warm memory. Each clone is destroyed again, as a step
// destroys the oldest state, so the figure holds both. Goal: the clone within 2x
// of the plain copy.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_time.h"

namespace {

std::vector<std::unique_ptr<EarthseaData>> blocks;

EarthseaData* bench_alloc_earthsea() {
  if (earthsea_pool.num) {
    EarthseaData* b = earthsea_pool.back();
    earthsea_pool.erase(earthsea_pool.num - 1, 1);
    return b;
  }
  blocks.push_back(std::make_unique<EarthseaData>());
  return blocks.back().get();
}

void add_mixed(GameObjWorldState& s, int i, BallCollider* shared) {
  GameObj b;
  b.compTransform = new Transform;
  b.compTransform->pos = make_vec4(float(i % 512), 1, float(i / 512 % 512), 1);
  switch (i % 4) {
    case 0:  // a body
      b.compMoving = new Moving;
      b.compPhysBody = new PhysBody;
      b.compPhysBody->addExcluded(GameObjId(uint32_t(i + 2)));
      for (int k = 0; k < 3; k++) b.compPhysBody->contacts.push(k);
      b.compSingleBallCollider = new SingleBallCollider;
      break;
    case 1:  // a rigid object
      b.compRigidCollider = new RigidCollider;
      b.compRigidCollider->collider = shared;
      shared->refCount++;
      b.compRigidModel = new RigidModel;
      b.compRigidModel->modelName = "rock";
      break;
    case 2:  // a creature
      b.compMoving = new Moving;
      b.compActor = new Actor;
      b.compActor->addPart(GameObjId(uint32_t(i + 3)));
      b.compHealth = new Health;
      b.compSteering = new Steering;
      b.compPerception = new Perception;
      break;
    default:  // a named object
      b.compDebugStuff = new DebugStuff;
      b.compDebugStuff->setName("named object");
      b.compHealth = new Health;
  }
  s.add(&b);
}

size_t pool_bytes(const GameObjWorldState& s) {
  size_t n = 0;
#define QY_POOL_BYTES_C(N, ...) n += size_t(s.pool##N.capacity) * sizeof(N);
  QY_GAMEOBJ_COMPONENTS(QY_POOL_BYTES_C, QY_NOTHING_F, QY_NOTHING_E)
  for (const EntityRowTable& t : s.entities) n += size_t(t.cap) * size_t(t.rowSize);
  return n + sizeof(EarthseaData::surface);
}

template <class F>
double best_ms(int reps, F&& f) {
  double best = 1e30;
  for (int r = 0; r < reps; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms < best) best = ms;
  }
  return best;
}

void run(int entities) {
  auto* shared = new BallCollider;
  auto* source = new GameObjWorldState(nullptr);
  for (int i = 0; i < entities; i++) add_mixed(*source, i, shared);
  double clone = best_ms(15, [&] { delete new GameObjWorldState(*source); });
  size_t bytes = pool_bytes(*source);
  std::vector<char> from(bytes, 1), to(bytes);
  double plain = best_ms(15, [&] { memcpy(to.data(), from.data(), bytes); });
  printf("clone of %d entities: %.3f ms; plain copy of its %.1f MB: %.3f ms (ratio %.2f, goal: within 2)\n", entities,
         clone, double(bytes) / 1e6, plain, clone / plain);
  delete source;
  shared->delRef();
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  gameobj_func_table.alloc_earthsea = bench_alloc_earthsea;
  run(10000);
  run(100000);
  gameobj_func_table.alloc_earthsea = nullptr;
  earthsea_pool.clear();
  return 0;
}
