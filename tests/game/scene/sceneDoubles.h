// Doubles of what the scene calls in subsystems not built yet, with counts the
// tests read.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct SceneDoubleCalls {
  int worldScriptChecks = 0;
  std::string generated;  // the last name do_generate_world was given
  // With generationTasks, do_generate_world returns a task that logs
  // "generate NAME" when it runs; init_world_script logs "init MODE" and
  // release_universe_data "release universe".
  bool generationTasks = false;
  std::vector<std::string> log;
  // generate_universe logs "generate universe" and shows this error when set.
  std::string universeError;
  // The files of the saved game in every slot ("info", "uni", "world"; none:
  // empty slots); a load logs "load SLOT" and fails; save_game logs "save SLOT"
  // of cur_game_slot.
  std::vector<std::string> slotFiles;
  // The one name that is no gameplay mode, whose message is "no mode NAME";
  // the lists of modes and of slots there are read "; modes" and "; slots".
  std::string unknownMode;
  std::vector<std::pair<float, float>> fxDraws;  // (t, ik) of every common-effects draw
};
extern SceneDoubleCalls scene_doubles;
