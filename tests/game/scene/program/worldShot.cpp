// The whole program with one call wrapped: once play has been current without
// the loading screen for a number of presented frames, the front buffer is
// written as "world-shot.png" into the write folder (the program's) and the
// program closes as on a termination signal. Halfway there a ball without a
// model is handed to the module 2.5 units in front of the camera, so the shot
// shows an object the module draws. The world comes from one fixed seed, so no
// ridge of an unlucky world hides the ball. With QY_WORLD_SHOT_DEV set in the
// environment, play is left for the developer camera as soon as it starts and
// the frames are counted there; with QY_WORLD_SHOT_BUILDING set, it is left
// for the building editor through the module's entry, a scheme is laid and the
// mouse pointed at it; with QY_WORLD_SHOT_VIEWER set, it is left for the
// generator viewer through the module's entry and the frames are counted once
// the viewer's run has made its objects; with QY_WORLD_SHOT_TOOLS set, F5 is
// pressed with the developer keys on. A mode left play for counts frames only
// after a step of its own: the play mode's last step published the camera it
// follows, and the next step applies it over whatever the mode set. Run from a
// program folder of its own by the tests.
#include <SDL2/SDL_video.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "d3d_device.h"
#include "gameModes.h"
#include "imageFiles.h"
#include "loadingScreen.h"
#include "misc/qy_fatal.h"
#include "misc/qy_random.h"
#include "programCalls.h"
#include "stepDriver.h"
#include "window.h"
#include "input.h"

// Hands the module a ball of radius 1 2.5 units ahead of the camera (its own
// file: the window header's math and the engine's vectors do not mix).
void place_ball_in_view();
// The building editor entered through the module's entry; its scheme,
// selection, mirror axis and tool laid for the shot, true once the hovered
// cell is picked over it, with the mouse pointed at it on every call
// (worldShotBuilding.cpp).
void enter_building_editor();
bool building_scheme_hovered();
// The shot's file name at the editor's present stage; what the editor shows
// written to the log; after a shot, true when the editor has more to show
// (a world-script reload's stages).
const char* building_shot_name();
void log_building_editor_view();
bool building_editor_goes_on();
// The generator viewer entered through the module's entry with the tree sample
// remembered, and the camera aimed at its objects (worldShotViewer.cpp).
void enter_generator_viewer();
void stand_viewer_objects_on_ground();
bool generator_viewer_shows_objects();
void aim_at_generated_objects();
// F5 with the developer keys on, as the window delivers it (worldShotInput.cpp).
void press_f5(SDL_Window* window, bool down);

namespace {

// Enough for the temporal filters to settle after the first world frame.
constexpr int FRAMES_IN_PLAY = 40;
constexpr uint64_t WORLD_SEED = 7;

AppCalls calls;
void (*program_init_scene)() = nullptr;
bool (*program_present)(bool wait) = nullptr;
int frames_in_play = 0;
float clock_at_switch = 0;  // game_clock when play was left
const bool shot_in_dev_mode = getenv("QY_WORLD_SHOT_DEV") != nullptr;
const bool shot_in_building_editor = getenv("QY_WORLD_SHOT_BUILDING") != nullptr;
const bool shot_with_tools = getenv("QY_WORLD_SHOT_TOOLS") != nullptr;
const bool shot_in_generator_viewer = getenv("QY_WORLD_SHOT_VIEWER") != nullptr;

void write_shot(const char* name) {
  // The capture reads the desktop under the window; the offscreen driver's
  // desktop is only the window's size, so the window goes to its corner.
  SDL_SetWindowPosition(app_hwnd, 0, 0);
  int width = 0, height = 0, pitch = 0;
  uint8_t* pixels = capture_front_buffer(width, height, pitch);
  if (!pixels) fatal("world shot: no front buffer");
  screenshot_to_rgba(pixels, width, height, pitch);
  bool ok = write_png(name, width, height, 4, pixels, pitch);
  release_front_buffer_capture();
  debug("world shot %s", ok ? "written" : "failed");
}

GameMode* shot_mode() {
  if (shot_in_building_editor) return building_editor_mode;
  if (shot_in_generator_viewer) return generator_viewer_mode;
  return shot_in_dev_mode ? dev_mode : play_mode;
}

void leave_play() {
  if (cur_game_mode != play_mode || show_loading_screen) return;
  if (shot_in_dev_mode) set_game_mode(dev_mode);
  if (shot_in_building_editor) enter_building_editor();
  if (shot_in_generator_viewer) enter_generator_viewer();
  clock_at_switch = game_clock;
}

bool present_and_shoot(bool wait) {
  bool presented = program_present(wait);
  leave_play();
  bool playing = cur_game_mode == shot_mode() && !show_loading_screen;
  if (shot_mode() != play_mode) playing = playing && game_clock != clock_at_switch;
  if (shot_in_generator_viewer) {
    stand_viewer_objects_on_ground();
    playing = playing && generator_viewer_shows_objects();
  }
  if (shot_in_building_editor) playing = playing && building_scheme_hovered();
  frames_in_play = playing ? frames_in_play + 1 : 0;
  if (shot_in_generator_viewer && frames_in_play == 1) aim_at_generated_objects();
  if (!shot_in_building_editor && !shot_in_generator_viewer && frames_in_play == FRAMES_IN_PLAY / 2)
    place_ball_in_view();
  if (shot_with_tools && (frames_in_play == FRAMES_IN_PLAY / 2 || frames_in_play == FRAMES_IN_PLAY / 2 + 2))
    press_f5(app_hwnd, frames_in_play == FRAMES_IN_PLAY / 2);
  if (frames_in_play == FRAMES_IN_PLAY) {
    if (shot_in_building_editor) log_building_editor_view();
    write_shot(shot_in_building_editor ? building_shot_name() : "world-shot.png");
    if (shot_in_building_editor && building_editor_goes_on())
      frames_in_play = 0;
    else
      raise(SIGTERM);
  }
  return presented;
}

// The start-up seeded the game at random just before; the scene starts the
// world's generation.
void init_scene_with_seed() {
  game_rnd_seed = WORLD_SEED;
  program_init_scene();
}

}  // namespace

int main(int argc, char** argv) {
  calls = program_calls();
  program_present = calls.loop.present_frame;
  calls.loop.present_frame = present_and_shoot;
  program_init_scene = calls.init_scene;
  calls.init_scene = init_scene_with_seed;
  return app_main(argc, argv, calls);
}
