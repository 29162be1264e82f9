// The driver's script: one command a line, "#" starts a comment.
//   wait <mode>             until the mode is current and no loading screen shows
//                           (main_menu, play, game_menu, universe, warp, showoff)
//   press <key> / release <key>   an SDL key name ("W", "Escape", "PrintScreen")
//   tap <key>               pressed, one step, released
//   click <element>         the middle of a named element of the module's current menu
//   move <dx> <dy>          the mouse, relatively (mouse look) from the window's middle
//   type <text>             each character as a key press with its text
//   steps <n>               n steps (each with its frame)
//   hash <label> <state>    logs "driver hash <label> <hex>" of the world state
//                           "current" (the step's input) or "shown" (render_state_0):
//                           its terrain block, clock, entity count and player
//                           position, which a save and its load keep (ids not)
//   player <label>          logs "driver player <label> x y z heading": the local
//                           player's position and the camera's heading
//   error_bar <label>       logs "driver error_bar <label> <text>", the bar's first line
//   shot                    a screenshot of the last frame into "shots", in any mode
//   expect_file <path>      a file or a non-empty folder in the write folder
#pragma once

#include <string>
#include <vector>

class DriverScript {
 public:
  bool load(const char* path);
  // Runs commands until one needs further steps; false when one failed.
  bool advance();

 private:
  struct Line {
    int number;
    std::vector<std::string> words;
  };
  std::vector<Line> lines;
  size_t next = 0;
  bool focused = false;
  int stepsLeft = 0;     // of a "steps" command
  bool tapped = false;   // a "tap" command's key is down
  long waitedSteps = 0;  // of a "wait" command

  // 1: done, 0: needs more steps, -1: failed.
  int run(const Line& line);
  bool fail(const Line& line, const char* why);
};
