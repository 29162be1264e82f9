// The headless world tool: generates the world of a gameplay mode from a seed
// with the world script of a program folder, runs fluid steps, writes pictures
// and prints one hash per terrain layer, the script's phase times and figures
// of the land after the fluid steps (slopes, water, heights, palette colours).
//
// usage: worldgen [-program-folder DIR] [MODE [SEED [STEPS [OUTDIR]]]]
//   DIR    the program folder whose scripts, palettes and schemes are read
//          (default the folder worldgen lies in, as the game's is: a copy of
//          the program folder runs its own scripts)
//   MODE   gameplay mode id (default "sandbox"; "mainMenu" generates the
//          main menu's world "main_menu", every other mode the world "game")
//   SEED   the 64-bit random seed (default 1)
//   STEPS  fluid steps after generation (default 20)
//   OUTDIR folder for the PNG files (default the current folder)
// QY_TASK_THREADS sets the worker count as it does for the game.
#include <physfs.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "misc/qy_time.h"
#include "worldHost.h"
#include "worldPictures.h"
#include "worldRun.h"
#include "worldSession.h"

namespace {

void print_hashes(const char* when, const LayerHashes& h) {
  printf("%s: land %016" PRIx64 " target %016" PRIx64 " water %016" PRIx64 " surface %016" PRIx64 " all %016" PRIx64
         "\n",
         when, h.land, h.target, h.water, h.surface, h.all);
}

void print_figures(const LandFigures& f) {
  printf("land: %.1f %% walkable (slope under 30 deg), %.1f %% steeper than 45 deg, %.1f %% under water, "
         "%.1f %% under lava, heights %.2f .. %.2f\n",
         f.walkable * 100, f.steep * 100, f.underWater * 100, f.underLava * 100, f.lowest, f.highest);
  printf("dry land by palette colour:");
  for (auto& [name, share] : f.bands) printf(" %s %.1f %%", name.c_str(), share * 100);
  printf("\n");
}

struct Args {
  std::string programFolder;  // with its trailing '/'
  const char* mode = "sandbox";
  uint64_t seed = 1;
  int steps = 20;
  std::string outDir = ".";
};

const char USAGE[] = "usage: worldgen [-program-folder DIR] [MODE [SEED [STEPS [OUTDIR]]]]\n";

// The folder worldgen lies in, found as the game finds its own.
bool find_own_folder(std::string& folder) {
  char path[4096];
  if (!get_exe_path(path, sizeof path)) {
    fprintf(stderr, "can't find the folder worldgen lies in: name the program folder with -program-folder DIR\n");
    return false;
  }
  folder = path;
  return true;
}

// False, after saying why, when the arguments cannot be used.
bool parse_args(int argc, char** argv, Args& a) {
  const char* positional[4] = {};
  int n = 0;
  for (int i = 1; i < argc; i++) {
    bool folder = strcmp(argv[i], "-program-folder") == 0;
    if ((folder && i + 1 == argc) || (!folder && n == 4)) {
      fputs(USAGE, stderr);
      return false;
    }
    if (folder)
      a.programFolder = std::filesystem::absolute(argv[++i]).lexically_normal().string();
    else
      positional[n++] = argv[i];
  }
  if (a.programFolder.empty() && !find_own_folder(a.programFolder)) return false;
  if (a.programFolder.back() != '/') a.programFolder += '/';
  if (positional[0]) a.mode = positional[0];
  if (positional[1]) a.seed = strtoull(positional[1], nullptr, 0);
  if (positional[2]) a.steps = atoi(positional[2]);
  if (positional[3]) a.outDir = positional[3];
  return true;
}

// Every mode's world script begins with the same file.
bool has_world_script(const std::string& folder) {
  std::string main = folder + "gen/main.nut";
  if (std::filesystem::is_regular_file(main)) return true;
  fprintf(stderr, "%s is not a program folder: its world script %s is missing\n", folder.c_str(), main.c_str());
  return false;
}

// Generates the world and prints what the script reported and its hashes.
void generate(WorldRun& world, const Args& args) {
  int64_t start = get_ref_time();
  world.generate(args.mode, world_name_of_mode(args.mode));
  int ms = get_time_msec(get_ref_time() - start);
  if (!world.error.empty()) printf("script error: %s\n", world.error.c_str());
  for (auto& [label, t] : world.phaseTimes) printf("phase %-20s %6d ms\n", label.c_str(), t);
  printf("generated %s (seed %" PRIu64 ") in %d ms\n", args.mode, args.seed, ms);
  print_hashes("after generation", world.hashes());
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!parse_args(argc, argv, args) || !has_world_script(args.programFolder)) return 1;
  printf("program folder %s\n", args.programFolder.c_str());
  std::filesystem::create_directories(args.outDir);
  WorldSession session(args.programFolder.c_str(), args.outDir.c_str());
  if (!session.ok) return 1;

  WorldRun world(args.seed);
  generate(world, args);
  for (int i = 0; i < args.steps; i++) world.stepFluid();
  char when[64];
  snprintf(when, sizeof when, "after %d fluid steps", args.steps);
  print_hashes(when, world.hashes());
  print_figures(measure_land(*world.cur, world.palette));
  if (!write_world_pictures(*world.cur, "")) {
    printf("can't write the pictures into %s\n", args.outDir.c_str());
    return 1;
  }
  printf("pictures in %s\n", args.outDir.c_str());
  return world.error.empty() ? 0 : 1;
}
