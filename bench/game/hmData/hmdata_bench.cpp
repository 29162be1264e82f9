// Prints the fluid step time of the fixture terrain with 1, 2, 4 and all task
// threads (each in a fresh process, since the task system starts once), the bytes
// the two passes touch per step and, in the same process with as many threads, a
// copy bandwidth on buffers larger than the last-level cache; then the land
// movement time against a single-thread copy of the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fluidWorld.h"
#include "gen/earthsea.h"
#include "hmData.h"
#include "misc/qy_noise.h"
#include "misc/qy_time.h"
#include "moduleBinding.h"
#include "terrainFixture.h"

int gfx_quality = 0;
EarthseaData* cur_state_earthsea() { return nullptr; }
void spawn_water_vapor_fx(int, int, float, float) {}

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double process_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Flux pass: source cells and land read, destination cells written. Move pass:
// source cells and land read, destination cells read and written.
constexpr double kFluxBytes = HMAP_CELLS * (8.0 + 4.0 + 8.0);
constexpr double kMoveBytes = HMAP_CELLS * (8.0 + 4.0 + 8.0 + 8.0);

// Best of three: bytes read plus bytes written per second, `threads` threads each
// copying its slice of 2 x 256 MB.
double copy_bandwidth(int threads) {
  const size_t total = size_t(256) << 20;
  std::vector<char> a(total, 1), b(total, 2);
  double best = 1e30;
  for (int rep = 0; rep < 3; rep++) {
    auto t0 = Clock::now();
    std::vector<std::thread> pool;
    size_t slice = total / size_t(threads);
    for (int k = 0; k < threads; k++)
      pool.emplace_back([&, k] { memcpy(b.data() + k * slice, a.data() + k * slice, slice); });
    for (auto& t : pool) t.join();
    best = std::min(best, seconds_since(t0));
  }
  return 2.0 * double(total) / best;
}

int run_fluid_child() {
  init_multi_task(0);
  int threads = task_worker_count.load() + 1;
  game_noise.init(1234);
  FluidWorld world;
  terrain_fixture::build(99);
  for (int s = 0; s < 5; s++) world.step();
  const int steps = 40;
  std::vector<double> times;
  double cpu0 = process_cpu_seconds();
  for (int s = 0; s < steps; s++) {
    auto t0 = Clock::now();
    world.step();
    times.push_back(seconds_since(t0));
  }
  double cpu = (process_cpu_seconds() - cpu0) / steps;
  std::sort(times.begin(), times.end());
  double step = times[steps / 2];
  double copy = copy_bandwidth(threads);
  double touched = kFluxBytes + kMoveBytes;
  printf("RESULT %d %.6f %.0f %.3e %.6f\n", threads, step, touched, copy, cpu);
  close_multi_task();
  return 0;
}

struct FluidResult {
  int threads;
  double step, touched, copy, cpu;
};

bool run_child(const char* self, int threads, FluidResult& r) {
  std::string cmd = "QY_TASK_THREADS=" + std::to_string(threads) + " " + self + " --fluid-child";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[512];
  bool ok = false;
  while (fgets(line, sizeof line, p))
    if (sscanf(line, "RESULT %d %lf %lf %lf %lf", &r.threads, &r.step, &r.touched, &r.copy, &r.cpu) == 5) ok = true;
  pclose(p);
  return ok;
}

double load_average() {
  double l = 0;
  FILE* f = fopen("/proc/loadavg", "r");
  if (f && fscanf(f, "%lf", &l) != 1) l = 0;
  if (f) fclose(f);
  return l;
}

void fluid_report(const char* self) {
  int all = int(std::thread::hardware_concurrency());
  std::vector<int> counts = {1, 2, 4};
  if (all > 4) counts.push_back(all);
  double serial = 0;
  printf("fluid step, fixture terrain (median of 40 steps)\n");
  printf("%8s %10s %10s %9s %12s %12s %8s %8s\n", "threads", "step ms", "cpu ms", "speed-up", "touched GB/s",
         "copy GB/s", "ratio", "goal");
  for (int n : counts) {
    FluidResult r{};
    if (!run_child(self, n, r)) {
      printf("%8d failed\n", n);
      continue;
    }
    if (n == 1) serial = r.step;
    double rate = r.touched / r.step;
    printf("%8d %10.3f %10.3f %9.2f %12.2f %12.2f %8.3f %8s\n", r.threads, r.step * 1e3, r.cpu * 1e3, serial / r.step,
           rate * 1e-9,
           r.copy * 1e-9, rate / r.copy, serial / r.step >= 0.5 * n ? "speed ok" : "speed low");
  }
  printf("(cpu ms: processor time of all threads per step, spinning idle workers included; the load average\n"
         " was %.1f when this ran)\n", load_average());
  printf("bytes touched per step: flux %.1f MB, move %.1f MB (goal: ratio >= 0.25 with all threads)\n",
         kFluxBytes / 1e6, kMoveBytes / 1e6);
}

// Best of 50 calls against the best of 50 copies of the same two arrays.
void land_case(const char* name, std::vector<float>& land, std::vector<float>& target) {
  std::vector<float> dstLand(land.size()), dstTarget(land.size());
  double update = 1e30, copy = 1e30;
  for (int r = 0; r < 50; r++) {
    auto t0 = Clock::now();
    HeightmapData::updateHmap(0.05f, land.data(), target.data(), dstLand.data(), dstTarget.data());
    update = std::min(update, seconds_since(t0));
    t0 = Clock::now();
    memcpy(dstLand.data(), land.data(), sizeof(float) * HMAP_CELLS);
    memcpy(dstTarget.data(), target.data(), sizeof(float) * HMAP_CELLS);
    copy = std::min(copy, seconds_since(t0));
  }
  printf("land movement, %s: %.3f ms, copy of the same bytes %.3f ms, ratio %.2f (goal >= 0.5)\n", name,
         update * 1e3, copy * 1e3, copy / update);
}

void land_report() {
  EarthseaData* block = new EarthseaData;
  HeightmapData::setBlock(block);
  terrain_fixture::build(99);
  std::vector<float> land(HeightmapData::hmap, HeightmapData::hmap + HMAP_CELLS + 16), target(land);
  land_case("all land at rest", land, target);
  for (int i = 0; i < HMAP_CELLS; i++) target[i] = land[i] + float(i % 3) * 0.5f;
  land_case("every group moving", land, target);
  delete block;
}

}  // namespace

int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  if (argc > 1 && !strcmp(argv[1], "--fluid-child")) return run_fluid_child();
  fluid_report(argv[0]);
  land_report();
  return 0;
}
