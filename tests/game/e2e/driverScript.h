// The driver's script: one command a line; a line whose first word starts
// with "#" is a comment (a later "#" is text: ImGui's "##MainMenuBar").
//   wait <mode>             until the mode is current and no loading screen shows
//                           (main_menu, play, game_menu, universe, warp, showoff)
//   press <key> / release <key>   an SDL key name ("W", "Escape", "PrintScreen",
//                           "Left Alt"); the modifiers held go with every key event
//   tap <key>               pressed, one step, released
//   click <element>         the middle of a named element of the module's current menu
//   shown_at <left> <top> <right> <bottom>   the picture is expected shown in that
//                           rectangle of the screen: from now on "click" puts the
//                           real pointer where it shows the element (X11 only)
//   window <label>          logs "driver window <label> <left> <top> <right> <bottom>
//                           client <left> <top> <right> <bottom>": where the
//                           program's window lies on the real screen, with the
//                           frame the window manager gave it and without (X11 only)
//   screen_lit <label> <left> <top> <right> <bottom>   logs "driver screen_lit
//                           <label> <n>": the pixels of that rectangle of the real
//                           screen that are not black
//   move <dx> <dy>          the mouse, relatively (mouse look) from the window's middle
//   point <dx> <dy>         the pointer to (dx, dy) from the window's middle, as a
//                           pointer that reports absolute positions puts it there
//   camera <label>          logs "driver camera <label> heading pitch bank"
//   type <text>             each character as a key press with its text (the
//                           words joined by single spaces; Shift held for a
//                           character typed with it)
//   steps <n>               n steps (each with its frame)
//   undrawn <n>             n steps that draw no frame, for a stretch whose
//                           pictures nobody reads: the world moves on as in
//                           "steps", with the driver's clock; input the script
//                           pushed must have reached a frame before
//   hash <label> <state>    logs "driver hash <label> <hex>" of the world state
//                           "current" (the step's input) or "shown" (render_state_0):
//                           its terrain block, clock, entity count and player
//                           position, which a save and its load keep (ids not)
//   objects <label>         logs "driver objects <label> <hex> at <time>": every
//                           object's place, turn and velocity in id order, with
//                           the world's clock (steps since its generation)
//   objects_at <label> <x> <y> <z>   logs "driver objects_at <label> <n>": how
//                           many objects of the current state stand at that place
//   wait_time <n>           until the current state's clock reaches n: the same
//                           world time whichever pass of the loop play began in
//   player <label>          logs "driver player <label> x y z heading": the local
//                           player's position and the camera's heading
//   error_bar <label>       logs "driver error_bar <label> <text>", the bar's first line
//   shot                    a screenshot of the last frame into "shots", in any mode
//   wait_window <title>     until the last presented frame showed the ImGui window
//                           of that title (past the frame a new window spends
//                           hidden while it measures itself)
//   imgui_window <label> <title>   logs "driver imgui_window <label> <left> <top>
//                           <right> <bottom> <title bar's bottom> <first line's top>
//                           <first line's bottom>": where the last presented frame
//                           drew that ImGui window, in the picture's pixels
//   wait_graphs             until the last presented frame drew the time graphs (F1)
//   expect_file <path>      a file or a non-empty folder in the write folder
//   input_at <point>        the input of the commands after it enters SDL's
//                           queue at that point of the loop: "step" (between
//                           steps, as the script runs; the default), "cleared"
//                           (right after the step cleared its input) or "frame"
//                           (right after the next frame was presented)
//   expect_element <name>   the module's current menu shows that element
//   expect_no_element <name>   ...or does not show it
//   expect_mode <mode>      that mode is current now and no loading screen
//                           shows; "loading": the loading screen shows
//   real_clock              from now on the loop runs on the real clock
//   measure                 starts measuring steps and frames (figures below)
//   figures <label>         logs "driver figures <label>" and the figures since
//                           "measure": seconds, frames presented, frames per
//                           second, the mean frame time, the step's mean and
//                           largest time, and the head, tail, clone and fluid
//                           trackers' mean per step (ms)
#pragma once

#include <string>
#include <vector>

class DriverScript {
 public:
  bool load(const char* path);
  // Runs commands until one needs further steps; false when one failed.
  bool advance();
  // Between steps, with the last step's times recorded; after each presented frame.
  void stepEnded();
  void framePresented();
  bool realClock = false;  // the loop's clock: one step per frame until "real_clock"
  bool undrawnStep = false;  // the step the script let run draws no frame ("undrawn")

 private:
  struct Line {
    int number;
    std::vector<std::string> words;
  };
  std::vector<Line> lines;
  size_t next = 0;
  bool focused = false;
  bool shownAt = false;  // "shown_at" gave shownRect
  float shownRect[4] = {};
  bool graphsPresented = false;  // the last presented frame drew the time graphs
  int stepsLeft = 0;     // of a "steps" command
  bool tapped = false;   // a "tap" command's key is down
  bool inputUnread = false;  // pushed since the last presented frame: a frame reads it
  long waitedSteps = 0;  // of a "wait" command
  struct Figures {
    bool on = false;
    int64_t start = 0;
    long steps = 0, frames = 0;
    double stepSum = 0, stepMax = 0, head = 0, tail = 0, clone = 0, fluid = 0;  // ms
    double cpuStart = 0;  // the process's processor seconds at "measure"
  } figures;

  // 1: done, 0: needs more steps, -1: failed.
  int run(const Line& line);
  bool fail(const Line& line, const char* why);
};
