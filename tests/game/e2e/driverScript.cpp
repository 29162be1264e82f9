#include "driverScript.h"

#include "driverEvents.h"
#include "driverImgui.h"
#include "driverPointer.h"

#include <physfs.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "d3d_device.h"
#include "freeCamera.h"
#include "gameKeys.h"
#include "gameModes.h"
#include "ecs/qy_ecsVisit.h"
#include "gen/gameobjWorldState.h"
#include "imageFiles.h"
#include "loadingScreen.h"
#include "mainLoop.h"
#include "misc/qy_time.h"
#include "updateStats.h"
#include "window.h"
#include "misc/qy_log.h"
#include "misc/qy_memStreams.h"
#include "misc/qy_messages.h"
#include "moduleState.h"
#include "sceneInit.h"
#include "worldStateSave.h"

namespace {

// Long enough for a world's generation at one step per frame on a loaded machine.
constexpr long WAIT_STEPS = 200000;
// A frame that shows what the steps before it asked for comes within a step or
// two whatever the machine's load: far beyond that it never will.
constexpr long DRAWN_STEPS = 100;

GameMode* mode_named(const std::string& name) {
  struct Named {
    const char* name;
    GameMode* mode;
  } modes[] = {{"main_menu", main_menu_mode}, {"play", play_mode},  {"game_menu", game_menu_mode},
               {"universe", universe_mode},   {"warp", warp_mode}, {"showoff", showoff_mode}};
  for (const Named& m : modes)
    if (name == m.name) return m.mode;
  return nullptr;
}

// The module's lookup of a menu element by name.
bool element_rect(const char* name, float rect[4]) {
  using Lookup = bool (*)(const char*, float*);
  auto lookup = reinterpret_cast<Lookup>(get_library_proc(gameobj_dll_handle, "menu_element_rect"));
  return lookup && lookup(name, rect);
}

// What a load gives back of a saved state, apart from the entity ids a load
// renumbers: the terrain block, the state's clock, how many entities there
// are and where the local player stands.
uint64_t state_hash(GameObjWorldState& state) {
  MemOutputStream out;
  serialize(state.earthsea, out);
  serialize(state.stateInfo, out);
  uint64_t entities = state.entityMap.size();
  out.write(&entities, sizeof entities);
  if (const Transform* t = state.getGameObj(local_player).getTransform()) out.write(&t->pos, sizeof t->pos);
  uint64_t h = 0xcbf29ce484222325ull;
  for (int i = 0; i < out.bytes.size(); i++) h = (h ^ out.bytes[i]) * 0x100000001b3ull;
  return h;
}

// Every object's place, turn and velocity in id order: where each object of
// the world went, which the state hash leaves out. Ids are counted from the
// state's lowest: the id counter runs on through the process, so a new world's
// ids start after however many objects the main menu's world (a new one every
// start) had made.
uint64_t objects_hash(GameObjWorldState& state) {
  uint32_t lowest = UINT32_MAX;
  visit_entities<Transform>(state, [&](GameObjId id, Transform&) { lowest = std::min(lowest, id.id); });
  MemOutputStream out;
  visit_entities<Transform>(state, [&](GameObjId id, Transform& t) {
    uint32_t n = id.id - lowest;
    out.write(&n, sizeof n);
    out.write(&t.pos, sizeof t.pos);
    out.write(&t.rot, sizeof t.rot);
    if (const Moving* m = state.getGameObj(id).getMoving()) out.write(&m->vel, sizeof m->vel);
  });
  uint64_t h = 0xcbf29ce484222325ull;
  for (int i = 0; i < out.bytes.size(); i++) h = (h ^ out.bytes[i]) * 0x100000001b3ull;
  return h;
}

// The objects standing within a thousandth of a unit of `at` on every axis.
int objects_at(GameObjWorldState& state, __m128 at) {
  int n = 0;
  visit_entities<Transform>(state, [&](GameObjId, Transform& t) {
    __m128 d = _mm_sub_ps(t.pos, at);
    n += fabsf(getx(d)) < 1e-3f && fabsf(gety(d)) < 1e-3f && fabsf(getz(d)) < 1e-3f;
  });
  return n;
}

// User and system time of all the process's threads: idle workers spin, so it
// shows how many processors the rest of the machine left the game.
double process_cpu_seconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return sec(use.ru_utime) + sec(use.ru_stime);
}

bool write_folder_has(const char* path) {
  PHYSFS_Stat st;
  if (!PHYSFS_stat(path, &st)) return false;
  if (st.filetype != PHYSFS_FILETYPE_DIRECTORY) return true;
  char** files = PHYSFS_enumerateFiles(path);
  bool any = files && files[0];
  PHYSFS_freeList(files);
  return any;
}

}  // namespace

bool DriverScript::load(const char* path) {
  std::ifstream f(path);
  if (!f) return false;
  std::string text;
  for (int number = 1; std::getline(f, text); number++) {
    std::istringstream words(text);
    Line line{number, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    if (!line.words.empty() && line.words[0][0] != '#') lines.push_back(line);
  }
  return true;
}

bool DriverScript::advance() {
  if (!focused) {
    debug("driver: video driver %s", video_driver_name());
    push_focus();
  }
  focused = true;
  undrawnStep = false;
  while (next < lines.size()) {
    int r = run(lines[next]);
    if (r < 0) return false;
    if (r == 0) return true;
    next++;
  }
  return true;
}

void DriverScript::stepEnded() {
  if (!figures.on || show_loading_screen) return;
  // The step just ended: its trackers' times sit at the slot the loop has not yet advanced past.
  auto ms = [](const UpdateStatsTracker& t) { return double(t.history[update_time_index]) * 1e-3; };
  double step = double(get_time_usec(last_update_duration)) * 1e-3;
  figures.steps++;
  figures.stepSum += step;
  figures.stepMax = std::max(figures.stepMax, step);
  figures.head += ms(headTiming);
  figures.tail += ms(tailTiming);
  figures.clone += ms(cloneStateTiming);
  figures.fluid += ms(fsim1Timing) + ms(fsim2Timing);
}

// On the driver's clock a step is due only once a frame was presented, so no
// step comes between a frame's drawing and its presenting: what the steps set
// is as that frame saw it.
void DriverScript::framePresented() {
  if (figures.on) figures.frames++;
  inputUnread = false;
  graphsPresented = show_fps && !show_loading_screen;
}

bool DriverScript::fail(const Line& line, const char* why) {
  debug("driver: line %d failed: %s", line.number, why);
  return false;
}

int DriverScript::run(const Line& line) {
  const std::vector<std::string>& w = line.words;
  const std::string& c = w[0];
  auto arg = [&](size_t i) { return i < w.size() ? w[i].c_str() : ""; };
  // The words after the command as one: key names ("Left Alt") and titles hold spaces.
  auto rest = [&] {
    std::string all;
    for (size_t i = 1; i < w.size(); i++) all += (i > 1 ? " " : "") + w[i];
    return all;
  };
  for (const char* pushing : {"press", "release", "tap", "type", "click", "move", "point"})
    if (c == pushing) inputUnread = true;
  if (c == "wait") {
    GameMode* mode = mode_named(arg(1));
    if (!mode) return fail(line, "no such mode"), -1;
    if (cur_game_mode == mode && !show_loading_screen) {
      debug("driver: %s after %ld steps", arg(1), waitedSteps);
      waitedSteps = 0;
      return 1;
    }
    if (++waitedSteps > WAIT_STEPS) return fail(line, "the mode never came"), -1;
    return 0;
  }
  if (c == "expect_mode") {  // at once: the mode current and no loading screen, or "loading"
    bool loading = std::string(arg(1)) == "loading";
    GameMode* mode = mode_named(arg(1));
    if (!loading && !mode) return fail(line, "no such mode"), -1;
    if (loading ? !show_loading_screen : cur_game_mode != mode || show_loading_screen)
      return fail(line, "another mode is current"), -1;
    return 1;
  }
  if (c == "steps") {
    if (stepsLeft == 0) stepsLeft = atoi(arg(1)) + 1;
    return --stepsLeft == 0 ? 1 : 0;
  }
  if (c == "undrawn") {
    // Mouse look and the menus read input in frames: skipped, it would act late or not at all.
    if (stepsLeft == 0 && inputUnread) return fail(line, "input waits for a frame"), -1;
    if (realClock) return fail(line, "the real clock needs frames"), -1;
    if (stepsLeft == 0) stepsLeft = atoi(arg(1)) + 1;
    undrawnStep = --stepsLeft > 0;
    return undrawnStep ? 0 : 1;
  }
  if (c == "press" || c == "release") {
    int code = key_code(rest().c_str());
    if (code < 0) return fail(line, "no such key"), -1;
    push_key(code, c == "press");
    return 1;
  }
  if (c == "tap") {
    int code = key_code(rest().c_str());
    if (code < 0) return fail(line, "no such key"), -1;
    tapped = !tapped;
    push_key(code, tapped);
    return tapped ? 0 : 1;
  }
  if (c == "type") {
    for (char ch : rest()) {
      char text[2] = {ch, 0};
      int code = char_key_code(ch);
      if (code < 0) return fail(line, "a character without a key"), -1;
      push_text(code, text, char_needs_shift(ch));
    }
    return 1;
  }
  if (c == "click") {
    float r[4];
    if (!element_rect(arg(1), r)) return fail(line, "no such element on the current menu"), -1;
    float mx = (r[0] + r[2]) * 0.5f, my = (r[1] + r[3]) * 0.5f;
    if (!shownAt) return push_click(int(mx), int(my)), 1;
    const float* s = shownRect;
    int sx = int(s[0] + mx * (s[2] - s[0]) / float(d3d_wd)), sy = int(s[1] + my * (s[3] - s[1]) / float(d3d_ht));
    if (!push_screen_click(sx, sy)) return fail(line, "no real pointer"), -1;
    return 1;
  }
  if (c == "shown_at") {
    for (int i = 0; i < 4; i++) shownRect[i] = float(atof(arg(size_t(i + 1))));
    shownAt = true;
    return 1;
  }
  if (c == "screen_lit") {
    long lit = real_screen_lit(atoi(arg(2)), atoi(arg(3)), atoi(arg(4)), atoi(arg(5)));
    if (lit < 0) return fail(line, "the screen cannot be read"), -1;
    debug("driver screen_lit %s %ld", arg(1), lit);
    return 1;
  }
  if (c == "window") {
    int f[4], c[4];
    if (!real_window_frame(app_window_title, f, c)) return fail(line, "the window's frame cannot be read"), -1;
    debug("driver window %s %d %d %d %d client %d %d %d %d", arg(1), f[0], f[1], f[2], f[3], c[0], c[1], c[2], c[3]);
    return 1;
  }
  if (c == "input_at") {
    InputPoint point;
    if (!input_point_named(arg(1), &point)) return fail(line, "no such point of the loop"), -1;
    set_input_point(point);
    return 1;
  }
  if (c == "expect_element" || c == "expect_no_element") {
    float r[4];
    if (element_rect(arg(1), r) != (c == "expect_element"))
      return fail(line, c == "expect_element" ? "no such element on the current menu" : "the element is there"), -1;
    return 1;
  }
  if (c == "move" || c == "point") {
    (c == "move" ? push_relative_motion : push_absolute_motion)(atoi(arg(1)), atoi(arg(2)));
    return 1;
  }
  if (c == "camera") {
    debug("driver camera %s %.4f %.4f %.4f", arg(1), freeCamHA, freeCamVA, freeCamBank);
    return 1;
  }
  if (c == "hash") {
    GameObjWorldState* state = std::string(arg(2)) == "shown" ? render_state_0 : cur_state;
    if (!state) return fail(line, "no world state"), -1;
    debug("driver hash %s %016llx", arg(1), static_cast<unsigned long long>(state_hash(*state)));
    return 1;
  }
  if (c == "objects") {
    if (!cur_state) return fail(line, "no world state"), -1;
    debug("driver objects %s %016llx at %d", arg(1), static_cast<unsigned long long>(objects_hash(*cur_state)),
          cur_state->stateInfo.time);
    return 1;
  }
  if (c == "objects_at") {
    if (!cur_state) return fail(line, "no world state"), -1;
    debug("driver objects_at %s %d", arg(1), objects_at(*cur_state, make_vec4(float(atof(arg(2))), float(atof(arg(3))),
                                                                            float(atof(arg(4))), 1.0f)));
    return 1;
  }
  if (c == "wait_time") {
    if (cur_state && cur_state->stateInfo.time >= atoi(arg(1)) && !show_loading_screen) {
      waitedSteps = 0;
      return 1;
    }
    if (++waitedSteps > WAIT_STEPS) return fail(line, "the world time never came"), -1;
    return 0;
  }
  if (c == "player") {
    if (!cur_state) return fail(line, "no world state"), -1;
    const Transform* t = cur_state->getGameObj(local_player).getTransform();
    if (!t) return fail(line, "no local player"), -1;
    debug("driver player %s %.3f %.3f %.3f %.4f", arg(1), getx(t->pos), gety(t->pos), getz(t->pos), freeCamHA);
    return 1;
  }
  if (c == "error_bar") {
    std::string text;
    {
      std::lock_guard lock(error_message_mutex);
      if (error_message_text.size() > 0) text = &error_message_text[0];
    }
    debug("driver error_bar %s %s", arg(1), text.substr(0, text.find('\n')).c_str());
    return 1;
  }
  if (c == "wait_window" || c == "wait_graphs") {
    std::string title = rest();
    if (c == "wait_window" ? imgui_window_presented(title.c_str()) : graphsPresented) {
      debug("driver: %s after %ld steps", c.c_str(), waitedSteps);
      waitedSteps = 0;
      return 1;
    }
    if (++waitedSteps > DRAWN_STEPS) return fail(line, "the frame never came"), -1;
    return 0;
  }
  if (c == "imgui_window") {
    if (w.size() < 3) return fail(line, "a label and a title"), -1;
    std::string title = rest().substr(w[1].size() + 1);
    ImguiWindowPlace p;
    if (!imgui_window_place(title.c_str(), p)) return fail(line, "the last frame did not show the window"), -1;
    debug("driver imgui_window %s %.0f %.0f %.0f %.0f %.0f %.0f %.0f", arg(1), p.left, p.top, p.right, p.bottom,
          p.titleBottom, p.firstLineTop, p.firstLineBottom);
    return 1;
  }
  if (c == "shot") {  // in any mode, where the screenshot key may not be read
    take_screenshot();
    return 1;
  }
  if (c == "real_clock") {
    realClock = true;
    return 1;
  }
  if (c == "measure") {
    figures = Figures();
    figures.on = true;
    figures.start = get_ref_time();
    figures.cpuStart = process_cpu_seconds();
    return 1;
  }
  if (c == "figures") {
    double seconds = double(get_time_usec(get_ref_time() - figures.start)) * 1e-6;
    double frameMs = 0;
    for (int t : frame_time_history) frameMs += double(t) * 1e-3 / 100;
    double n = figures.steps ? double(figures.steps) : 1;
    double cpus = seconds > 0 ? (process_cpu_seconds() - figures.cpuStart) / seconds : 0.0;
    debug("driver figures %s seconds=%.1f frames=%ld fps=%.1f cur_fps=%d frame_ms=%.1f steps=%ld step_mean_ms=%.2f "
          "step_max_ms=%.2f head_ms=%.2f tail_ms=%.2f clone_ms=%.2f fluid_ms=%.2f cpus=%.2f",
          arg(1), seconds, figures.frames, seconds > 0 ? double(figures.frames) / seconds : 0.0, cur_fps, frameMs,
          figures.steps, figures.stepSum / n, figures.stepMax, figures.head / n, figures.tail / n, figures.clone / n,
          figures.fluid / n, cpus);
    return 1;
  }
  if (c == "expect_file") {
    if (!write_folder_has(arg(1))) return fail(line, "no such file"), -1;
    return 1;
  }
  return fail(line, "unknown command"), -1;
}
