// The headless world tool: generates the world of a gameplay mode from a seed
// with the sample world script, runs fluid steps, writes pictures and prints
// one hash per terrain layer, the script's phase times and figures of the land
// after the fluid steps (slopes, water, heights, palette colours).
//
// usage: worldgen [MODE [SEED [STEPS [OUTDIR]]]]
//   MODE   gameplay mode id (default "sandbox"; "mainMenu" generates the
//          main menu's world "main_menu", every other mode the world "game")
//   SEED   the 64-bit random seed (default 1)
//   STEPS  fluid steps after generation (default 20)
//   OUTDIR folder for the PNG files (default the current folder)
// The program folder (scripts, schemes) is the build's; QY_TASK_THREADS sets
// the worker count as it does for the game.
#include <physfs.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "misc/qy_log.h"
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

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "sandbox";
  uint64_t seed = argc > 2 ? strtoull(argv[2], nullptr, 0) : 1;
  int steps = argc > 3 ? atoi(argv[3]) : 20;
  std::string outDir = argc > 4 ? argv[4] : ".";
  std::filesystem::create_directories(outDir);
  WorldSession session(QY_PROGRAM_DIR, outDir.c_str());
  if (!session.ok) return 1;

  WorldRun world(seed);
  int64_t start = get_ref_time();
  world.generate(mode, world_name_of_mode(mode));
  int ms = get_time_msec(get_ref_time() - start);
  if (!world.error.empty()) printf("script error: %s\n", world.error.c_str());
  for (auto& [label, t] : world.phaseTimes) printf("phase %-20s %6d ms\n", label.c_str(), t);
  printf("generated %s (seed %" PRIu64 ") in %d ms\n", mode, seed, ms);
  print_hashes("after generation", world.hashes());
  for (int i = 0; i < steps; i++) world.stepFluid();
  char when[64];
  snprintf(when, sizeof when, "after %d fluid steps", steps);
  print_hashes(when, world.hashes());
  print_figures(measure_land(*world.cur, world.palette));
  if (!write_world_pictures(*world.cur, "")) {
    printf("can't write the pictures into %s\n", outDir.c_str());
    return 1;
  }
  printf("pictures in %s\n", outDir.c_str());
  return world.error.empty() ? 0 : 1;
}
