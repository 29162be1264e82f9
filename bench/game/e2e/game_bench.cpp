// The game's own figures, from the end-to-end driver playing the real program
// (on the real clock while it measures play), each run from a program folder of its own with a
// temporary user folder, under the offscreen video driver (the software
// rasterizer):
// - start-up to the main menu (from the process's start to the first step of
//   the main menu), the main menu's world generation apart, with a cold and a
//   warm shader cache;
// - frames per second in play at 640 x 360 and 1280 x 720, low and high
//   quality, on the world of seed 12345, each with the machine's load beside
//   it (the software rasterizer shares the processors with everything else);
// - the step's cost over 60 s of play at 640 x 360, low quality: the mean and
//   largest step and the head, tail, clone and fluid trackers;
// - a new explore world (seed 12345, world 2) over its first minute beside the
//   same world entered again from its save, in one run at 640 x 360, low
//   quality: frames per second, step and fluid step of each, and the
//   processors the game had in each (the machine's other work takes the rest).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "programRun.h"

namespace fs = std::filesystem;
using namespace program_run;

namespace {

constexpr int RUN_SECONDS = 900;

const char* const start_up_script = R"(
wait main_menu
click quit
steps 100
)";

// A new game from seed 12345, `steps` steps of play on the real clock walking
// and turning, measured; the run is ended once the figures are logged.
std::string play_script(int steps) {
  return R"(
wait main_menu
click new_game
steps 2
click sandbox
click slot_1
click seed
type 12345
click start
wait play
steps 20
real_clock
steps 20
measure
press W
move 40 0
steps )" + std::to_string(steps) +
         R"(
release W
figures play
)";
}

// The explore world 2 of seed 12345 played new, left and entered again (loaded
// from the file its generation saved), each for `steps` steps on the real
// clock; the run is ended once the figures are logged.
std::string new_and_loaded_script(int steps) {
  std::string play = "measure\nsteps " + std::to_string(steps) + "\nfigures ";
  return R"(
wait main_menu
click new_game
steps 2
click explore
click slot_1
click seed
type 12345
click start
wait universe
steps 3
click world_2
wait play
real_clock
steps 20
)" + play + R"(new
tap Escape
wait game_menu
steps 3
click leave_world
wait warp
wait universe
steps 3
click world_2
wait play
steps 20
)" + play + "loaded\n";
}

// The log line's time: the seconds before its '|'.
double line_time(const std::string& log, size_t at) {
  size_t begin = log.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return atof(log.c_str() + begin);
}

double seconds_at(const std::string& log, const char* text) {
  size_t at = log.find(text);
  return at == std::string::npos ? -1 : line_time(log, at);
}

int first_generation_ms(const std::string& log) {
  size_t at = log.find("generated world in ");
  return at == std::string::npos ? -1 : atoi(log.c_str() + at + 19);
}

// The "key=value" figures of the driver's "driver figures <label>" line.
std::map<std::string, double> figures(const std::string& log, const char* label) {
  std::map<std::string, double> f;
  std::string key = std::string("driver figures ") + label + " ";
  size_t at = log.find(key);
  if (at == std::string::npos) return f;
  std::istringstream in(log.substr(at + key.size(), log.find('\n', at) - at - key.size()));
  for (std::string word; in >> word;) {
    size_t eq = word.find('=');
    if (eq != std::string::npos) f[word.substr(0, eq)] = atof(word.c_str() + eq + 1);
  }
  return f;
}

// The one-minute load average, -1 when it cannot be read.
double load_average() {
  double load = -1;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (fscanf(f, "%lf", &load) != 1) load = -1;
    fclose(f);
  }
  return load;
}

const char* play_goal(const std::string& size, const std::string& quality) {
  if (size == "-360" && quality == "-gfx-low") return " (goal: at least 20)";
  if (size == "-720") return quality == "-gfx-low" ? " (goal: at least 20)" : " (goal: at least 6)";
  return "";
}

void print_world_figures(const char* label, std::map<std::string, double>& f) {
  printf("  %s: %.1f frames per second over %.0f s, step mean %.2f ms (largest %.2f), fluid %.2f ms, clone %.2f ms; "
         "on %.2f processors\n",
         label, f["fps"], f["seconds"], f["step_mean_ms"], f["step_max_ms"], f["fluid_ms"], f["clone_ms"], f["cpus"]);
}

// Frames per processor second: the game's idle workers spin, so it runs on
// whatever the rest of the machine leaves it, and its frame rate follows that.
double frames_per_processor(std::map<std::string, double>& f) { return f["cpus"] > 0 ? f["fps"] / f["cpus"] : 0.0; }

struct Bench {
  ProgramHome folder{"qy_game_bench_", PROGRAM_DIR};

  Bench() { fs::create_hard_link(GAME_DRIVER, folder.program / "game_driver"); }

  ProgramRun run(const std::string& script, std::vector<const char*> args, const char* until = nullptr) {
    fs::path scriptFile = folder.home / "script.txt";
    std::ofstream(scriptFile) << script;
    fs::remove(folder.userFolder() / "log.txt");
    args.insert(args.begin(), "-win");
    return folder.run("game_driver", std::move(args), until, RUN_SECONDS, {{"QY_DRIVER_SCRIPT", scriptFile.string()}});
  }

  void startUp(const char* cache) {
    ProgramRun r = run(start_up_script, {"-360", "-gfx-low"});
    double menu = seconds_at(r.log, "driver: main_menu after");
    int generation = first_generation_ms(r.log);
    if (r.exitCode != 0 || menu < 0 || generation < 0) return (void)printf("start-up, %s cache: failed\n", cache);
    printf("start-up to the main menu, %s shader cache: %.2f s, of which the menu world's generation %.2f s: "
           "%.2f s besides it (goal: under 3 s warm)\n",
           cache, menu, generation * 1e-3, menu - generation * 1e-3);
  }

  // A new world's first minute against the same world loaded again.
  void newAndLoaded(int steps) {
    double loadBefore = load_average();
    ProgramRun r = run(new_and_loaded_script(steps), {"-360", "-gfx-low"}, "driver figures loaded");
    std::map<std::string, double> fresh = figures(r.log, "new"), loaded = figures(r.log, "loaded");
    if (fresh.empty() || loaded.empty()) return (void)printf("new and loaded world: failed\n");
    printf("explore world 2 of seed 12345 at -360 -gfx-low, %d steps each; load %.2f before, %.2f after:\n", steps,
           loadBefore, load_average());
    print_world_figures("new world   ", fresh);
    print_world_figures("loaded again", loaded);
    printf("  new / loaded frame rate %.2f (goal: at least 0.75); per processor second %.2f\n",
           loaded["fps"] > 0 ? fresh["fps"] / loaded["fps"] : 0.0,
           frames_per_processor(loaded) > 0 ? frames_per_processor(fresh) / frames_per_processor(loaded) : 0.0);
  }

  void play(const char* size, const char* quality, int steps, bool stepFigures) {
    double loadBefore = load_average();
    ProgramRun r = run(play_script(steps), {size, quality}, "driver figures play");
    std::map<std::string, double> f = figures(r.log, "play");
    if (f.empty()) return (void)printf("play at %s %s: failed\n", size, quality);
    printf("play at %s %s: %.1f frames per second over %.0f s (last second %d, mean of the last 100 frames %.1f ms)%s; "
           "load %.2f before, %.2f after (1-minute average, %u processors)\n",
           size, quality, f["fps"], f["seconds"], int(f["cur_fps"]), f["frame_ms"], play_goal(size, quality),
           loadBefore, load_average(), std::thread::hardware_concurrency());
    if (!stepFigures) return;
    printf("step over %.0f s of play (%d steps): mean %.2f ms, largest %.2f ms (goal: mean under 25 ms); "
           "per step head %.2f, tail %.2f, clone %.2f, fluid %.2f ms\n",
           f["seconds"], int(f["steps"]), f["step_mean_ms"], f["step_max_ms"], f["head_ms"], f["tail_ms"],
           f["clone_ms"], f["fluid_ms"]);
  }
};

}  // namespace

// With the argument "720", only the frame rates at 1280 x 720; with "fresh",
// only the new world beside the loaded one (each after one warm-up start that
// fills the shader cache).
int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string only = argc > 1 ? argv[1] : "";
  Bench bench;
  fs::remove_all(bench.folder.program / "cache");
  bench.startUp("cold");
  if (only == "fresh") return bench.newAndLoaded(1200), 0;
  if (only != "720") {
    bench.startUp("warm");
    bench.play("-360", "-gfx-low", 1200, true);
    bench.newAndLoaded(1200);
    bench.play("-360", "-gfx-high", 200, false);
  }
  bench.play("-720", "-gfx-low", 200, false);
  bench.play("-720", "-gfx-high", 200, false);
  return 0;
}
