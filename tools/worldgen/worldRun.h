// A generated world without a window, a device or the game-logic module: two
// terrain blocks, the world script's generate_world run into one of them, the
// land frozen as the game freezes it, then fluid steps as the game steps them.
// The headless world tool and the determinism test share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gen/earthseaData.h"
#include "landFigures.h"

struct LayerHashes {
  uint64_t land, target, water, surface;
  uint64_t all;  // over the four layers in that order
};

// FNV-1a, 64-bit.
uint64_t fnv1a(const void* bytes, size_t n, uint64_t h = 1469598103934665603ull);

struct WorldRun {
  std::unique_ptr<EarthseaData> cur = std::make_unique<EarthseaData>(), next = std::make_unique<EarthseaData>();
  std::vector<std::pair<std::string, int>> phaseTimes;  // the script's own, in milliseconds
  std::string error;                                    // the script's failure, empty when it loaded and ran
  PaletteColours palette;                               // the one the script coloured the land with

  // An empty terrain block and the global random state set to seed.
  explicit WorldRun(uint64_t seed);
  // Opens the mode's world script; false, with why in `error`, when it can't
  // generate (open_world_script).
  bool load(const char* mode);
  // Runs the loaded script's generate_world(name); a failure leaves the
  // terrain as the script left it and sets `error`. Then the land is copied
  // over the targets.
  void generate(const char* name);
  // One fluid-simulation step into the other block, which becomes current.
  void stepFluid();
  LayerHashes hashes() const;
};
