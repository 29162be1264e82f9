// The headless world tool: generates the world of a gameplay mode from a seed
// with the world script of a program folder, runs fluid steps, writes pictures
// and prints one hash per terrain layer, the script's phase times and figures
// of the land after the fluid steps (slopes, water, heights, palette colours).
//
// usage: worldgen [-program-folder DIR] [MODE [SEED [STEPS [OUTDIR]]]]
//   DIR    the program folder whose scripts, palettes and schemes are read
//          (default the folder worldgen lies in, as the game's is: a copy of
//          the program folder runs its own scripts)
//   MODE   gameplay mode id, a folder of DIR/gameModes (default "sandbox";
//          "mainMenu" generates the main menu's world "main_menu", every
//          other mode the world "game")
//   SEED   the 64-bit random seed, in decimal (default 1)
//   STEPS  fluid steps after generation (default 20)
//   OUTDIR folder for the PNG files (default the current folder)
// A line it cannot follow ends it with code 2 before anything is made
// (worldgenArgs.h). Every other failure (a folder it can't make or write, a
// world script or a generator that does not compile or fails, a picture it
// can't write) ends it with code 1 and the reason on standard error, and leaves the
// pictures' folder with the set it held before. SIGINT, SIGTERM and SIGHUP take
// away what the run made (runLeftovers.h) and end it by the signal.
// QY_TASK_THREADS sets the worker count as it does for the game.
#include <cinttypes>
#include <cstdio>

#include "failedGenerators.h"
#include "misc/qy_time.h"
#include "picturesFolder.h"
#include "runLeftovers.h"
#include "worldPictures.h"
#include "worldRun.h"
#include "worldSession.h"
#include "worldgenArgs.h"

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

// Generates the world and prints what the script reported and its hashes;
// false, with the script's failure on standard error, when it does not load
// or run.
bool generate(WorldRun& world, const WorldgenArgs& args) {
  int64_t start = get_ref_time();
  if (world.load(args.mode.c_str())) world.generate(world_name_of_mode(args.mode.c_str()));
  if (!world.error.empty()) {
    fprintf(stderr, "worldgen: %s\n", world.error.c_str());
    return false;
  }
  int ms = get_time_msec(get_ref_time() - start);
  for (auto& [label, t] : world.phaseTimes) printf("phase %-20s %6d ms\n", label.c_str(), t);
  printf("generated %s (seed %" PRIu64 ") in %d ms\n", args.mode.c_str(), args.seed, ms);
  print_hashes("after generation", world.hashes());
  return true;
}

// The world generated and its pictures written; false, with the reason on standard
// error, when the script or a picture fails.
bool make_world(const WorldgenArgs& args) {
  WorldRun world(args.seed);
  if (!generate(world, args)) return false;
  for (int i = 0; i < args.steps; i++) world.stepFluid();
  char when[64];
  snprintf(when, sizeof when, "after %d fluid steps", args.steps);
  print_hashes(when, world.hashes());
  print_figures(measure_land(*world.cur, world.palette));
  std::string error = write_world_pictures(*world.cur, world.palette, args.outDir);
  if (!error.empty()) {
    fprintf(stderr, "worldgen: %s\n", error.c_str());
    return false;
  }
  printf("pictures in %s\n", args.outDir.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  WorldgenArgs args;
  if (int code = parse_worldgen_args(argc, argv, args)) return code;
  take_leftovers_on_signals();
  end_run_on_failed_generators();
  // Made and tried before anything is said on standard output.
  PicturesFolder folder;
  if (!folder.make(args.outDir)) return 1;
  printf("program folder %s\n", args.programFolder.c_str());
  WorldSession session(args.programFolder.c_str(), args.outDir.c_str());
  if (session.ok && make_world(args)) {
    forget_leftover_folders();
    return 0;
  }
  // Before the session stops its task threads: no end of theirs, a close
  // that times out included, can leave the folders behind.
  folder.removeMade();
  return 1;
}
