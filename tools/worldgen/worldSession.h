// What a headless world needs of the program around it: the clock, the task
// system, and the virtual file system over the program folder with the
// pictures' folder for writing, and the names of the building tiles and
// textures. One per process, for its lifetime.
#pragma once

struct WorldSession {
  bool ok = false;

  WorldSession(const char* programDir, const char* writeDir);
  ~WorldSession();
  WorldSession(const WorldSession&) = delete;
  WorldSession& operator=(const WorldSession&) = delete;
};

// The world a mode's sample run generates: "main_menu" for the main menu's
// mode, "game" for every other.
const char* world_name_of_mode(const char* mode);
