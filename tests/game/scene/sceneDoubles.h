// Doubles of what the scene calls in subsystems not built yet, with counts the
// tests read.
#pragma once

#include <string>

struct SceneDoubleCalls {
  int worldScriptChecks = 0;
  std::string generated;  // the last name do_generate_world was given
};
extern SceneDoubleCalls scene_doubles;
