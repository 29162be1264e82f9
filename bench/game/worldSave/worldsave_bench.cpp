// Save and load of a 10,000-object world state (MB/s), against writing and
// reading the same number of bytes with one stream call in the same run; the
// goal is within 3x of that anchor without script values. The script-value
// share is the extra time of a save and load whose globals hold 10,000 small
// script tables. Each figure is the median (and the minimum) of many
// repetitions in the thread's CPU time, which a busy machine does not stretch
// as it does wall time; an operation and its anchor are timed equally often,
// interleaved, and in the same cache state. The goal is read on the "warm"
// lines, where both find their memory as they left it: the anchor is then at
// its fastest. An argument sets the repetitions (more for a profile).
#include <physfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <type_traits>
#include <vector>

#include "entityIdRemap.h"
#include "gen/gameobjFuncTable.h"
#include "bestSeconds.h"
#include "misc/qy_memStreams.h"
#include "misc/qy_time.h"
#include "scriptData.h"
#include "squirrel/sqbind.h"
#include "worldScriptVm.h"
#include "testTerrainBlocks.h"
#include "worldStateSave.h"

namespace {

sqbind::SqObject globals;

// Creatures, trees, buildings and missiles in the proportions of a played world.
void build_world(GameObjWorldState& s, int n) {
  for (int i = 0; i < n; i++) {
    GameObj b;
    b.compTransform = new Transform;
    b.compTransform->pos = make_vec4(float(i % 512), 0, float(i / 512), 1);
    switch (i % 4) {
      case 0:
        b.compActor = new Actor;
        b.compActor->damageSound = "hurt";
        b.compMoving = new Moving;
        b.compHealth = new Health;
        b.compPhysBody = new PhysBody;
        b.compSteering = new Steering;
        b.compPerception = new Perception;
        b.compFaction = new Faction;
        b.compFaction->name = "red";
        break;
      case 1:
        b.compTreeFoliage = new TreeFoliage;
        b.compHealth = new Health;
        b.compBurnable = new Burnable;
        break;
      case 2:
        b.compBuilding = new Building;
        b.compBuilding->schemeName = "hut";
        b.compHealth = new Health;
        b.compRigidModel = new RigidModel;
        break;
      default:
        b.compMissile = new Missile;
        b.compMoving = new Moving;
        b.compSingleBallCollider = new SingleBallCollider;
    }
    s.add(&b);
  }
}

// Thread CPU times of one operation, one sample per repetition.
struct Samples {
  std::vector<double> s;

  // Times f, or takes the time f returns when it times only part of itself.
  template <class F>
  void time(F&& f) {
    double t0 = thread_seconds();
    if constexpr (std::is_same_v<decltype(f()), double>) {
      s.push_back(f());
    } else {
      f();
      s.push_back(thread_seconds() - t0);
    }
  }
  double min() const { return *std::min_element(s.begin(), s.end()); }
  double median() const {
    std::vector<double> v = s;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  }
};

// The load's unavoidable work for this world, with no record read or checked:
// every saved byte copied once to where it lands (the last 7,340,032 into the
// terrain block's four layers, the rest, rows and fields, into one buffer),
// every component made as a load makes it (default fields and their generator
// draws), and both id maps filled (saved id to new id, new id to row). Strings
// and script values are left out. No load can be faster, so its ratio to one
// read bounds the goal's from below on this machine.
class LoadFloor {
 public:
  LoadFloor(GameObjWorldState& world, const MemOutputStream& saved)
      : bytes(saved.bytes.data), rest(size_t(saved.bytes.size() - kTerrainBytes)) {
#define QY_COUNT_C(N, ...) counts[index++] = live_count(world.pool<N>());
    int index = 0;
    QY_GAMEOBJ_COMPONENTS(QY_COUNT_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_COUNT_C
    for (int c = 0; c < world.entities.size(); c++)
      for (int r = 0; r < world.entities[c].num; r++) {
        savedIds.push_back(world.entities[c].row(r)[0]);
        rows.push_back(EntityIndex(uint32_t(c), uint32_t(r)));
      }
  }

  // The thread time of the work, into a state made and ended outside it.
  double run() {
    GameObjWorldState state(nullptr);
    EntityIdMap loaded;
    double t0 = thread_seconds();
    memcpy(rest.data(), bytes, rest.size());
    copy_layers(*state.earthsea.data, bytes + rest.size());
    int index = 0;
#define QY_MAKE_C(N, ...) make<N>(state, counts[index++]);
    QY_GAMEOBJ_COMPONENTS(QY_MAKE_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_MAKE_C
    uint32_t n = uint32_t(savedIds.size());
    uint32_t first = GameObjWorldState::newEntityIds(n);
    loaded.resize(n);
    for (uint32_t i = 0; i < n; i++) loaded[savedIds[i]] = first + i;
    state.entityMap.resize(n);
    for (uint32_t i = 0; i < n; i++) state.entityMap[first + i] = rows[i];
    double t = thread_seconds() - t0;
    state.entityMap.clear();  // the state holds no rows for them
    return t;
  }

 private:
  static constexpr int kTerrainBytes = 7340032;
  const uint8_t* bytes;
  std::vector<uint8_t> rest;
  std::vector<uint32_t> savedIds;
  std::vector<EntityIndex> rows;
  uint32_t counts[NUM_GAMEOBJ_COMPONENTS] = {};

  template <class T>
  static uint32_t live_count(const ComponentPool<T>& pool) {
    DynArray<uint32_t> free;
    pool.markFree(free);
    uint32_t n = pool.capacity;
    for (uint32_t word : free) n -= uint32_t(__builtin_popcount(word));
    return n;
  }
  template <class T>
  static void make(GameObjWorldState& state, uint32_t n) {
    if (n) state.pool<T>().reset(n, [](T&) {});
  }
  static void copy_layers(EarthseaData& block, const uint8_t* p) {
    for (auto [layer, bytes] : {std::pair<void*, size_t>{block.hmap, sizeof(float) * HMAP_CELLS},
                                {block.targetHmap, sizeof(float) * HMAP_CELLS},
                                {block.water, sizeof(HeightmapData::Water) * HMAP_CELLS},
                                {block.surface, sizeof(HeightmapData::Surface) * HMAP_CELLS}}) {
      memcpy(layer, p, bytes);
      p += bytes;
    }
  }
};

// An operation against its anchor in two cache states. Each repetition runs
// anchor, anchor, operation, operation and times all four: the second of each
// kind finds its memory as it left it ("warm"), the first finds it as the other
// kind left it ("after the other"). Both kinds copy from the same saved bytes
// into memory they keep between repetitions (the read's buffer; the load's
// terrain block and pools), so neither is favoured by its place.
struct Pair {
  Samples warm, after;            // the operation
  Samples anchorWarm, anchorAfter;

  template <class A, class F>
  void run(int reps, A&& anchor, F&& op) {
    for (int rep = 0; rep < reps; rep++) {
      anchorAfter.time(anchor);
      anchorWarm.time(anchor);
      after.time(op);
      warm.time(op);
    }
  }
};

struct Figures {
  Pair save, load, floor;
  int bytes = 0;
};

Figures measure(GameObjWorldState& world, int reps) {
  Figures f;
  MemOutputStream saved;
  serialize(world, saved);
  f.bytes = saved.bytes.size();
  f.save.run(
      reps,
      [&] {
        MemOutputStream out;
        out.write(saved.bytes.data, f.bytes);
      },
      [&] {
        MemOutputStream out;
        serialize(world, out);
      });
  std::vector<uint8_t> target(size_t(f.bytes), 1);
  f.load.run(
      reps,
      [&] {
        MemInputStream in(saved.bytes.data, f.bytes);
        in.read(target.data(), f.bytes);
      },
      [&] {
        GameObjWorldState state(nullptr);  // made and ended outside the time taken
        MemInputStream in(saved.bytes.data, f.bytes);
        double t0 = thread_seconds();
        deserialize(state, in);
        double t = thread_seconds() - t0;
        abandon_script_data_pass();
        return t;
      });
  LoadFloor floor(world, saved);
  f.floor.run(
      reps,
      [&] {
        MemInputStream in(saved.bytes.data, f.bytes);
        in.read(target.data(), f.bytes);
      },
      [&] { return floor.run(); });
  return f;
}

void print_line(const char* what, const Samples& op, const char* anchor, const Samples& one, int bytes) {
  printf("  %-20s %7.3f ms (min %7.3f) %7.0f MB/s   %s %7.3f ms (min %7.3f)   ratio %.2fx (min %.2fx)\n", what,
         op.median() * 1e3, op.min() * 1e3, bytes / op.median() * 1e-6, anchor, one.median() * 1e3, one.min() * 1e3,
         op.median() / one.median(), op.min() / one.min());
}

void print_pair(const char* op, const char* anchor, const Pair& p, int bytes) {
  char what[64];
  snprintf(what, sizeof what, "%s, warm", op);
  print_line(what, p.warm, anchor, p.anchorWarm, bytes);
  snprintf(what, sizeof what, "%s, after", op);
  print_line(what, p.after, anchor, p.anchorAfter, bytes);
}

}  // namespace

sqbind::SqObject get_savegame_globals() { return globals; }

int main(int argc, char** argv) {
  int reps = argc > 1 ? atoi(argv[1]) : 41;
  init_timer();  // as the game does first: log lines are stamped with the time since
  PHYSFS_init(nullptr);
  SQVM* vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  const char script[] = R"(
    small <- {answer = 42};
    big <- {};
    for (local i = 0; i < 10000; i++) big["k" + i] <- {id = i, pos = [i, 2 * i], name = "object"};
  )";
  sqbind::compile_buffer(vm, script, int(sizeof(script) - 1), "bench");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
  gameobj_func_table.alloc_earthsea = &new_test_block;
  {
    GameObjWorldState world(nullptr);
    build_world(world, 10000);
    sq_pushroottable(vm);
    sq_pushstring(vm, "small", -1);
    sq_rawget(vm, -2);
    globals = sqbind::SqObject(vm, -1);
    sq_pop(vm, 2);
    Figures plain = measure(world, reps);

    sq_pushroottable(vm);
    sq_pushstring(vm, "big", -1);
    sq_rawget(vm, -2);
    globals = sqbind::SqObject(vm, -1);
    sq_pop(vm, 2);
    Figures scripted = measure(world, 5);

    printf("world state of 10000 objects, %d bytes (7340032 of them terrain); thread CPU, median of %d (goal: "
           "ratio <= 3x, warm)\n",
           plain.bytes, reps);
    print_pair("save", "one write", plain.save, plain.bytes);
    print_pair("load", "one read ", plain.load, plain.bytes);
    print_pair("load's floor", "one read ", plain.floor, plain.bytes);
    printf("  with 10000 script tables in the globals: %d bytes, save %.2f ms (+%.2f), load %.2f ms (+%.2f)\n",
           scripted.bytes, scripted.save.warm.median() * 1e3,
           (scripted.save.warm.median() - plain.save.warm.median()) * 1e3, scripted.load.warm.median() * 1e3,
           (scripted.load.warm.median() - plain.load.warm.median()) * 1e3);
    globals = sqbind::SqObject();
  }
  set_world_script_vm(nullptr);
  sqbind::close_vm(vm);
  return 0;
}
