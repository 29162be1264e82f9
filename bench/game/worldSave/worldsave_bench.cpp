// Save and load of a 10,000-object world state (MB/s), against writing and
// reading the same number of bytes with one stream call in the same run; the
// goal is within 3x of that anchor without script values. The script-value
// share is the extra time of a save and load whose globals hold 10,000 small
// script tables. Best of several repetitions, in the thread's CPU time, which
// a busy machine does not stretch as it does wall time.
#include <physfs.h>

#include <cstdio>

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

struct Figures {
  double save, load;
  int bytes;
};

Figures measure(GameObjWorldState& world) {
  Figures f{};
  f.save = best_thread_seconds(5, [&] {
    MemOutputStream out;
    serialize(world, out);
  });
  MemOutputStream saved;
  serialize(world, saved);
  f.bytes = saved.bytes.size();
  f.load = 1e30;
  for (int rep = 0; rep < 5; rep++) {  // the new state's making and ending are not the load's
    GameObjWorldState state(nullptr);
    MemInputStream in(saved.bytes.data, saved.bytes.size());
    double s = best_thread_seconds(1, [&] { deserialize(state, in); });
    abandon_script_data_pass();
    if (s < f.load) f.load = s;
  }
  return f;
}

}  // namespace

sqbind::SqObject get_savegame_globals() { return globals; }

int main() {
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
    Figures plain = measure(world);

    DynArray<uint8_t> block;
    block.resize(plain.bytes);
    block.zeroFill();
    double anchorWrite = best_thread_seconds(5, [&] {
      MemOutputStream out;
      out.write(block.data, block.size());
    });
    DynArray<uint8_t> target;
    target.resize(plain.bytes);
    double anchorRead = best_thread_seconds(5, [&] {
      MemInputStream in(block.data, block.size());
      in.read(target.data, target.size());
    });

    sq_pushroottable(vm);
    sq_pushstring(vm, "big", -1);
    sq_rawget(vm, -2);
    globals = sqbind::SqObject(vm, -1);
    sq_pop(vm, 2);
    Figures scripted = measure(world);

    printf("world state of 10000 objects, %d bytes (7340032 of them terrain)\n", plain.bytes);
    printf("  save %8.2f ms %8.1f MB/s   one write %8.2f ms   ratio %.2fx (goal <= 3x)\n", plain.save * 1e3,
           plain.bytes / plain.save * 1e-6, anchorWrite * 1e3, plain.save / anchorWrite);
    printf("  load %8.2f ms %8.1f MB/s   one read  %8.2f ms   ratio %.2fx (goal <= 3x)\n", plain.load * 1e3,
           plain.bytes / plain.load * 1e-6, anchorRead * 1e3, plain.load / anchorRead);
    printf("  with 10000 script tables in the globals: %d bytes, save %.2f ms (+%.2f), load %.2f ms (+%.2f)\n",
           scripted.bytes, scripted.save * 1e3, (scripted.save - plain.save) * 1e3, scripted.load * 1e3,
           (scripted.load - plain.load) * 1e3);
    globals = sqbind::SqObject();
  }
  set_world_script_vm(nullptr);
  sqbind::close_vm(vm);
  return 0;
}
