/*
 * Builds a small game world through the function table bound from the module, advances it one
 * update at a time and reduces it to one number. The module must be linked before a world is made,
 * and a world made before it is stepped or digested. All of them work on the global cur_state,
 * which each step replaces, so a pointer taken from it earlier goes stale.
 */
#include "moduleWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "broadPhase.h"
#include "gen/gameobjFuncTable.h"
#include "hmData/hmData.h"
#include "moduleBinding.h"
#include "mtask/multiTask.h"

LibraryHandle load_stand_in() {
  LibraryHandle module = load_library((std::string(MODULE_TEST_DIR) + "/full/gameobj.so").c_str());
  // Bound only if the load succeeded; a null handle goes back to the caller to check.
  if (module) link_gameobj(module);
  return module;
}

void make_flat_world(float height) {
  gameobj_func_table.new_gameobj_world();
  EarthseaData* block = cur_state->earthsea.data;
  HeightmapData::setBlock(block);
  for (int i = 0; i < HMAP_CELLS; i++) block->hmap[i] = block->targetHmap[i] = height;
}

void step_world() {
  // The root lives on this stack frame, so the loop below must see it finished before the function
  // returns.
  DummyTask root("update world");
  root.addSub(gameobj_func_table.update_gameobj());
  root.schedule();
  while (!root.isFinished()) MultiTask::processTasks(false, 0);
  delete render_state_0;
  // Must come before cur_state is overwritten. Afterwards render_state_1 and cur_state name the
  // same object.
  render_state_0 = cur_state;
  render_state_1 = cur_state = new_state;
  new_state = nullptr;
}

namespace {

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void add(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void add(const T& v) {
    // Floats count by their bits: 0.0 and -0.0 give different digests.
    add(&v, sizeof v);
  }
};

template <class T>
void add_field(Fnv& f, const T& v) {
  // Values only, one by one: padding bytes would differ between runs, and
  // pointers and script handles differ by address.
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, __m128> ||
                std::is_same_v<T, GameObjId>)
    f.add(v);
}
template <class T, size_t N>
void add_field(Fnv& f, const T (&a)[N]) {
  for (const T& v : a) add_field(f, v);
}
template <class T>
void add_field(Fnv& f, const DynArray<T>& a) {
  for (const T& v : a) add_field(f, v);
}
// The templates above still find this overload for array elements, through Fnv's namespace at
// instantiation.
void add_field(Fnv& f, const WorldContact& w) { f.add(w.p0), f.add(w.p1), f.add(w.state); }
void add_field(Fnv& f, const PercEvents& events) {
  for (const PercEvent& e : events) f.add(e.pos), f.add(e.type), f.add(e.time), f.add(e.imp), f.add(e.fof), f.add(e.obj);
}

// Every plain field of every component the object has.
void add_components(Fnv& f, GameObj_Stored o) {
// C opens a block skipped when the getter returns null, F hashes one field, E closes it.
#define QY_DIGEST_C(N, ...) \
  if (const N* c = o.get##N()) {
#define QY_DIGEST_F(T, n, ...) add_field(f, c->n);
#define QY_DIGEST_E(N) }
  QY_GAMEOBJ_COMPONENTS(QY_DIGEST_C, QY_DIGEST_F, QY_DIGEST_E)
#undef QY_DIGEST_C
#undef QY_DIGEST_F
#undef QY_DIGEST_E
}

}  // namespace

uint64_t world_digest() {
  Fnv f;
  GameObjWorldState& s = *cur_state;
  for (int c = 0; c < s.entities.num; c++)
    for (int r = 0; r < s.entities[c].num; r++) {
      uint32_t* row = s.entities[c].row(r);
      f.add(row[0]);
      add_components(f, GameObj_Stored{row, &s, c});
    }
  for (const CollisionPairs::Contact& c : s.collisionPairs.contacts)
    f.add(c.p0), f.add(c.p1), f.add(c.flags), f.add(c.obj0.id), f.add(c.obj1.id), f.add(c.kind);
  // Leaves go in by array position, so equal boxes in other slots change the digest.
  for (const BroadPhase::Node& n : broad_phase.nodes)
    if (n.isLeaf && !n.isFree) f.add(n.box), f.add(n.data.obj.id);
  f.add(s.earthsea.data->hmap, sizeof(float) * HMAP_CELLS);
  f.add(s.earthsea.data->water, sizeof(HeightmapData::Water) * HMAP_CELLS);
  f.add(game_rnd_seed.load());
  return f.h;
}
