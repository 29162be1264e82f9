// The headless world tool's command line. Everything is checked before a
// world is made or a file written: a line the tool cannot follow prints why
// and the usage and ends the tool with EXIT_USAGE, so a typing error never
// generates the default world into the current folder.
#pragma once

#include <cstdint>
#include <string>

enum : int { EXIT_USAGE = 2 };

struct WorldgenArgs {
  std::string programFolder;  // with its trailing '/'
  std::string mode = "sandbox";
  uint64_t seed = 1;
  int steps = 20;
  std::string outDir = ".";
};

// The exit code the tool ends with when the line cannot be followed (after
// saying why on standard error); 0 when `a` holds it. A folder that is no
// program folder ends it with 1, a mode the folder lacks with EXIT_USAGE.
int parse_worldgen_args(int argc, char** argv, WorldgenArgs& a);
