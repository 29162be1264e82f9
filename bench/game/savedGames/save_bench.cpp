// Saving and loading a generated "game" world of the sandbox mode (a universe-
// less mode with saves): save_game (the info and world files) and the world
// load (load_world, its first update apart) in MB/s, against writing and
// reading the same bytes through the same stream classes in one call each, in
// the same run; the goal is at least half the plain rate. The module is a
// double whose step only copies the state; that first update is timed apart
// and left out, so the load figure is the reading alone.
// The goal's load takes the terrain blocks the last world handed back, as the
// module gives them. Its floor, the same bytes read into that block alone, is
// printed beside it: how fast the block takes 7.3 MB depends on where its
// lines are (the first update, on any thread, reads its surface). A load into never-touched blocks (a process's first world)
// is printed apart: there the kernel zero-fills every fresh page on first touch.
// Best of five, in wall time and in the calling thread's CPU time: on a busy
// machine the thread waits for a core most of the wall time.
#include <physfs.h>
#include <pthread.h>

#include <cstdio>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bestSeconds.h"
#include "buildingTables.h"
#include "gameplayModes.h"
#include "gen/earthsea.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjScript.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_messages.h"
#include "misc/qy_time.h"
#include "mtask/multiTask.h"
#include "savedGames.h"
#include "universe.h"
#include "worldGeneration.h"
#include "worldScriptHost.h"
#include "worldSession.h"

namespace {

std::vector<EarthseaData*> blocks;
GameObjWorld* world = nullptr;
// As the module does: a new world takes the blocks the last one handed back,
// as they are, instead of new ones.
bool keep_blocks = false;

EarthseaData* alloc_block() {
  if (keep_blocks && earthsea_pool.num > 0) {
    EarthseaData* block = earthsea_pool.back();
    earthsea_pool.erase(earthsea_pool.num - 1, 1);
    return block;
  }
  blocks.push_back(new EarthseaData);
  return blocks.back();
}
void new_world() {
  delete world;
  world = new GameObjWorld;
  cur_state = new GameObjWorldState(world);
  world->addState(cur_state);
  new_state = render_state_0 = render_state_1 = nullptr;
}
// The first update's time in the last load: the load figures leave it out.
// Its CPU time is the bench thread's while the step ran, whether that thread
// ran the step or waited for a worker to.
double step_wall = 0, step_cpu = 0;
clockid_t bench_thread_clock;
pthread_t bench_thread;
bool step_on_bench_thread = false;  // in the last load: else a worker ran it

double bench_thread_seconds() {
  timespec t;
  clock_gettime(bench_thread_clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The step keeps the state: new_state is a copy (of the surface layer, 3 MB).
MultiTask* still_step() {
  return new FuncTask("still", [](FuncTask*) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = bench_thread_seconds();
    step_on_bench_thread = pthread_equal(pthread_self(), bench_thread);
    new_state = new GameObjWorldState(*cur_state);
    world->addState(new_state);
    step_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    step_cpu = bench_thread_seconds() - c0;
    return MultiTask::KILL;
  });
}

// load_world without its first update, best of five, in wall and thread CPU time.
void time_load(double& wall, double& cpu) {
  wall = cpu = 1e30;
  for (int i = 0; i < 5; i++) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = thread_seconds();
    if (!load_world("saves/1/world")) printf("load failed: %s\n", error_message_text.data);
    cpu = std::min(cpu, thread_seconds() - c0 - step_cpu);
    wall = std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - step_wall);
  }
}
// The kept load's floor: only its unavoidable work, 7.3 MB of the world file
// read through the same stream class into the four layers of the block the
// load fills, in the state the load finds it: each time after a load and its
// first update, as between the load's own repetitions (the next load takes the
// loaded state's block again). The layers get the file's first bytes, not its
// terrain: the traffic is the same, and a last load puts the world back.
void time_terrain_floor(double& wall, double& cpu) {
  wall = cpu = 1e30;
  for (int i = 0; i < 5; i++) {
    if (!load_world("saves/1/world")) printf("load failed: %s\n", error_message_text.data);
    EarthseaData* block = render_state_0->earthsea.data;
    auto t0 = std::chrono::steady_clock::now();
    double c0 = thread_seconds();
    {
      PhysFSFileInputStream in("saves/1/world");
      in.read(block->hmap, int(sizeof(float)) * HMAP_CELLS);
      in.read(block->targetHmap, int(sizeof(float)) * HMAP_CELLS);
      in.read(block->water, int(sizeof(HeightmapData::Water)) * HMAP_CELLS);
      in.read(block->surface, int(sizeof(HeightmapData::Surface)) * HMAP_CELLS);
    }
    cpu = std::min(cpu, thread_seconds() - c0);
    wall = std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  if (!load_world("saves/1/world")) printf("load failed: %s\n", error_message_text.data);
}
// The kept load's thread CPU by where the last load's first update ran: a
// worker that read the block's surface on another core leaves its lines there.
// The best of each kind over 30 loads.
struct LoadsByStepThread {
  double afterOwn = 1e30, afterWorker = 1e30;
  int own = 0, worker = 0;
};
LoadsByStepThread time_loads_by_step_thread() {
  LoadsByStepThread r;
  if (!load_world("saves/1/world")) printf("load failed: %s\n", error_message_text.data);
  for (int i = 0; i < 30; i++) {
    bool own = step_on_bench_thread;
    double c0 = thread_seconds();
    if (!load_world("saves/1/world")) printf("load failed: %s\n", error_message_text.data);
    double cpu = thread_seconds() - c0 - step_cpu;
    double& best = own ? r.afterOwn : r.afterWorker;
    best = std::min(best, cpu);
    (own ? r.own : r.worker)++;
  }
  return r;
}
// One kind's best load and its ratio, or that the kind never came up.
std::string kept_load_kind(double best, int loads, double plainReadCpu) {
  if (loads == 0) return "no loads";
  char text[96];
  snprintf(text, sizeof text, "%6.2f ms (ratio %.2f, %d loads)", best * 1e3, plainReadCpu / best, loads);
  return text;
}
void add_remove_nothing(GameObjWorldState*) {}
void bind_world_state_class(SQVM* vm) { sqbind::ClassBinder<GameObjWorldState>(vm, "GameObjWorldState", nullptr); }

void generate_game_world() {
  DummyTask done("bench world");
  done.addSub(do_generate_world("game"));
  done.schedule();
  while (!done.isFinished())
    if (!MultiTask::processTasks(false, 0)) std::this_thread::yield();
}

// The building tables by name only, as the renderer fills them from "btiles":
// the world file names the tiles and textures its cells use.
void name_building_tables() {
  char** files = PHYSFS_enumerateFiles("btiles");
  for (char** f = files; f && *f; f++) {
    size_t n = strlen(*f);
    if (n > 4 && strcmp(*f + n - 4, ".r3d") == 0) HeightmapRenderer::building_tiles.push().name = String(*f, int(n) - 4);
    if (n > 4 && strcmp(*f + n - 4, ".png") == 0 && !strchr(*f, '@'))
      HeightmapRenderer::building_textures.push().name = String(*f, int(n) - 4);
  }
  PHYSFS_freeList(files);
}

int64_t file_size(const char* path) {
  PhysFSFileInputStream in(path);
  return in.length();
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "qy_save_bench";
  std::filesystem::create_directories(dir);
  {
    WorldSession session(QY_PROGRAM_DIR, dir.c_str());
    // The saves are read back through the search path.
    if (!session.ok || !PHYSFS_mount(dir.c_str(), nullptr, 0)) return 1;
    gameobj_func_table.alloc_earthsea = alloc_block;
    gameobj_func_table.new_gameobj_world = new_world;
    gameobj_func_table.update_gameobj = still_step;
    gameobj_func_table.add_remove_objects = add_remove_nothing;
    gameobj_func_table.bind_gameobj = bind_world_state_class;
    name_building_tables();
    init_scratch_vm();
    init_world_script("sandbox");
    generate_game_world();
    cur_game_info = sqbind::create_table(scratch_vm, 2);
    cur_game_info.setSlot("name", "bench");
    cur_game_info.setSlot("mode", "sandbox");
    cur_game_slot = 1;
    bench_thread = pthread_self();
    pthread_getcpuclockid(bench_thread, &bench_thread_clock);

    double save = best_seconds(5, [] {
      if (!save_game()) printf("save failed: %s\n", error_message_text.data);
    });
    int64_t info = file_size("saves/1/info"), worldBytes = file_size("saves/1/world");
    double bytes = double(info + worldBytes);
    DynArray<char> data;
    read_whole_file("saves/1/world", data);
    double plainWrite = best_seconds(5, [&] {
      PhysFSFileOutputStream out("plain", false);
      out.write(data.data, data.num);
    });
    double plainRead = best_seconds(5, [&] {
      PhysFSFileInputStream in("plain");
      in.read(data.data, data.num);
    });
    auto saveOnce = [] {
      if (!save_game()) printf("save failed: %s\n", error_message_text.data);
    };
    double freshLoad, freshLoadCpu, keptLoad, keptLoadCpu;
    time_load(freshLoad, freshLoadCpu);
    double saveCpu = best_thread_seconds(5, saveOnce);
    keep_blocks = true;
    time_load(keptLoad, keptLoadCpu);
    double floorRead, floorReadCpu;
    time_terrain_floor(floorRead, floorReadCpu);
    LoadsByStepThread byStep = time_loads_by_step_thread();
    // The kept load fills the two blocks a world's two states hand back in
    // turn; so does this read, into two buffers.
    DynArray<char> other;
    other.resize(data.num);
    int turn = 0;
    auto plainReadInTurn = [&] {
      PhysFSFileInputStream in("plain");
      in.read((turn++ & 1 ? other : data).data, data.num);
    };
    double plainTurnRead = best_seconds(5, plainReadInTurn), plainTurnReadCpu = best_thread_seconds(5, plainReadInTurn);
    double plainReadCpu = best_thread_seconds(5, [&] {
      PhysFSFileInputStream in("plain");
      in.read(data.data, data.num);
    });
    double plainWriteCpu = best_thread_seconds(5, [&] {
      PhysFSFileOutputStream out("plain", false);
      out.write(data.data, data.num);
    });

    printf("generated \"game\" world of the sandbox mode: info %lld bytes, world %lld bytes\n",
           static_cast<long long>(info), static_cast<long long>(worldBytes));
    printf("  save_game  %8.2f ms %8.1f MB/s   plain write %8.2f ms %8.1f MB/s   ratio %.2f (goal >= 0.5)\n",
           save * 1e3, bytes / save / 1e6, plainWrite * 1e3, double(worldBytes) / plainWrite / 1e6,
           (bytes / save) / (double(worldBytes) / plainWrite));
    printf("    thread CPU %8.2f ms (plain write %6.2f ms)   ratio %.2f\n", saveCpu * 1e3, plainWriteCpu * 1e3,
           plainWriteCpu / saveCpu);
    printf("  world load (load_world, its first update apart) into the blocks the last world handed back, as the "
           "module gives them:\n");
    printf("    wall       %8.2f ms %8.1f MB/s   plain read into one buffer %6.2f ms   ratio %.2f (goal >= 0.5)\n",
           keptLoad * 1e3, double(worldBytes) / keptLoad / 1e6, plainRead * 1e3, plainRead / keptLoad);
    printf("    thread CPU %8.2f ms %8.1f MB/s   plain read into one buffer %6.2f ms   ratio %.2f (goal >= 0.5)\n",
           keptLoadCpu * 1e3, double(worldBytes) / keptLoadCpu / 1e6, plainReadCpu * 1e3, plainReadCpu / keptLoadCpu);
    printf("    against plain reads into two buffers in turn, as the two kept blocks: %6.2f ms wall (ratio %.2f), "
           "%6.2f ms thread CPU (ratio %.2f)\n",
           plainTurnRead * 1e3, plainTurnRead / keptLoad, plainTurnReadCpu * 1e3, plainTurnReadCpu / keptLoadCpu);
    printf("    floor, the same bytes read into the four layers of the block the load fills, in the state the load "
           "finds it:\n      %6.2f ms wall (plain / floor %.2f), %6.2f ms thread CPU (plain / floor %.2f); the load "
           "above is %.2f / %.2f times this floor\n",
           floorRead * 1e3, plainRead / floorRead, floorReadCpu * 1e3, plainReadCpu / floorReadCpu, keptLoad / floorRead,
           keptLoadCpu / floorReadCpu);
    printf("    by where the last load's first update ran (30 loads, best thread CPU of each): on this thread %s, "
           "on a worker %s\n",
           kept_load_kind(byStep.afterOwn, byStep.own, plainReadCpu).c_str(),
           kept_load_kind(byStep.afterWorker, byStep.worker, plainReadCpu).c_str());
    printf("  apart, the world load into never-touched blocks (a process's first world; the kernel fills each fresh "
           "page on first touch):\n    %8.2f ms wall, %8.2f ms thread CPU\n",
           freshLoad * 1e3, freshLoadCpu * 1e3);
    release_universe_data();
    delete world;
    world = nullptr;
    cur_state = new_state = render_state_0 = render_state_1 = nullptr;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
