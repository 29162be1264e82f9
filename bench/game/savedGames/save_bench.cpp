// Saving and loading a generated "game" world of the sandbox mode (a universe-
// less mode with saves): save_game (the info and world files) and the world
// load (load_world, its first update apart) in MB/s, against writing and
// reading the same bytes through the same stream classes in one call each, in
// the same run; the goal is at least half the plain rate. The module is a
// double whose step only copies the state. All of the first update is left
// out of the load: from the module's update_gameobj() call, on the loading
// thread, through any wait for a worker to take the step, to the step's end.
//
// Each figure is the median (and the minimum) of many repetitions in the
// calling thread's CPU time; wall time is printed beside it (a busy machine
// stretches it, and it holds the loading thread's return from its wait). The
// virtual machine's thread clock now and then reads far too low, so the goal is
// read on medians. Operations and their anchors are timed equally often,
// interleaved: each repetition times three anchors, three loads, a floor and a
// least. The second of a kind finds its memory as it left it ("warm"), the
// first as the other kind left it ("after"); the goal is read on the warm
// lines. A read gets faster still at the third pass over its buffer, a load
// does not: each first update leaves the block in the same state. The kept load
// takes the terrain block the last world handed back, as the module gives them.
// Its floor is the same bytes read through the same stream class into that
// block alone, in the state the load finds it; its least adds the terrain
// record's own reading and check of the cells, which no load skips. A last
// table reads the same bytes into memory left in one state or another, to show
// what a read's destination costs here. An argument sets the repetitions.
#include <physfs.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bestSeconds.h"
#include "buildingTables.h"
#include "componentRecords.h"
#include "gameplayModes.h"
#include "gen/earthsea.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjScript.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_bufferedStream.h"
#include "misc/qy_messages.h"
#include "misc/qy_time.h"
#include "mtask/multiTask.h"
#include "savedGames.h"
#include "universe.h"
#include "worldGeneration.h"
#include "worldScriptHost.h"
#include "worldSession.h"

namespace {

constexpr const char* kWorldFile = "saves/1/world";
constexpr int kTerrainBytes = 28 * HMAP_CELLS;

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

struct Time {
  double cpu = 0, wall = 0;
};
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
template <class F>
Time timed(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  double c0 = thread_seconds();
  f();
  return {thread_seconds() - c0, seconds_since(t0)};
}

// The first update of the last load, on the loading thread's clock, from the
// module's update_gameobj() call to the step's end, whichever thread ran it.
Time first_update;
clockid_t bench_thread_clock;
pthread_t bench_thread;
bool step_on_bench_thread = false;  // in the last load: else a worker ran it
std::chrono::steady_clock::time_point step_called_wall;
double step_called_cpu = 0;

double bench_thread_seconds() {
  timespec t;
  clock_gettime(bench_thread_clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The step keeps the state: new_state is a copy (of the surface layer, 3 MB).
MultiTask* still_step() {
  step_called_wall = std::chrono::steady_clock::now();
  step_called_cpu = bench_thread_seconds();
  return new FuncTask("still", [](FuncTask*) {
    step_on_bench_thread = pthread_equal(pthread_self(), bench_thread);
    new_state = new GameObjWorldState(*cur_state);
    world->addState(new_state);
    first_update = {bench_thread_seconds() - step_called_cpu, seconds_since(step_called_wall)};
    return MultiTask::KILL;
  });
}

// A failed load would be timed as a load: the run stops instead.
void load_or_stop() {
  if (load_world(kWorldFile)) return;
  printf("load failed: %s\n", error_message_text.data);
  exit(1);
}
// load_world without its first update.
Time load_alone() {
  Time t = timed(load_or_stop);
  return {t.cpu - first_update.cpu, t.wall - first_update.wall};
}

// Times of one kind, one per repetition.
struct Samples {
  std::vector<double> cpu, wall;

  void add(Time t) {
    cpu.push_back(t.cpu);
    wall.push_back(t.wall);
  }
  static double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  }
  static double min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
};

// The world file's bytes in the order the load puts them: what precedes the
// terrain, the four layers, what follows it.
struct WorldLayout {
  int head = 0, tail = 0;
  std::vector<char> scratch;

  // Finds the terrain in the file by the block a load filled.
  bool find(const DynArray<char>& file, const EarthseaData& block) {
    for (int at = 0; at + kTerrainBytes <= file.num; at++)
      if (memcmp(file.data + at, block.hmap, sizeof(float) * HMAP_CELLS) == 0) {
        head = at;
        tail = file.num - at - kTerrainBytes;
        scratch.resize(size_t(std::max(head, tail)));
        return true;
      }
    return false;
  }
  // The whole file through one stream, the terrain into the block's layers.
  void read(const char* path, EarthseaData& block) {
    PhysFSFileInputStream in(path);
    in.read(scratch.data(), head);
    in.read(block.hmap, int(sizeof(float)) * HMAP_CELLS);
    in.read(block.targetHmap, int(sizeof(float)) * HMAP_CELLS);
    in.read(block.water, int(sizeof(HeightmapData::Water)) * HMAP_CELLS);
    in.read(block.surface, int(sizeof(HeightmapData::Surface)) * HMAP_CELLS);
    in.read(scratch.data(), tail);
  }
  // The same, with the terrain read by its own record: the layers, the check
  // of every cell's tile and textures and the names they refer to. No load
  // can cost less.
  void readTerrainRecord(const char* path, EarthseaData& block) {
    PhysFSFileInputStream file(path);
    BufferedInputStream in(file);
    in.read(scratch.data(), head);
    deserialize(block, in);
    in.read(scratch.data(), in.bytesLeft());
  }
};

void read_file_into(const char* path, void* to, int bytes) {
  PhysFSFileInputStream in(path);
  in.read(to, bytes);
}

// The goal's three kinds, interleaved.
struct LoadFigures {
  Samples anchorAfter, anchorWarm, anchorThird, loadAfter, loadWarm, loadThird, floor, least;
  // loadWarm and floor by where the first update before them ran
  Samples warmAfterOwn, warmAfterWorker, floorAfterOwn, floorAfterWorker, leastAfterOwn, leastAfterWorker;
  Samples firstUpdate;
};

// The floor reads into the block the next load would fill, in the state that
// load would find it: the module's new world has just taken it back (untimed),
// after a load and its first update. A load puts the world back after it.
template <class Read>
Time floor_read(Read read) {
  gameobj_func_table.new_gameobj_world();
  EarthseaData* block = cur_state->earthsea.data;
  Time t = timed([&] { read(*block); });
  load_or_stop();
  return t;
}

LoadFigures measure_loads(int reps, DynArray<char>& buffer, WorldLayout& layout) {
  LoadFigures f;
  auto anchor = [&] { read_file_into("plain", buffer.data, buffer.num); };
  load_or_stop();
  for (int rep = 0; rep < reps; rep++) {
    f.anchorAfter.add(timed(anchor));
    f.anchorWarm.add(timed(anchor));
    f.anchorThird.add(timed(anchor));
    f.loadAfter.add(load_alone());
    f.firstUpdate.add(first_update);
    bool own = step_on_bench_thread;
    Time warm = load_alone();
    f.loadWarm.add(warm);
    (own ? f.warmAfterOwn : f.warmAfterWorker).add(warm);
    f.firstUpdate.add(first_update);
    f.loadThird.add(load_alone());
    f.firstUpdate.add(first_update);
    own = step_on_bench_thread;
    Time floor = floor_read([&](EarthseaData& block) { layout.read(kWorldFile, block); });
    f.floor.add(floor);
    (own ? f.floorAfterOwn : f.floorAfterWorker).add(floor);
    own = step_on_bench_thread;
    Time least = floor_read([&](EarthseaData& block) { layout.readTerrainRecord(kWorldFile, block); });
    f.least.add(least);
    (own ? f.leastAfterOwn : f.leastAfterWorker).add(least);
  }
  return f;
}

// Memory of its own mapping, on huge pages or on 4 KiB pages only, every page
// touched once.
struct Mapping {
  char *raw = nullptr, *p = nullptr;
  size_t room = 0, bytes = 0;

  Mapping(size_t n, bool huge) : room(n + (2 << 20)), bytes(n) {
    raw = static_cast<char*>(mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (raw == MAP_FAILED) {
      perror("mmap");
      exit(1);
    }
    p = reinterpret_cast<char*>((uintptr_t(raw) + (2 << 20) - 1) & ~uintptr_t((2 << 20) - 1));
    madvise(p, n, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    memset(p, 1, n);
  }
  ~Mapping() { munmap(raw, room); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
};

// The KiB of the mapping holding p that lie on huge pages, from /proc/self/smaps.
long huge_page_kb(const void* p) {
  FILE* f = fopen("/proc/self/smaps", "r");
  if (!f) return -1;
  char line[512];
  bool inside = false;
  long kb = -1;
  while (fgets(line, sizeof line, f)) {
    unsigned long from, to;
    if (sscanf(line, "%lx-%lx ", &from, &to) == 2 && strchr(line, '-') < strchr(line, ' '))
      inside = uintptr_t(p) >= from && uintptr_t(p) < to;
    else if (inside && sscanf(line, "AnonHugePages: %ld kB", &kb) == 1)
      break;
  }
  fclose(f);
  return kb;
}

// Runs f on a thread pinned to a core other than the one this thread is on.
template <class F>
void on_another_core(F&& f) {
  int here = sched_getcpu();
  int n = int(std::thread::hardware_concurrency());
  std::thread t([&] {
    if (n > 1) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET((here + n / 2) % n, &set);
      pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    }
    f();
  });
  t.join();
}

uint64_t read_all(const char* p, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; i += 64) sum += uint64_t(p[i]);
  return sum;
}
volatile uint64_t read_sink;

// One read of the world's bytes into a destination: read twice untimed (the
// file's pages and the destination warm; after other memory was used, one
// read is not enough), then something done to the destination or beside it,
// then the timed read.
struct Probe {
  std::string what;
  std::function<void()> read, between;
  Samples times;
};

// How far a destination is from its bytes' place in the file, modulo a page:
// the file's cached pages are page-aligned, and the kernel's copy runs at a
// speed that depends on this distance.
int page_distance(const void* to, int fileOffset) { return int((uintptr_t(to) - uintptr_t(fileOffset)) & 4095); }
// The same for each of a block's four layers.
std::string layer_distances(const EarthseaData& block, int head) {
  char text[64];
  snprintf(text, sizeof text, "%d/%d/%d/%d", page_distance(block.hmap, head),
           page_distance(block.targetHmap, head + 4 * HMAP_CELLS), page_distance(block.water, head + 8 * HMAP_CELLS),
           page_distance(block.surface, head + 16 * HMAP_CELLS));
  return text;
}
// 62 and 3966 are two of the block's. Distance 0 comes again last: the first
// rows into memory that other rows left take longer, whatever the distance.
constexpr int kShifts[] = {0, 62, 2048, 3966, 0};

std::vector<Probe> destination_probes(DynArray<char>& buffer, WorldLayout& layout, EarthseaData& spare,
                                      Mapping& small, Mapping& copyFrom, Mapping& copyTo, Mapping& evict) {
  int n = buffer.num;
  char* b = buffer.data;
  auto plainInto = [n](char* p) { return [n, p] { read_file_into("plain", p, n); }; };
  auto intoBuffer = plainInto(b);
  auto nothing = [] {};
  const size_t surface = sizeof(HeightmapData::Surface) * HMAP_CELLS;
  auto readSurface = [surface](const void* p) {
    on_another_core([=] { read_sink = read_all(static_cast<const char*>(p), surface); });
  };
  return {
      {"plain into one hot buffer (the anchor)", intoBuffer, nothing, {}},
      {"the world file into the hot buffer", [b, n] { read_file_into(kWorldFile, b, n); }, nothing, {}},
      {"a copy written in 4 KiB calls into the hot buffer", [b, n] { read_file_into("pieces", b, n); }, nothing, {}},
      {"plain into the hot buffer, in the load's six calls",
       [b, &layout] {
         PhysFSFileInputStream in("plain");
         char* p = b;
         for (int part : {layout.head, 4 * HMAP_CELLS, 4 * HMAP_CELLS, 8 * HMAP_CELLS, 12 * HMAP_CELLS, layout.tail}) {
           in.read(p, part);
           p += part;
         }
       },
       nothing, {}},
      {"plain into 4 KiB pages", plainInto(small.p), nothing, {}},
      {"plain into the hot buffer after this core copied 3 MB apart", intoBuffer,
       [&, surface] { memcpy(copyTo.p, copyFrom.p, surface); }, {}},
      {"plain into the hot buffer after a load and its first update", intoBuffer, load_or_stop, {}},
      {"plain into the hot buffer after this core wrote 64 MB apart", intoBuffer,
       [&evict] { memset(evict.p, 3, evict.bytes); }, {}},
      {"plain into the hot buffer after another core wrote all of it", intoBuffer,
       [b, n] { on_another_core([b, n] { memset(b, 2, size_t(n)); }); }, {}},
      {"plain into the hot buffer after another core read all of it", intoBuffer,
       [b, n] { on_another_core([b, n] { read_sink = read_all(b, size_t(n)); }); }, {}},
      {"plain into the hot buffer after another core read its last 3 MB", intoBuffer,
       [b, n, surface, readSurface] { readSurface(b + n - surface); }, {}},
      {"the world file into a spare block", [&] { layout.read(kWorldFile, spare); }, nothing, {}},
      {"the world file into a spare block after this core read its surface", [&] { layout.read(kWorldFile, spare); },
       [&spare, surface] { read_sink = read_all(reinterpret_cast<const char*>(spare.surface), surface); }, {}},
      {"the world file into a spare block after another core read its surface",
       [&] { layout.read(kWorldFile, spare); }, [&spare, readSurface] { readSurface(spare.surface); }, {}},
  };
}

// Reads into the same huge pages at several distances from the file's pages, in turn.
std::vector<Probe> distance_probes(Mapping& huge) {
  std::vector<Probe> probes;
  for (int shift : kShifts) {
    char* to = huge.p + shift;
    int n = int(huge.bytes);
    probes.push_back({"plain into 2 MiB pages at distance " + std::to_string(shift),
                      [to, n] { read_file_into("plain", to, n); }, [] {}, {}});
  }
  return probes;
}

void run_probes(std::vector<Probe>& probes, int reps) {
  for (int rep = 0; rep < reps; rep++)
    for (Probe& p : probes) {
      p.read();
      p.read();
      p.between();
      p.times.add(timed(p.read));
    }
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

// "name  median ms (min) MB/s" in CPU and wall; no rate without bytes.
void print_times(const char* what, const Samples& s, double bytes) {
  double cpu = Samples::median(s.cpu), wall = Samples::median(s.wall);
  char rate[32] = "";
  if (bytes > 0) snprintf(rate, sizeof rate, "%6.0f MB/s", bytes / cpu * 1e-6);
  printf("    %-58s CPU %6.3f ms (min %6.3f) %11s   wall %6.3f ms (min %6.3f)\n", what, cpu * 1e3,
         Samples::min(s.cpu) * 1e3, rate, wall * 1e3, Samples::min(s.wall) * 1e3);
}
// Rate ratio of a kind against a reference (reference time / its time), by median and by minimum.
void print_ratio(const char* what, const Samples& s, const Samples& ref, const char* goal) {
  printf("      %-56s CPU %.2f (min %.2f)   wall %.2f (min %.2f)%s\n", what,
         Samples::median(ref.cpu) / Samples::median(s.cpu), Samples::min(ref.cpu) / Samples::min(s.cpu),
         Samples::median(ref.wall) / Samples::median(s.wall), Samples::min(ref.wall) / Samples::min(s.wall), goal);
}

// Where the first update before them ran: a worker reads the block's surface on another core.
void print_by_step_thread(const char* what, const Samples& own, const Samples& worker) {
  printf("    %s by where the first update before them ran:", what);
  for (auto [where, s] : {std::pair<const char*, const Samples*>{"this thread", &own}, {"a worker", &worker}}) {
    if (s->cpu.empty())
      printf("   %s: none", where);
    else
      printf("   %s: CPU %.3f ms (min %.3f, %d times)", where, Samples::median(s->cpu) * 1e3, Samples::min(s->cpu) * 1e3,
             int(s->cpu.size()));
  }
  printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 41;
  init_timer();  // as the game does first: log lines are stamped with the time since
  // One folder a run: two runs at once would replace and delete each other's files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qy_save_bench." + std::to_string(getpid()));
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
    bench_thread = pthread_self();
    pthread_getcpuclockid(bench_thread, &bench_thread_clock);
    name_building_tables();
    init_scratch_vm();
    init_world_script("sandbox");
    generate_game_world();
    cur_game_info = sqbind::create_table(scratch_vm, 2);
    cur_game_info.setSlot("name", "bench");
    cur_game_info.setSlot("mode", "sandbox");
    cur_game_slot = 1;

    auto saveOnce = [] {
      if (!save_game()) printf("save failed: %s\n", error_message_text.data);
    };
    saveOnce();
    int64_t info = file_size("saves/1/info"), worldBytes = file_size(kWorldFile);
    double bytes = double(info + worldBytes);
    DynArray<char> data;
    read_whole_file(kWorldFile, data);
    Samples save, plainWrite;
    for (int rep = 0; rep < std::min(reps, 11); rep++) {
      plainWrite.add(timed([&] {
        PhysFSFileOutputStream out("plain", false);
        out.write(data.data, data.num);
      }));
      save.add(timed(saveOnce));
    }
    // A process's first worlds: every load takes never-touched blocks.
    Samples fresh;
    for (int i = 0; i < 5; i++) fresh.add(load_alone());

    keep_blocks = true;
    load_or_stop();
    WorldLayout layout;
    if (!layout.find(data, *render_state_0->earthsea.data)) {
      printf("the loaded terrain is not in the world file\n");
      return 1;
    }
    LoadFigures loads = measure_loads(reps, data, layout);

    // The file system keeps a file written in small calls in small pages, each
    // a step of its own when read.
    {
      PhysFSFileOutputStream out("pieces", false);
      for (int at = 0; at < data.num; at += 4096) out.write(data.data + at, std::min(4096, data.num - at));
    }
    EarthseaData* spare = new EarthseaData;
    Mapping huge(size_t(data.num), true), small(size_t(data.num), false);
    Mapping copyFrom(sizeof(HeightmapData::Surface) * HMAP_CELLS, true), copyTo(copyFrom.bytes, true);
    Mapping evict(64 << 20, true);  // more than the last-level cache holds
    std::vector<Probe> probes = destination_probes(data, layout, *spare, small, copyFrom, copyTo, evict);
    std::vector<Probe> distances = distance_probes(huge);
    size_t destinations = probes.size();
    probes.insert(probes.end(), std::make_move_iterator(distances.begin()), std::make_move_iterator(distances.end()));
    run_probes(probes, reps);
    long hugeKb[] = {huge_page_kb(data.data), huge_page_kb(spare), huge_page_kb(huge.p), huge_page_kb(small.p)};

    printf("generated \"game\" world of the sandbox mode: info %lld bytes, world %lld bytes (%d terrain); median of %d\n",
           static_cast<long long>(info), static_cast<long long>(worldBytes), kTerrainBytes, reps);
    printf("  save_game against one write of the world's bytes, interleaved, median of %d:\n", int(save.cpu.size()));
    print_times("save_game", save, bytes);
    print_times("plain write", plainWrite, double(worldBytes));
    print_ratio("ratio of rates", save, plainWrite, " (goal >= 0.5)");
    printf("  world load (load_world, its first update apart) into the block the last world handed back, as the "
           "module gives them:\n");
    print_times("load, warm (after a load and its first update)", loads.loadWarm, double(worldBytes));
    print_times("plain read into one buffer, warm", loads.anchorWarm, double(worldBytes));
    print_ratio("ratio of rates, warm", loads.loadWarm, loads.anchorWarm, " (goal >= 0.5)");
    print_times("load, third in a row", loads.loadThird, double(worldBytes));
    print_times("plain read into one buffer, third in a row", loads.anchorThird, double(worldBytes));
    print_ratio("ratio of rates, third in a row", loads.loadThird, loads.anchorThird, "");
    print_times("load, after the plain reads", loads.loadAfter, double(worldBytes));
    print_times("plain read into one buffer, after the loads", loads.anchorAfter, double(worldBytes));
    print_ratio("ratio of rates, after", loads.loadAfter, loads.anchorAfter, "");
    print_times("floor: the bytes read into the block, as the load finds it", loads.floor, double(worldBytes));
    print_ratio("plain read (warm) against the floor", loads.floor, loads.anchorWarm, "");
    print_ratio("load (warm) against the floor", loads.loadWarm, loads.floor, "");
    print_times("least: the floor with the terrain's own record and check", loads.least, double(worldBytes));
    print_ratio("plain read (warm) against the least", loads.least, loads.anchorWarm, "");
    print_ratio("load (warm) against the least", loads.loadWarm, loads.least, "");
    print_times("first update (the module's call to the step's end)", loads.firstUpdate, 0);
    print_by_step_thread("warm loads", loads.warmAfterOwn, loads.warmAfterWorker);
    print_by_step_thread("floor reads", loads.floorAfterOwn, loads.floorAfterWorker);
    print_by_step_thread("least reads", loads.leastAfterOwn, loads.leastAfterWorker);
    printf("  the world's %lld bytes read with one call (unless said) into memory in one state or another:\n",
           static_cast<long long>(worldBytes));
    for (size_t i = 0; i < destinations; i++) print_times(probes[i].what.c_str(), probes[i].times, double(worldBytes));
    printf("    distance from the file's pages (destination less file offset, modulo 4096): the hot buffer %d, the "
           "spare block's layers %s, the loaded block's %s\n",
           page_distance(data.data, 0), layer_distances(*spare, layout.head).c_str(),
           layer_distances(*render_state_0->earthsea.data, layout.head).c_str());
    for (size_t i = destinations; i < probes.size(); i++) print_times(probes[i].what.c_str(), probes[i].times, double(worldBytes));
    printf("    KiB on huge pages: the hot buffer's mapping %ld, the spare block's %ld, 2 MiB pages %ld, 4 KiB pages %ld\n",
           hugeKb[0], hugeKb[1], hugeKb[2], hugeKb[3]);
    print_times("apart, loads into never-touched blocks (fresh pages)", fresh, double(worldBytes));
    delete spare;
    release_universe_data();
    delete world;
    world = nullptr;
    cur_state = new_state = render_state_0 = render_state_1 = nullptr;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
