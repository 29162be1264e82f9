// The scene's cost in the whole program: `init_scene` with a cold and a warm
// shader cache; the loading screen's frame rate while the world is generated;
// and per frame of play the main thread's wall and CPU time in `render_d3d`
// (the frame driver with every renderer it calls) at both qualities, split
// into the renderers' calls (the outermost profiler blocks inside the frame
// that are not the driver's own) and the driver's own rest. At 1280 x 720 in
// the gameplay mode "arena", on the software rasterizer.
//
// Run without arguments, it runs itself as the program three times in child
// processes from a program folder of its own (hard links to the built one,
// the shader cache removed before the first run) with a temporary user folder:
// high quality cold, high quality warm, low quality warm. With
// QY_FRAME_BENCH_DRAIN set, the rasterizer is drained before and after each
// renderer call, so each call's wall time holds its own drawing rather than
// the queued drawing of the calls before it (the frame gets slower).
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "d3d_device.h"
#include "gameModes.h"
#include "loadingScreen.h"
#include "misc/qy_profiler.h"
#include "misc/qy_profilerListener.h"
#include "misc/qy_time.h"
#include "programCalls.h"

namespace fs = std::filesystem;

namespace {

constexpr int WARM_UP_FRAMES = 10, PLAY_FRAMES = 100;

double now_ms(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / double(v.size());
}

// ---- in the program ----

// Main-thread blocks inside a measured frame: the time of each outermost block
// that is not one of the frame driver's own goes to the renderers.
struct CallRecorder {
  std::thread::id mainThread;
  bool recording = false;
  bool drain = false;  // wait for the rasterizer around each call, so its wall time holds its own drawing
  int callDepth = 0;  // depth of the open renderer call, 0 when none
  const char* callName = nullptr;
  double callStart = 0, callStartCpu = 0, frameCalls = 0, frameCallsCpu = 0;
  std::map<std::string, double> callTotals;  // ms over all measured frames
};
CallRecorder recorder;

bool is_driver_block(const char* name) {
  for (const char* own : {"render_d3d", "before_render_scene", "render_scene", "render gamemode"})
    if (strcmp(name, own) == 0) return true;
  return false;
}

void on_block_begin(const char* name, uint32_t, int depth) {
  CallRecorder& r = recorder;
  if (!r.recording || r.callDepth || std::this_thread::get_id() != r.mainThread || is_driver_block(name)) return;
  if (r.drain) flush_gpu();
  r.callDepth = depth, r.callName = name, r.callStart = now_ms(CLOCK_MONOTONIC);
  r.callStartCpu = now_ms(CLOCK_THREAD_CPUTIME_ID);
}

void on_block_end(int depth) {
  CallRecorder& r = recorder;
  if (!r.callDepth || depth != r.callDepth || std::this_thread::get_id() != r.mainThread) return;
  if (r.drain) flush_gpu();
  double ms = now_ms(CLOCK_MONOTONIC) - r.callStart;
  r.frameCalls += ms;
  r.frameCallsCpu += now_ms(CLOCK_THREAD_CPUTIME_ID) - r.callStartCpu;
  r.callTotals[r.callName] += ms;
  r.callDepth = 0;
}

const ProfilerListener call_listener = {on_block_begin, on_block_end};

AppCalls calls;
FILE* out = nullptr;

double init_ms = 0;
void (*program_init_scene)() = nullptr;
void timed_init_scene() {
  double t0 = now_ms(CLOCK_MONOTONIC);
  program_init_scene();
  init_ms = now_ms(CLOCK_MONOTONIC) - t0;
}

bool (*program_render)(float t) = nullptr;
bool (*program_present)(bool wait) = nullptr;
int loading_frames = 0, play_frames = 0;
double loading_first = 0, loading_last = 0;
std::vector<double> frame_wall, frame_cpu, frame_driver, frame_driver_cpu, frame_calls;

void report() {
  double loadingSeconds = (loading_last - loading_first) / 1e3;
  fprintf(out, "init_scene %.0f ms\n", init_ms);
  fprintf(out, "loading screen %d frames, %.1f fps\n", loading_frames,
          loadingSeconds > 0 ? double(loading_frames - 1) / loadingSeconds : 0.0);
  fprintf(out, "play frame, main thread in render_d3d: %.2f ms wall (median; mean %.2f), %.2f ms CPU (median)\n",
          median(frame_wall), mean(frame_wall), median(frame_cpu));
  // On the software rasterizer the wall time also holds waits for its worker
  // threads (a GPU's time on real hardware); the CPU time is the driver's work.
  fprintf(out,
          "  frame driver's own: %.3f ms wall (median; mean %.3f), %.3f ms CPU (median; mean %.3f); "
          "renderer calls %.2f ms (median)\n",
          median(frame_driver), mean(frame_driver), median(frame_driver_cpu), mean(frame_driver_cpu),
          median(frame_calls));
  std::vector<std::pair<double, std::string>> perCall;
  for (const auto& [name, total] : recorder.callTotals) perCall.emplace_back(total / double(frame_wall.size()), name);
  std::sort(perCall.rbegin(), perCall.rend());
  for (const auto& [ms, name] : perCall) fprintf(out, "    %-36s %8.3f ms per frame\n", name.c_str(), ms);
  fclose(out);
}

bool measured_render(float t) {
  bool playing = cur_game_mode == play_mode && !show_loading_screen;
  bool measure = playing && play_frames >= WARM_UP_FRAMES;
  recorder.recording = measure;
  recorder.frameCalls = recorder.frameCallsCpu = 0;
  double w0 = now_ms(CLOCK_MONOTONIC), c0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
  bool ok = program_render(t);
  recorder.recording = false;
  if (show_loading_screen) {
    if (loading_frames++ == 0) loading_first = w0;
  } else if (measure) {
    double wall = now_ms(CLOCK_MONOTONIC) - w0;
    frame_wall.push_back(wall);
    double cpu = now_ms(CLOCK_THREAD_CPUTIME_ID) - c0;
    frame_cpu.push_back(cpu);
    frame_driver_cpu.push_back(cpu - recorder.frameCallsCpu);
    frame_calls.push_back(recorder.frameCalls);
    frame_driver.push_back(wall - recorder.frameCalls);
  }
  if (playing) play_frames++;
  return ok;
}

bool measured_present(bool wait) {
  bool ok = program_present(wait);
  if (show_loading_screen) loading_last = now_ms(CLOCK_MONOTONIC);
  if (play_frames == WARM_UP_FRAMES + PLAY_FRAMES) {
    play_frames++;
    report();
    raise(SIGTERM);
  }
  return ok;
}

int run_program(int argc, char** argv) {
  out = fopen(getenv("QY_FRAME_BENCH_OUT"), "w");
  if (!out) return 2;
  recorder.mainThread = std::this_thread::get_id();
  recorder.drain = getenv("QY_FRAME_BENCH_DRAIN") != nullptr;
  profiler_set_listener(&call_listener);
  calls = program_calls();
  program_init_scene = calls.init_scene;
  calls.init_scene = timed_init_scene;
  program_render = calls.loop.render_d3d;
  calls.loop.render_d3d = measured_render;
  program_present = calls.loop.present_frame;
  calls.loop.present_frame = measured_present;
  return app_main(argc, argv, calls);
}

// ---- the runs ----

struct BenchRun {
  const char* title;
  const char* quality;
};

int run_child(const fs::path& exe, const fs::path& home, const char* quality, const fs::path& figures) {
  std::cout.flush();  // else the child's freopen writes the parent's buffered lines a second time
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", (home / "user").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("QY_FRAME_BENCH_OUT", figures.c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl(exe.c_str(), exe.c_str(), "--program", "-win", "-720", quality, "-start", "arena", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_benchmark() {
  fs::path home = fs::temp_directory_path() / ("qy_frame_bench_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::path program = home / "program";
  fs::create_directories(home / "user" / "QuelmarWorlds");
  fs::copy(PROGRAM_DIR, program, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  fs::remove_all(program / "cache");
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), program / "frame_bench");
  const BenchRun runs[] = {{"high quality, cold shader cache", "-gfx-high"},
                           {"high quality, warm shader cache", "-gfx-high"},
                           {"low quality, warm shader cache", "-gfx-low"}};
  int failed = 0;
  for (const BenchRun& r : runs) {
    fs::path figures = home / "figures.txt";
    fs::remove(figures);
    int code = run_child(program / "frame_bench", home, r.quality, figures);
    std::cout << "frame_bench, 1280 x 720, " << r.title << " (exit " << code << "):\n";
    std::ifstream f(figures);
    std::string line;
    while (std::getline(f, line)) std::cout << "  " << line << "\n";
    failed += code != 0;
  }
  std::cout << "goals: the frame driver's own work under 0.3 ms per frame; "
               "loading screen at least 30 fps; init_scene under 2000 ms warm\n";
  fs::remove_all(home);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  if (argc > 1 && strcmp(argv[1], "--program") == 0) {
    argv[1] = argv[0];
    return run_program(argc - 1, argv + 1);
  }
  return run_benchmark();
}
