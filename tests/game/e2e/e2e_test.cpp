// The whole game played end to end by the driver in child processes, each run
// from a program folder of its own (hard links to the built one and a copy of
// its shader cache) with a temporary user folder kept across the runs of one
// test, under the offscreen video driver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "programRun.h"
#include "virtualDisplay.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

namespace fs = std::filesystem;
using namespace program_run;

namespace {

// Generous: every run generates a world or two on a shared machine.
constexpr int RUN_SECONDS = 600;

struct DriverRun : ProgramRun {
  // "driver <kind> <label> <rest>" lines' rest, by label.
  std::string logged(const char* kind, const char* label) const {
    std::string key = std::string("driver ") + kind + " " + label + " ";
    size_t at = log.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    return log.substr(at, log.find('\n', at) - at);
  }
};

class EndToEnd : public ::testing::Test {
 protected:
  ProgramHome folder{"qy_e2e_", PROGRAM_DIR};
  const fs::path& home = folder.home;
  const fs::path& program = folder.program;

  void SetUp() override { fs::create_hard_link(GAME_DRIVER, program / "game_driver"); }

  fs::path userFolder() const { return folder.userFolder(); }

  // Ahead of the settings earlier runs saved, whose own "devkeys" would count first.
  void turnOnDevkeys() {
    const std::string settings = read_file(userFolder() / "settings.cfg");
    std::ofstream(userFolder() / "settings.cfg") << "devkeys = 1\n" << settings;
  }

  // The driver with `script`; the log is the run's own (the previous one's removed).
  DriverRun run(const std::string& script, std::vector<const char*> args = {},
                std::vector<std::pair<const char*, std::string>> env = {}) {
    fs::path scriptFile = home / "script.txt";
    std::ofstream(scriptFile) << script;
    fs::remove(userFolder() / "log.txt");
    args.insert(args.begin(), {"-win", "-360", "-gfx-low"});
    env.push_back({"QY_DRIVER_SCRIPT", scriptFile.string()});
    DriverRun r;
    static_cast<ProgramRun&>(r) = folder.run("game_driver", std::move(args), nullptr, RUN_SECONDS, env);
    return r;
  }
};

// x y z heading
std::vector<float> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<float> v;
  for (float f; in >> f;) v.push_back(f);
  return v;
}

// From the main menu, a new sandbox game in slot 1 from seed 12345 started.
const std::string new_sandbox_game = R"(
wait main_menu
click new_game
steps 2
click sandbox
click slot_1
click seed
type 12345
click start
)";

// A new sandbox game in slot 1 from seed 12345, played a while holding W (the
// mouse moving), its screenshot taken, saved from the game menu, resumed, and
// quit from the menu again.
const std::string new_game_script = new_sandbox_game + R"(wait play
steps 10
player start
press W
move 80 0
steps 100
move 80 0
steps 100
release W
player moved
tap PrintScreen
steps 3
expect_file shots
tap Escape
wait game_menu
steps 3
click save
steps 3
hash saved current
player saved
expect_file saves/1/world
click resume
steps 3
expect_mode play
tap Escape
wait game_menu
steps 3
click quit
steps 100
)";

// Slot 1 loaded from the load screen: the click is read in the next step's
// frame and the load runs as the step after starts, so two steps on the state
// shown is the one read from the file.
const std::string load_slot_1 = R"(
wait main_menu
click load_game
steps 2
click load_1
steps 2
hash loaded shown
player loaded
)";

void expect_a_real_shot(const fs::path& shots) {
  ASSERT_TRUE(fs::exists(shots));
  fs::path shot;
  for (const auto& e : fs::directory_iterator(shots)) shot = e.path();
  ASSERT_EQ(shot.extension(), ".png");
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load(shot.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  std::vector<uint32_t> texels(size_t(w) * size_t(h));
  memcpy(texels.data(), pixels, texels.size() * 4);
  stbi_image_free(pixels);
  // The frame fills the picture: each quarter holds part of the world.
  for (int q = 0; q < 4; q++) {
    std::vector<uint32_t> quarter;
    for (int y = (q / 2) * h / 2; y < (q / 2 + 1) * h / 2; y++)
      for (int x = (q % 2) * w / 2; x < (q % 2 + 1) * w / 2; x++) quarter.push_back(texels[size_t(y) * w + x]);
    std::sort(quarter.begin(), quarter.end());
    EXPECT_GT(std::unique(quarter.begin(), quarter.end()) - quarter.begin(), 10) << "quarter " << q;
  }
  std::sort(texels.begin(), texels.end());
  EXPECT_GT(std::unique(texels.begin(), texels.end()) - texels.begin(), 100);
  fs::create_directories(TEST_OUTPUT_DIR);
  fs::copy_file(shot, fs::path(TEST_OUTPUT_DIR) / "play.png", fs::copy_options::overwrite_existing);
}

std::vector<fs::path> shots_in_order(const fs::path& shots) {
  std::vector<fs::path> taken;
  if (fs::exists(shots))
    for (const auto& e : fs::directory_iterator(shots)) taken.push_back(e.path());
  std::sort(taken.begin(), taken.end());
  return taken;
}

std::vector<uint32_t> load_texels(const fs::path& png, int& w, int& h) {
  int n = 0;
  stbi_uc* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
  if (!pixels) return {};
  std::vector<uint32_t> texels(size_t(w) * size_t(h));
  memcpy(texels.data(), pixels, texels.size() * 4);
  stbi_image_free(pixels);
  return texels;
}

// The play map over the world at 640 x 360: 288 pixels square in the middle
// (176 to 463 across, 36 to 323 down) in a dark frame two pixels wide, a
// picture of the land covering what the world showed there a moment before.
void expect_the_map_in_the_middle(const fs::path& withMap, const fs::path& without) {
  int w = 0, h = 0, w0 = 0, h0 = 0;
  std::vector<uint32_t> map = load_texels(withMap, w, h), play = load_texels(without, w0, h0);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 360);
  ASSERT_EQ(map.size(), play.size());
  auto brightest = [&](int x, int y) {
    uint32_t c = map[size_t(y * w + x)];
    return std::max({int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255)});
  };
  int lightFrame = 0;
  for (int y = 40; y < 320; y++) lightFrame += (brightest(175, y) > 96) + (brightest(464, y) > 96);
  EXPECT_LT(lightFrame, 20) << "the map's frame";
  std::vector<uint32_t> inside;
  for (int y = 40; y < 320; y++)
    for (int x = 180; x < 460; x++) inside.push_back(map[size_t(y * w + x)]);
  std::sort(inside.begin(), inside.end());
  EXPECT_GT(std::unique(inside.begin(), inside.end()) - inside.begin(), 500) << "the map is not a picture";
  int changed = 0;
  for (int y = 36; y < 324; y++)
    for (int x = 176; x < 464; x++) changed += map[size_t(y * w + x)] != play[size_t(y * w + x)];
  EXPECT_GT(changed, 288 * 288 * 9 / 10) << "the map covers its square";
  fs::create_directories(TEST_OUTPUT_DIR);
  fs::copy_file(withMap, fs::path(TEST_OUTPUT_DIR) / "play-map.png", fs::copy_options::overwrite_existing);
}

// Under a real X server (Xvfb, which scripts/setup installs), the pointer
// the server's own: a real X11 window that plays, turns, shoots and saves
// from the game menu; quit and started again, the game loads back to the
// place where it was saved.
TEST_F(EndToEnd, InARealX11WindowANewGamePlaysSavesAndLoadsBack) {
  folder.erodeLess();
  VirtualDisplay display;
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  const std::vector<std::pair<const char*, std::string>> x11 = {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}};
  DriverRun r = run(new_game_script, {}, x11);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"driver: video driver x11", "driver: main_menu after", "driver: play after",
                               "screenshot captured", "driver hash saved"}));
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
  std::vector<float> start = numbers(r.logged("player", "start")), moved = numbers(r.logged("player", "moved"));
  ASSERT_EQ(start.size(), 4u) << r.log;
  ASSERT_EQ(moved.size(), 4u) << r.log;
  EXPECT_GT(std::hypot(moved[0] - start[0], moved[2] - start[2]), 1.0f) << "the player walked";
  EXPECT_GT(std::fabs(moved[3] - start[3]), 0.05f) << "the mouse turned the player";
  std::vector<fs::path> shots = shots_in_order(write_folder(r.log) / "shots");
  ASSERT_EQ(shots.size(), 1u);
  int w = 0, h = 0;
  std::vector<uint32_t> texels = load_texels(shots[0], w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  std::sort(texels.begin(), texels.end());
  EXPECT_GT(std::unique(texels.begin(), texels.end()) - texels.begin(), 100) << "not one colour";

  DriverRun loaded = run(load_slot_1 + "wait play\ntap Escape\nwait game_menu\nsteps 3\nclick quit\nsteps 100\n", {}, x11);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.log;
  EXPECT_FALSE(r.logged("hash", "saved").empty());
  EXPECT_EQ(loaded.logged("hash", "loaded"), r.logged("hash", "saved")) << loaded.log;
  std::vector<float> saved = numbers(r.logged("player", "saved")), back = numbers(loaded.logged("player", "loaded"));
  ASSERT_EQ(saved.size(), 4u) << r.log;
  ASSERT_EQ(back.size(), 4u) << loaded.log;
  EXPECT_LT(std::hypot(back[0] - saved[0], back[2] - saved[2]), 0.01f) << "the same place";
}

// Full screen at 1280 x 720 on a 1600 x 1000 desktop whose mode is not
// switched (Xvfb has one), under a window manager: the picture is shown 1.25
// times larger with its aspect kept, across the screen between black bars of
// 50 rows, and a click on a drawn button acts on that button.
TEST_F(EndToEnd, FullScreenOnALargerDesktopAClickActsOnTheButtonDrawnUnderIt) {
  folder.erodeLess();
  VirtualDisplay display("1600x1000x24", true);
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  ASSERT_TRUE(display.windowManaged) << "no openbox (scripts/setup installs it)";
  DriverRun r = run(R"(
wait main_menu
steps 3
screen_lit above 0 0 1600 50
screen_lit picture 0 50 1600 950
screen_lit below 0 950 1600 1000
shown_at 0 50 1600 950
click credits
steps 4
expect_element back
click back
steps 4
expect_element credits
click quit
steps 100
)",
                    {"-fullscr", "-720"}, {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}});
  EXPECT_EQ(r.logged("screen_lit", "above"), "0") << "the bar above";
  EXPECT_EQ(r.logged("screen_lit", "below"), "0") << "the bar below";
  EXPECT_GT(atol(r.logged("screen_lit", "picture").c_str()), 1600 * 900 * 9 / 10) << "the picture between them";
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"starting d3d in 1280x720", "driver: video driver x11", "driver: main_menu after"}));
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
}

// Full screen at 1280 x 1024 on a 1600 x 1000 desktop under a window manager:
// Alt+Enter leaves for a window that fits the desktop, frame and all, and
// Alt+Enter again comes back to full screen over the whole desktop without a
// frame, the picture between black bars of 175 columns.
TEST_F(EndToEnd, FullScreenLargerThanTheDesktopLeavesForAWindowThatFitsAndComesBack) {
  folder.erodeLess();
  VirtualDisplay display("1600x1000x24", true);
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  ASSERT_TRUE(display.windowManaged) << "no openbox (scripts/setup installs it)";
  const char* altEnter = "press Left Alt\ntap Return\nrelease Left Alt\nsteps 30\n";
  DriverRun r = run(std::string("wait main_menu\nsteps 3\nwindow start\n") + altEnter + "window windowed\n" + altEnter +
                        R"(window back
screen_lit left 0 0 175 1000
screen_lit picture 175 0 1425 1000
screen_lit right 1425 0 1600 1000
shown_at 175 0 1425 1000
click quit
steps 100
)",
                    {"-fullscr", "-1024"}, {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  // Where a window lies on the screen: its frame, then its client area.
  auto placed = [&](const char* label) {
    std::string text = r.logged("window", label);
    size_t client = text.find(" client ");
    return std::make_pair(numbers(text.substr(0, client)), numbers(text.substr(client + 8)));
  };
  const std::vector<float> desktop = {0, 0, 1600, 1000};
  EXPECT_EQ(placed("start"), std::make_pair(desktop, desktop)) << r.log;
  auto [frame, client] = placed("windowed");
  ASSERT_EQ(frame.size(), 4u) << r.log;
  ASSERT_EQ(client.size(), 4u) << r.log;
  EXPECT_GE(frame[0], 0) << "inside the desktop";
  EXPECT_GE(frame[1], 0) << "inside the desktop";
  EXPECT_LE(frame[2], 1600) << "inside the desktop";
  EXPECT_LE(frame[3], 1000) << "inside the desktop";
  EXPECT_GT(client[1], frame[1]) << "under a title bar";
  EXPECT_EQ(placed("back"), std::make_pair(desktop, desktop)) << r.log;
  EXPECT_EQ(r.logged("screen_lit", "left"), "0") << "the bar on the left";
  EXPECT_EQ(r.logged("screen_lit", "right"), "0") << "the bar on the right";
  EXPECT_GT(atol(r.logged("screen_lit", "picture").c_str()), 1250 * 1000 * 9 / 10) << "the picture between them";
  EXPECT_TRUE(in_order(r.log, {"starting d3d in 1280x1024", "resized d3d to 1280x1024 windowed",
                               "resized d3d to 1280x1024 fullscreen"}));
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Play hides the cursor for mouse look; the menus after it take the pointer
// where the player moves it: "Resume" resumes (the hidden cursor's spot, the
// window's middle, is over "Leave world"), and back on the universe screen
// from the warp another world's icon enters that world. The game menu over
// that screen offers nothing to leave: each world is left once.
TEST_F(EndToEnd, InARealX11WindowTheMenusAfterPlayTakeThePointer) {
  folder.erodeLess();
  VirtualDisplay display;
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  DriverRun r = run(R"(
wait universe
steps 3
click world_2
wait play
steps 5
move 80 0
steps 5
tap Escape
wait game_menu
steps 3
click resume
steps 3
expect_mode play
move 80 0
steps 5
tap Escape
wait game_menu
steps 3
click leave_world
wait warp
wait universe
steps 3
click world_4
steps 5
expect_mode loading
wait play
steps 3
tap Escape
wait game_menu
steps 3
click leave_world
wait warp
wait universe
steps 3
tap Escape
wait game_menu
steps 3
expect_no_element leave_world
shot
click resume
steps 3
expect_mode universe
tap Escape
wait game_menu
steps 3
click quit
steps 100
)",
                    {"-start", "explore", "-slot", "1"}, {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"driver: video driver x11", "driver: play after", "driver: warp after",
                               "driver: universe after", "world 'game' generated", "driver: play after"}));
  EXPECT_EQ(count_of(r.log, "exit_world:"), 2) << r.log;
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
  // The menu over the screen: the screen's dark blue (0x001133) around it,
  // under the menu's shade, not the world left.
  std::vector<fs::path> shots = shots_in_order(write_folder(r.log) / "shots");
  ASSERT_EQ(shots.size(), 1u);
  int w = 0, h = 0;
  std::vector<uint32_t> menu = load_texels(shots[0], w, h);
  ASSERT_EQ(menu.size(), size_t(w) * size_t(h));
  for (int y : {4, h - 5})
    for (int x : {4, w - 5}) {
      uint32_t c = menu[size_t(y * w + x)];  // RGBA bytes
      int r = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
      EXPECT_TRUE(r == 0 && b >= 0x20 && b <= 0x33 && std::abs(3 * g - b) <= 3) << std::hex << c << " at " << x << "," << y;
    }
}

// The attract view hides the cursor; W hands the view over to play with a
// level camera, and a pointer that reports absolute positions (a tablet's, a
// remote desktop's) still turns it.
TEST_F(EndToEnd, InARealX11WindowTheAttractViewHandsOverALevelViewThatTheMouseTurns) {
  folder.erodeLess();
  VirtualDisplay display;
  ASSERT_FALSE(display.name.empty()) << "no Xvfb (scripts/setup installs it)";
  DriverRun r = run(R"(
wait main_menu
click attract
wait showoff
steps 20
press W
wait play
release W
steps 5
camera handed
player before
point 150 0
steps 5
player turned
tap Escape
wait game_menu
steps 3
click quit
steps 100
)",
                    {}, {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  std::vector<float> handed = numbers(r.logged("camera", "handed"));
  std::vector<float> before = numbers(r.logged("player", "before")), turned = numbers(r.logged("player", "turned"));
  ASSERT_EQ(handed.size(), 3u) << r.log;
  ASSERT_EQ(before.size(), 4u) << r.log;
  ASSERT_EQ(turned.size(), 4u) << r.log;
  EXPECT_EQ(handed[2], 0.0f) << "the horizon is level";
  EXPECT_GT(std::fabs(turned[3] - before[3]), 0.05f) << "the pointer turned the view";
}

// Loaded, the world shows in the world script's window of the developer tools
// (the window tells how the world was made, which its save keeps).
TEST_F(EndToEnd, ANewGamePlaysSavesQuitsAndLoadsTheSavedState) {
  folder.erodeLess();
  DriverRun first = run(new_game_script);
  ASSERT_EQ(first.exitCode, 0) << first.log;
  EXPECT_TRUE(in_order(first.log, {"world 'main_menu' generated", "driver: main_menu after", "new game in mode sandbox, slot 1, game_rnd_seed=12345",
                                   "world 'game' generated", "driver: play after", "screenshot captured",
                                   "driver hash saved"}));
  EXPECT_TRUE(in_order(first.log, shutdown_lines));
  std::vector<float> start = numbers(first.logged("player", "start")), moved = numbers(first.logged("player", "moved"));
  ASSERT_EQ(start.size(), 4u) << first.log;
  ASSERT_EQ(moved.size(), 4u) << first.log;
  EXPECT_GT(std::hypot(moved[0] - start[0], moved[2] - start[2]), 1.0f);
  expect_a_real_shot(write_folder(first.log) / "shots");

  turnOnDevkeys();
  DriverRun second = run(load_slot_1 + R"(wait play
steps 5
tap F5
wait_window World script
tap F5
steps 2
tap Escape
wait game_menu
click leave_world
wait warp
wait play
tap Escape
wait game_menu
click quit
steps 100
)");
  ASSERT_EQ(second.exitCode, 0) << second.log;
  EXPECT_FALSE(first.logged("hash", "saved").empty());
  EXPECT_EQ(second.logged("hash", "loaded"), first.logged("hash", "saved")) << second.log;
  // Left through the warp: without a universe a new world is generated.
  EXPECT_TRUE(in_order(second.log, {"loading world from", "driver: play after", "driver: warp after",
                                    "world 'game' generated", "driver: play after"}));
  EXPECT_TRUE(in_order(second.log, shutdown_lines));
}

// The same game in the explore mode: the new game opens the universe screen,
// a world clicked there is played (the map held open for a shot), saved with
// the universe and quit; loaded again, the state read from the world's file is
// the saved one, and leaving through the warp comes back to the screen.
TEST_F(EndToEnd, AUniverseGamePlaysSavesQuitsLoadsAndLeavesThroughTheWarp) {
  folder.erodeLess();
  DriverRun first = run(R"(
wait main_menu
click new_game
steps 2
click explore
click slot_1
click seed
type 12345
click start
wait universe
steps 3
click world_2
wait play
steps 10
player start
press W
move 80 0
steps 100
move 80 0
steps 100
release W
player moved
tap PrintScreen
steps 3
expect_file shots
press Tab
steps 3
shot
release Tab
tap Escape
wait game_menu
click save
steps 3
hash saved current
expect_file saves/1/w002
click quit
steps 100
)");
  ASSERT_EQ(first.exitCode, 0) << first.log;
  EXPECT_TRUE(in_order(first.log, {"driver: main_menu after", "new game in mode explore, slot 1, game_rnd_seed=12345",
                                   "driver: universe after", "world 'game' generated", "driver: play after",
                                   "screenshot captured", "driver hash saved"}));
  EXPECT_TRUE(in_order(first.log, shutdown_lines));
  std::vector<float> start = numbers(first.logged("player", "start")), moved = numbers(first.logged("player", "moved"));
  ASSERT_EQ(start.size(), 4u) << first.log;
  ASSERT_EQ(moved.size(), 4u) << first.log;
  EXPECT_GT(std::hypot(moved[0] - start[0], moved[2] - start[2]), 1.0f) << "the player walked";
  EXPECT_GT(std::fabs(moved[3] - start[3]), 0.05f) << "the mouse turned the player";
  std::vector<fs::path> shots = shots_in_order(write_folder(first.log) / "shots");
  ASSERT_EQ(shots.size(), 2u);
  expect_the_map_in_the_middle(shots[1], shots[0]);

  DriverRun second = run(R"(
wait main_menu
click load_game
steps 2
click load_1
steps 2
hash loaded shown
wait play
steps 5
tap Escape
wait game_menu
click leave_world
wait warp
wait universe
steps 3
tap Escape
wait game_menu
click quit
steps 100
)");
  ASSERT_EQ(second.exitCode, 0) << second.log;
  EXPECT_FALSE(first.logged("hash", "saved").empty());
  EXPECT_EQ(second.logged("hash", "loaded"), first.logged("hash", "saved")) << second.log;
  EXPECT_TRUE(in_order(second.log, {"loading world from", "driver: play after", "driver: warp after",
                                    "driver: universe after"}));
  EXPECT_TRUE(in_order(second.log, shutdown_lines));
}

// The shots of a run in the order they were taken, copied under the test
// output's names; each must be a real picture with `minColours` colours at least.
void keep_shots(const fs::path& shots, const std::vector<const char*>& names, int minColours) {
  ASSERT_TRUE(fs::exists(shots));
  std::vector<fs::path> taken;
  for (const auto& e : fs::directory_iterator(shots)) taken.push_back(e.path());
  std::sort(taken.begin(), taken.end());
  ASSERT_EQ(taken.size(), names.size());
  fs::create_directories(TEST_OUTPUT_DIR);
  for (size_t i = 0; i < taken.size(); i++) {
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(taken[i].c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr) << taken[i];
    std::vector<uint32_t> texels(size_t(w) * size_t(h));
    memcpy(texels.data(), pixels, texels.size() * 4);
    stbi_image_free(pixels);
    std::sort(texels.begin(), texels.end());
    EXPECT_GE(std::unique(texels.begin(), texels.end()) - texels.begin(), minColours) << names[i];
    fs::copy_file(taken[i], fs::path(TEST_OUTPUT_DIR) / names[i], fs::copy_options::overwrite_existing);
  }
}

// A new game of the explore mode opens on the universe screen; a world clicked
// there is generated and played; leaving it through the warp saves it and comes
// back to the screen. Loading the slot opens the screen again, and the same
// world, clicked again, is read from its file.
TEST_F(EndToEnd, AUniverseIsEnteredLeftThroughTheWarpAndLoadedAgain) {
  folder.erodeLess();
  DriverRun first = run(R"(
wait universe
steps 5
tap PrintScreen
steps 3
expect_file saves/1/uni
click world_2
wait play
steps 5
shot
tap Escape
wait game_menu
click leave_world
wait warp
steps 5
shot
wait universe
steps 3
shot
expect_file saves/1/w002
tap Escape
wait game_menu
click quit
steps 100
)",
                        {"-start", "explore", "-slot", "1"});
  ASSERT_EQ(first.exitCode, 0) << first.log;
  EXPECT_TRUE(in_order(first.log, {"driver: universe after", "world 'game' generated", "driver: play after",
                                    "driver: warp after", "driver: universe after"}));
  EXPECT_EQ(first.log.find("loaded world #"), std::string::npos) << first.log;
  keep_shots(write_folder(first.log) / "shots",
             {"universe-screen.png", "explore-world.png", "warp.png", "universe-after-warp.png"}, 20);
  // Back from the warp the screen is the universe's dark blue again, not the
  // warp's last frame under the icons.
  std::vector<fs::path> shots = shots_in_order(write_folder(first.log) / "shots");
  ASSERT_EQ(shots.size(), 4u);
  int w = 0, h = 0;
  std::vector<uint32_t> after = load_texels(shots[3], w, h);
  ASSERT_EQ(after.size(), size_t(w) * size_t(h));
  for (int y : {4, h - 5})
    for (int x : {4, w - 5}) EXPECT_EQ(after[size_t(y * w + x)] & 0xFFFFFF, 0x331100u) << x << "," << y;  // RGBA bytes

  DriverRun second = run(R"(
wait universe
steps 3
click world_2
wait play
tap Escape
wait game_menu
click quit
steps 100
)",
                         {"-slot", "1"});
  ASSERT_EQ(second.exitCode, 0) << second.log;
  EXPECT_TRUE(in_order(second.log, {"driver: universe after", "loaded world #2", "driver: play after"}));
  EXPECT_EQ(second.log.find("world 'game' generated"), std::string::npos) << second.log;
  EXPECT_TRUE(in_order(second.log, shutdown_lines));
}

// The rest of each line holding `key`, in the order logged.
std::vector<std::string> logged_after(const std::string& log, const std::string& key) {
  std::vector<std::string> found;
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at)) {
    at += key.size();
    found.push_back(log.substr(at, log.find('\n', at) - at));
  }
  return found;
}

// What enter_world asks get_player_pos() is the entered world's own start, as
// its generation stored it: on its first entry, entered again from its file
// after another world was made, in a game loaded from its slot, and in a world
// made after one was read.
TEST_F(EndToEnd, EnterWorldAnswersTheEnteredWorldsOwnStart) {
  folder.erodeLess();
  folder.replaceFile("gen/main.nut", read_file(program / "gen/main.nut") + R"(
function logged_world() { return "universe" in getroottable() && universe != null ? universe.enteredWorld : -1 }
function log_start(what) {
  local p = get_player_pos()
  debug(format("start %s %d: %.2f %.2f", what, logged_world(), getx(p), getz(p)))
}
sample_generate_world <- generate_world
function generate_world(name) {
  sample_generate_world(name)
  log_start("generated")
}
sample_enter_world <- enter_world
function enter_world() {
  sample_enter_world()
  log_start("entered")
}
)");
  const std::string leave = "tap Escape\nwait game_menu\nclick leave_world\nwait warp\nwait universe\nsteps 3\n";
  const std::string quit = "tap Escape\nwait game_menu\nclick quit\nsteps 100\n";
  DriverRun first = run("wait universe\nsteps 3\nclick world_1\nwait play\n" + leave + "click world_2\nwait play\n" +
                            leave + "click world_1\nwait play\n" + quit,
                        {"-start", "explore", "-slot", "1"});
  ASSERT_EQ(first.exitCode, 0) << first.log;
  DriverRun loaded = run("wait universe\nsteps 3\nclick world_1\nwait play\n" + leave + "click world_0\nwait play\n" + quit,
                         {"-slot", "1"});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.log;
  EXPECT_TRUE(in_order(loaded.log, {"loaded world #1", "start entered 1:", "start generated 0:"})) << loaded.log;

  // By world, its "world: x z" as logged.
  std::map<std::string, std::string> starts;
  std::vector<std::string> entered;
  for (const DriverRun* r : {&first, &loaded}) {
    for (const std::string& g : logged_after(r->log, "start generated ")) starts[g.substr(0, 1)] = g;
    for (const std::string& e : logged_after(r->log, "start entered ")) entered.push_back(e);
  }
  ASSERT_EQ(starts.size(), 3u);
  // Else a start answered for the wrong world could pass.
  EXPECT_NE(starts["0"].substr(3), starts["1"].substr(3));
  EXPECT_NE(starts["1"].substr(3), starts["2"].substr(3));
  EXPECT_EQ(entered, (std::vector<std::string>{starts["1"], starts["2"], starts["1"], starts["1"], starts["0"]}));
}

// A world file cut short is set aside, or one lost is missed, and the world
// is generated again on entry from that world's own seed: the player gets back
// the world that was lost, not another one. The first world as well as a later
// one, each in a slot of its own.
TEST_F(EndToEnd, ATruncatedOrLostWorldIsGeneratedAgainAsTheSameWorld) {
  folder.erodeLess();
  struct Case {
    int world;
    const char* slot;
    std::vector<bool> cutShort;  // each run after the first: its file cut short, else removed
  } cases[] = {{2, "1", {true}}, {0, "2", {true, false}}};
  for (const Case& c : cases) {
    const std::string index = std::to_string(c.world);
    SCOPED_TRACE("world " + index);
    const std::string enter = "wait universe\nsteps 3\nclick world_" + index +
                              "\nwait play\nsteps 5\nhash entered current\ntap Escape\nwait game_menu\nclick quit\n"
                              "steps 100\n";
    DriverRun first = run(enter, {"-start", "explore", "-slot", c.slot});
    ASSERT_EQ(first.exitCode, 0) << first.log;
    ASSERT_FALSE(first.logged("hash", "entered").empty()) << first.log;
    char name[8];
    snprintf(name, sizeof name, "w%03d", c.world);
    const fs::path world = write_folder(first.log) / "saves" / c.slot / name, bad = world.string() + ".bad";
    for (bool cutShort : c.cutShort) {
      SCOPED_TRACE(cutShort ? "cut short" : "lost");
      fs::remove(bad);
      if (cutShort)
        fs::resize_file(world, fs::file_size(world) / 2);
      else
        fs::remove(world);
      DriverRun again = run(enter, {"-slot", c.slot});
      ASSERT_EQ(again.exitCode, 0) << again.log;
      EXPECT_EQ(fs::exists(bad), cutShort);
      EXPECT_TRUE(in_order(again.log, {"driver: universe after", "world 'game' generated", "driver: play after"}));
      EXPECT_EQ(again.logged("hash", "entered"), first.logged("hash", "entered"));
    }
  }
}

// On the Controls screen the click that picks a key box binds nothing; the key
// pressed next over the box is bound. Escape leaves Controls and Credits for
// the main menu.
TEST_F(EndToEnd, ControlsBindTheKeyPressedAfterTheClickAndEscapeLeavesSubMenus) {
  folder.erodeLess();
  DriverRun r = run(R"(
wait main_menu
steps 3
click controls
steps 3
click B_forward
steps 3
click B_back
steps 3
tap K
steps 3
tap Escape
steps 3
expect_element credits
click credits
steps 3
tap Escape
steps 3
expect_element credits
click quit
steps 100
)");
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const std::string settings = read_file(userFolder() / "settings.cfg");
  EXPECT_EQ(settings.find("B_forward"), std::string::npos) << settings;
  EXPECT_NE(settings.find("B_back=#75\n"), std::string::npos) << settings;
}

std::map<fs::path, std::string> files_under(const fs::path& dir) {
  std::map<fs::path, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path()] = read_file(e.path());
  return files;
}

// The error bar's lower edge in a 640 x 360 shot: the row after the first run
// of rows more than half of whose pixels are the bar's dark red (0xCC660000
// over whatever lies under it; RGBA bytes here); 0 without one. Its top rows
// may be tinted (by ImGui's lines along the menu bar, say): the lower edge is
// sharp.
int error_bar_bottom(const std::vector<uint32_t>& texels) {
  auto bar = [](uint32_t c) {
    int r = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
    return r >= 80 && r <= 140 && g <= 64 && b <= 64 && r - std::max(g, b) >= 30;
  };
  bool inside = false;
  for (int y = 0; y < 360; y++) {
    int n = 0;
    for (int x = 0; x < 640; x++) n += bar(texels[size_t(y * 640 + x)]);
    if (n > 320) inside = true;
    if (n <= 320 && inside) return y;
  }
  return inside ? 360 : 0;
}

// A start the command line asks for and the game cannot make opens the main
// menu with the reason on the bar, naming the slots or modes there are: an
// empty slot, a mode there is none of (named with the modes a player can
// start, in New game's order), an argument that is no slot. No game is started.
TEST_F(EndToEnd, AStartTheGameCannotMakeOpensTheMainMenuWithTheReason) {
  folder.erodeLess();
  struct Start {
    std::vector<const char*> args;
    const char* reason;
  } const starts[] = {
      {{"-slot", "3"}, "No saved game in slot 3; no slot holds a saved game"},
      {{"-start", "sandbx"}, "No gameplay mode \"sandbx\" in gameModes; the modes are: explore sandbox arena"},
      {{"-slot", "abc"}, "-slot takes a slot number, not \"abc\"; no slot holds a saved game"},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.args[1]);
    DriverRun r = run("wait main_menu\nerror_bar at_start\nclick quit\nsteps 100\n", s.args);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.logged("error_bar", "at_start"), s.reason) << r.log;
    EXPECT_EQ(r.log.find("world 'game'"), std::string::npos) << r.log;
  }
}

// Slot 2 holds slot 1's game with its world file cut in half: loading it from
// the menu or with "-slot 2" shows why and opens the main menu; no slot's file
// changes, and a new game still starts. With the developer tools up the bar
// lies whole below their menu bar: from its lower edge down, as many rows as
// it takes at the screen's top without them.
TEST_F(EndToEnd, ADamagedSlotShowsWhyTouchesNoSlotAndANewGameStillStarts) {
  folder.erodeLess();
  DriverRun first = run(R"(
wait main_menu
click new_game
steps 2
click sandbox
click slot_1
click start
wait play
steps 5
tap Escape
wait game_menu
click save
steps 3
expect_file saves/1/world
click quit
steps 100
)");
  ASSERT_EQ(first.exitCode, 0) << first.log;
  fs::path saves = write_folder(first.log) / "saves";
  fs::copy(saves / "1", saves / "2", fs::copy_options::recursive);
  fs::resize_file(saves / "2" / "world", fs::file_size(saves / "2" / "world") / 2);
  std::map<fs::path, std::string> before = files_under(saves);

  DriverRun fromMenu = run(R"(
wait main_menu
click load_game
steps 2
click load_2
steps 5
wait main_menu
error_bar after_load
click new_game
steps 2
click sandbox
click slot_3
click start
wait play
tap Escape
wait game_menu
click quit
steps 100
)");
  ASSERT_EQ(fromMenu.exitCode, 0) << fromMenu.log;
  EXPECT_EQ(fromMenu.logged("error_bar", "after_load"), "Error loading the world:") << fromMenu.log;
  EXPECT_TRUE(in_order(fromMenu.log, {"loading world from", "world 'main_menu' generated", "world 'game' generated"}));

  turnOnDevkeys();
  DriverRun fromStart = run(R"(
wait main_menu
error_bar at_start
steps 3
shot
tap F5
wait_window ##MainMenuBar
steps 3
imgui_window menu_bar ##MainMenuBar
shot
tap F5
steps 2
click quit
steps 100
)",
                            {"-slot", "2"});
  ASSERT_EQ(fromStart.exitCode, 0) << fromStart.log;
  EXPECT_EQ(fromStart.logged("error_bar", "at_start"), "Error loading the world:") << fromStart.log;
  std::vector<fs::path> shots = shots_in_order(write_folder(fromStart.log) / "shots");
  ASSERT_EQ(shots.size(), 2u) << fromStart.log;
  int w = 0, h = 0;
  const std::vector<uint32_t> plain = load_texels(shots[0], w, h), withTools = load_texels(shots[1], w, h);
  ASSERT_EQ(plain.size(), size_t(640 * 360));
  ASSERT_EQ(withTools.size(), plain.size());
  const std::vector<float> menuBar = numbers(fromStart.logged("imgui_window", "menu_bar"));
  ASSERT_EQ(menuBar.size(), 7u) << fromStart.log;
  // Without the tools the bar hangs from the screen's top: its height is its lower edge.
  const int height = error_bar_bottom(plain), belowMenu = error_bar_bottom(withTools);
  EXPECT_GT(height, 20);
  EXPECT_EQ(belowMenu - height, int(std::ceil(menuBar[3])))
      << "the bar's top edge; the menu bar ends at " << menuBar[3] << ", the bar at " << belowMenu;
  fs::create_directories(TEST_OUTPUT_DIR);
  fs::copy_file(shots[0], fs::path(TEST_OUTPUT_DIR) / "error-bar.png", fs::copy_options::overwrite_existing);
  fs::copy_file(shots[1], fs::path(TEST_OUTPUT_DIR) / "error-bar-under-tools.png", fs::copy_options::overwrite_existing);

  std::map<fs::path, std::string> after = files_under(saves);
  for (const auto& [path, bytes] : before) EXPECT_EQ(after[path], bytes) << path;
}

// A player's click may reach the window at any moment, not only where the
// script runs: between steps, right after a step cleared its input, right
// after a frame. Wherever it lands, the button acts: the credits open and
// "Back" returns to the main menu.
TEST_F(EndToEnd, AMenuClickActsWhereverInTheLoopItArrives) {
  folder.erodeLess();
  std::string script = "wait main_menu\nsteps 3\n";
  for (const char* point : {"step", "cleared", "frame"}) {
    script += std::string("input_at ") + point + "\n";
    script += "click credits\nsteps 4\nexpect_element back\n";
    script += "click back\nsteps 4\nexpect_element credits\n";
  }
  script += "input_at step\nclick quit\nsteps 100\n";
  DriverRun r = run(script);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
}

// The first frames of a new world from one seed: the menu, the loading
// screen, the world at the same world time after it was entered and the game
// menu, shot at each quality by a run with the machine's task threads and by a
// run with one; the world's frames must match pixel for pixel, and every
// object (the creatures flocking and walking among them) must stand in the
// same place with the same velocity then and two seconds later (steps that
// draw no frame, as frames move no object). The world's clock, not a count of
// the loop's passes, sets the moment: with one task thread the generation
// takes a single pass, so play begins in another pass than with workers. That
// run also starts its entity ids further on, as after a main-menu world that
// made more objects (a new one every start). It differs from the first in all
// a second run with workers would (the loop's timing, the menu's world, the
// workers' order), so a third run would show nothing more.
TEST_F(EndToEnd, TheFirstFramesOfAWorldAreTheSameInEveryRun) {
  folder.erodeLess();  // a generation's own sameness over thread counts is the world tool's tests' to check
  const char* script = R"(
wait main_menu
steps 3
shot
click new_game
steps 2
click sandbox
click slot_1
click seed
type 12345
click start
steps 3
shot
wait play
wait_time 6
shot
objects first
undrawn 40
objects later
tap Escape
wait game_menu
steps 2
shot
click quit
steps 100
)";
  for (const char* quality : {"-gfx-low", "-gfx-high"}) {
    std::vector<uint32_t> first;
    std::string firstObjects;
    int w = 0, h = 0;
    // QY_TASK_THREADS, or null for the machine's.
    for (const char* threads : {static_cast<const char*>(nullptr), "1"}) {
      if (threads) setenv("QY_TASK_THREADS", threads, 1);
      fs::remove_all(userFolder() / "shots");
      DriverRun r = threads ? run(script, {quality}, {{"QY_DRIVER_TAKE_IDS", "7"}}) : run(script, {quality});
      unsetenv("QY_TASK_THREADS");
      ASSERT_EQ(r.exitCode, 0) << r.log;
      std::vector<fs::path> shots = shots_in_order(write_folder(r.log) / "shots");
      ASSERT_EQ(shots.size(), 4u) << r.log;
      std::vector<uint32_t> world = load_texels(shots[2], w, h);
      ASSERT_EQ(world.size(), size_t(640 * 360)) << shots[2];
      std::string objects = r.logged("objects", "first") + " / " + r.logged("objects", "later");
      ASSERT_NE(r.logged("objects", "later"), "") << r.log;
      if (first.empty()) {
        first = world;
        firstObjects = objects;
        std::string q = quality + 5;  // "low" or "high"
        keep_shots(write_folder(r.log) / "shots",
                   {"menu.png", ("loading-" + q + ".png").c_str(), ("world-" + q + ".png").c_str(),
                    "game-menu.png"},
                   20);
        continue;
      }
      EXPECT_EQ(objects, firstObjects) << quality << " with one task thread";
      int differing = 0;
      for (size_t i = 0; i < world.size(); i++) differing += world[i] != first[i];
      EXPECT_EQ(differing, 0) << quality << " with one task thread";
    }
  }
}

// The start a line of the sample script's log names ("... its start at X Z").
std::string start_named(const std::string& line) {
  size_t at = line.find("its start at ");
  return at == std::string::npos ? std::string() : line.substr(at);
}

// A saved game loaded at start shows its world from the first frame in play
// as it looks two seconds later: the camera at the player, not where the
// program started it (under the land: black slivers over a white ground),
// and the objects drawn, not missing until their models were built. The world
// is entered as any world is: the script's enter_world sets again the start
// its generation made, which get_player_pos() then answers.
TEST_F(EndToEnd, ALoadedWorldsFirstFrameIsTheWorldAsItLooksLater) {
  folder.erodeLess();
  struct Case {
    const char* mode;
    const char* play;  // from a new game's start to play
    const char* slot;
    const char* file;
  } cases[] = {{"explore", "wait universe\nsteps 3\nclick world_2\n", "1", "saves/1/w002"},
               {"sandbox", "", "2", "saves/2/world"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string save = "wait main_menu\nclick new_game\nsteps 2\nclick " + std::string(c.mode) + "\nclick slot_" +
                       c.slot + "\nclick seed\ntype 12345\nclick start\n" + c.play + R"(wait play
steps 20
tap Escape
wait game_menu
click save
steps 3
expect_file )" + c.file + "\nclick quit\nsteps 100\n";
    DriverRun saved = run(save);
    ASSERT_EQ(saved.exitCode, 0) << saved.log;
    fs::remove_all(userFolder() / "shots");
    DriverRun loaded = run(R"(
wait play
steps 1
shot
steps 40
shot
tap Escape
wait game_menu
click quit
steps 100
)", {"-slot", c.slot});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.log;
    const std::vector<std::string> made = logged_after(saved.log, "world 'game' generated with palette ");
    ASSERT_EQ(made.size(), 1u) << saved.log;
    ASSERT_NE(start_named(made[0]), "") << made[0];
    std::vector<std::string> entered;
    for (const std::string& line : logged_after(loaded.log, "entered world with "))
      entered.push_back(start_named(line));
    EXPECT_EQ(entered, std::vector<std::string>{start_named(made[0])}) << loaded.log;
    std::vector<fs::path> shots = shots_in_order(write_folder(loaded.log) / "shots");
    ASSERT_EQ(shots.size(), 2u) << loaded.log;
    std::string first = std::string("loaded-first-") + c.mode + ".png";
    std::string later = std::string("loaded-later-") + c.mode + ".png";
    keep_shots(write_folder(loaded.log) / "shots", {first.c_str(), later.c_str()}, 20);
    int w = 0, h = 0;
    std::vector<uint32_t> a = load_texels(shots[0], w, h), b = load_texels(shots[1], w, h);
    ASSERT_EQ(a.size(), size_t(640 * 360));
    ASSERT_EQ(b.size(), a.size());
    // The creatures walk and the water flows meanwhile: one that came near
    // changed 2 % of the pixels. Without the camera at the player two thirds
    // or more changed; without the models, which the trees fill, an eighth or more.
    auto apart = [](uint32_t p, uint32_t q) {
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int(p >> s & 255) - int(q >> s & 255)) > 48) return true;
      return false;
    };
    int differing = 0;
    for (size_t i = 0; i < a.size(); i++) differing += apart(a[i], b[i]);
    EXPECT_LT(differing, int(a.size()) / 20) << first << " against " << later;
  }
}

// The mouse moved where nothing looks around (over the game menu's buttons,
// during the attract view) turns no camera when play takes over; in play it
// turns the camera again.
TEST_F(EndToEnd, PlayTakesOverTheViewWithoutTheMouseTravelMadeOutsideIt) {
  folder.erodeLess();
  const std::string game_menu = new_sandbox_game + R"(wait play
steps 10
player left
tap Escape
wait game_menu
move 300 0
steps 2
move 300 0
steps 2
click resume
)";
  const std::string attract_view = R"(
wait main_menu
click attract
wait showoff
steps 5
move 300 0
steps 2
move 300 0
steps 2
player left
press W
wait play
release W
)";
  const char* const in_play = R"(
wait play
steps 5
player resumed
move 300 0
steps 5
player turned
tap Escape
wait game_menu
click quit
steps 100
)";
  for (const std::string& away : {game_menu, attract_view}) {
    SCOPED_TRACE(away);
    DriverRun d = run(away + in_play);
    ASSERT_EQ(d.exitCode, 0) << d.log;
    std::vector<float> left = numbers(d.logged("player", "left")), resumed = numbers(d.logged("player", "resumed"));
    std::vector<float> turned = numbers(d.logged("player", "turned"));
    ASSERT_EQ(left.size(), 4u) << d.log;
    ASSERT_EQ(resumed.size(), 4u) << d.log;
    ASSERT_EQ(turned.size(), 4u) << d.log;
    EXPECT_NEAR(resumed[3], left[3], 0.01f) << "the mouse travel made outside play turned the camera";
    EXPECT_GT(std::fabs(turned[3] - resumed[3]), 0.1f) << "the mouse no longer turns the camera in play";
  }
}

// Behind the game menu the world stands still from the step that opened it:
// the world state then and two seconds later are the same, and so are two
// frames of the open menu.
TEST_F(EndToEnd, TheWorldStandsStillBehindTheGameMenu) {
  folder.erodeLess();
  DriverRun r = run(new_sandbox_game + R"(wait play
press W
steps 20
release W
tap Escape
wait game_menu
hash opened current
steps 30
shot
steps 40
hash later current
shot
click quit
steps 100
)");
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_FALSE(r.logged("hash", "opened").empty()) << r.log;
  EXPECT_EQ(r.logged("hash", "later"), r.logged("hash", "opened"));
  std::vector<fs::path> shots = shots_in_order(write_folder(r.log) / "shots");
  ASSERT_EQ(shots.size(), 2u) << r.log;
  int w = 0, h = 0;
  std::vector<uint32_t> opened = load_texels(shots[0], w, h), later = load_texels(shots[1], w, h);
  ASSERT_EQ(opened.size(), size_t(640 * 360));
  ASSERT_EQ(later.size(), opened.size());
  int moved = 0;
  for (size_t i = 0; i < opened.size(); i++) moved += opened[i] != later[i];
  EXPECT_EQ(moved, 0) << "pixels that changed behind the menu";
}

// Steps whose pictures nobody reads may draw no frame: through them the world
// moves on as through drawn ones, the player walking and every object at the
// same place at the same world time, and none of them presents a frame.
TEST_F(EndToEnd, StepsThatDrawNoFrameMoveTheWorldOnAsDrawnStepsDo) {
  folder.erodeLess();
  struct Case {
    const char* steps;
    const char* frames;
  } cases[] = {{"steps", "60"}, {"undrawn", "0"}};
  std::string walked[2];
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(cases[i].steps);
    DriverRun r = run(std::string("wait play\nwait_time 10\npress W\nsteps 2\nmeasure\n") + cases[i].steps +
                          " 60\nfigures walk\nobjects walked\nplayer walked\nrelease W\ntap Escape\nwait game_menu\n"
                          "click quit\nsteps 100\n",
                      {"-start", "arena"}, {{"QY_DRIVER_SEED", "3"}});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::string figures = " " + r.logged("figures", "walk") + " ";
    EXPECT_NE(figures.find(" steps=60 "), std::string::npos) << figures;
    EXPECT_NE(figures.find(std::string(" frames=") + cases[i].frames + " "), std::string::npos) << figures;
    walked[i] = r.logged("objects", "walked") + " / " + r.logged("player", "walked");
  }
  EXPECT_NE(walked[0], " / ");
  EXPECT_EQ(walked[1], walked[0]);
}

// With one task thread every task runs on the main thread, the loading
// screen's work too: the game still starts, enters a world and plays it.
TEST_F(EndToEnd, TheGamePlaysWithOneTaskThread) {
  folder.erodeLess();
  setenv("QY_TASK_THREADS", "1", 1);
  DriverRun d = run(new_sandbox_game + R"(wait play
player start
press W
steps 20
release W
player moved
tap PrintScreen
steps 3
tap Escape
wait game_menu
click quit
steps 100
)");
  unsetenv("QY_TASK_THREADS");
  ASSERT_EQ(d.exitCode, 0) << d.log;
  EXPECT_TRUE(in_order(d.log, {"starting 0 worker threads", "world 'main_menu' generated", "world 'game' generated",
                               "driver: play after", "screenshot captured"}));
  EXPECT_TRUE(in_order(d.log, shutdown_lines));
  std::vector<float> start = numbers(d.logged("player", "start")), moved = numbers(d.logged("player", "moved"));
  ASSERT_EQ(start.size(), 4u) << d.log;
  ASSERT_EQ(moved.size(), 4u) << d.log;
  EXPECT_GT(std::hypot(moved[0] - start[0], moved[2] - start[2]), 1.0f);
}

// A rectangle of a 640 x 360 shot, and how many of its pixels are `such`.
struct Area {
  int left, top, right, bottom;
};

// The part of a rectangle (floats, rounded) that lies in the shot.
Area in_shot(float left, float top, float right, float bottom) {
  auto within = [](float v, int most) { return std::clamp(int(std::lround(v)), 0, most); };
  return {within(left, 640), within(top, 360), within(right, 640), within(bottom, 360)};
}

template <class Such>
int pixels_in(const std::vector<uint32_t>& texels, Area a, Such such) {
  int n = 0;
  for (int y = a.top; y < a.bottom; y++)
    for (int x = a.left; x < a.right; x++) n += such(texels[size_t(y * 640 + x)]);
  return n;
}

// The world script's heading colour (0xFFFFD060, RGBA bytes here, give or
// take the text's edges).
bool heading_coloured(uint32_t c) {
  int r = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
  return r > 215 && g > 170 && g < 240 && b < 140;
}

bool light(uint32_t c) { return (c & 255) > 0xC0 && (c >> 8 & 255) > 0xC0 && (c >> 16 & 255) > 0xC0; }

// The world script's window where the driver found it ("left top right bottom
// title-bar-bottom first-line-top first-line-bottom"), in the shot with the
// tools and in the one before them: its title bar opaque, one colour over what
// the world showed there, with the title's light text; its heading in the
// script's colour on its first line; and below that line no pixel of that
// colour, as the window's background halves the world's brightness behind it.
// Sunlit sand counts as heading-coloured: this holds whatever world lies behind.
void expect_the_world_script_window(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& before,
                                    const std::string& placed) {
  const std::vector<float> p = numbers(placed);
  ASSERT_EQ(p.size(), 7u) << placed;
  const Area bar = in_shot(p[0] + 2, p[1] + 2, p[2] - 2, p[4] - 1), heading = in_shot(p[0], p[5], p[2], p[6]);
  const Area below = in_shot(p[0], p[6], p[2], p[3]);
  const int barPixels = (bar.right - bar.left) * (bar.bottom - bar.top);
  ASSERT_GT(barPixels, 1000) << "the title bar of the window at " << placed;
  std::map<uint32_t, int> barColours;
  int commonest = 0, unchanged = 0;
  for (int y = bar.top; y < bar.bottom; y++)
    for (int x = bar.left; x < bar.right; x++) {
      uint32_t c = shown[size_t(y * 640 + x)];
      commonest = std::max(commonest, ++barColours[c]);
      unchanged += c == before[size_t(y * 640 + x)];
    }
  EXPECT_GT(commonest, barPixels * 7 / 10) << "the title bar's colour, the window at " << placed;
  EXPECT_LT(unchanged, barPixels / 10) << "the title bar covers the world, the window at " << placed;
  EXPECT_GT(pixels_in(shown, bar, light), 100) << "the title's text, the window at " << placed;
  EXPECT_GT(pixels_in(shown, heading, heading_coloured), 150)
      << "the heading; " << pixels_in(before, heading, heading_coloured) << " there before the tools";
  EXPECT_EQ(pixels_in(shown, below, heading_coloured), 0)
      << "the window's background; " << pixels_in(before, below, heading_coloured) << " there before the tools";
}

// Pixels of F1's time graphs: bars of pure green or red at a quarter to half
// strength, which the world's lit colours never are.
int graph_pixels(const std::vector<uint32_t>& texels) {
  int n = 0;
  for (uint32_t c : texels) {
    int r = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
    auto bar = [](int on, int off1, int off2) { return on >= 0x38 && on <= 0x88 && off1 <= 4 && off2 <= 4; };
    n += bar(r, g, b) || bar(g, r, b);
  }
  return n;
}

// With "devkeys" set, F5 shows the developer tools, and the world script's
// do_imgui hook draws its window in the tools' main place through the
// program's ImGui binding: no script error, and the window drawn where
// ImGui placed it, its heading in the script's colour. F1 then draws the time
// graphs over the world without bringing the program down. The arena's world
// is a new one in every run: the checks hold over any.
TEST_F(EndToEnd, WithDevkeysTheWorldScriptDrawsItsDeveloperWindow) {
  folder.erodeLess();
  fs::create_directories(userFolder());
  std::ofstream(userFolder() / "settings.cfg") << "devkeys = 1\n";
  std::ofstream(userFolder() / "devtools.cfg") << "showConsole=0\n";  // the console would cover the window
  DriverRun r = run(R"(
wait play
steps 5
shot
tap F5
wait_window World script
imgui_window shown World script
shot
error_bar tools_shown
tap F5
steps 2
tap F1
wait_graphs
shot
tap Escape
wait game_menu
click quit
steps 100
)",
                    {"-start", "arena"});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(r.logged("error_bar", "tools_shown"), "") << r.log;
  EXPECT_EQ(r.log.find("Error in world script"), std::string::npos) << r.log;
  std::vector<fs::path> shots = shots_in_order(write_folder(r.log) / "shots");
  ASSERT_EQ(shots.size(), 3u);
  int w = 0, h = 0;
  std::vector<uint32_t> before = load_texels(shots[0], w, h), shown = load_texels(shots[1], w, h);
  std::vector<uint32_t> graphs = load_texels(shots[2], w, h);
  EXPECT_GT(graph_pixels(graphs), graph_pixels(before) + 300)
      << graph_pixels(before) << " graph-coloured pixels before F1, " << graph_pixels(graphs) << " after";
  ASSERT_EQ(shown.size(), size_t(640 * 360));
  ASSERT_EQ(before.size(), shown.size());
  expect_the_world_script_window(shown, before, r.logged("imgui_window", "shown"));
  fs::create_directories(TEST_OUTPUT_DIR);
  fs::copy_file(shots[1], fs::path(TEST_OUTPUT_DIR) / "devtools-world-script.png", fs::copy_options::overwrite_existing);
}

// A modder's console line and the world script's do_imgui each queue an
// object with world_state.addLater a hundred steps into a sandbox game, long
// after the states world_state was set to have been deleted: both objects
// stand in the world a few steps later, without a script error, and the save
// keeps them for the load.
TEST_F(EndToEnd, WorldStateAddsFromTheConsoleAndDoImguiLongIntoPlayAndTheSaveKeepsThem) {
  folder.erodeLess();
  fs::create_directories(userFolder());
  std::ofstream(userFolder() / "settings.cfg") << "devkeys = 1\n";
  std::string hooks = read_file(program / "gen" / "hooks.nut");
  folder.replaceFile("gen/hooks.nut", hooks + R"(
imgui_main_calls <- 0
function do_imgui(place) {
  if (place != DevTools_Main || ++imgui_main_calls != 30) return
  local g = GameObj()
  g.addTransform().setPos(make4f(15.5, 40.25, 7.75, 1.0))
  world_state.addLater(g)
}
)");
  auto counts = [](const std::string& suffix) {
    return "objects_at console" + suffix + " 12.5 40.25 7.75\nobjects_at imgui" + suffix + " 15.5 40.25 7.75\n";
  };
  DriverRun first = run(new_sandbox_game + R"(wait play
steps 100
tap F5
steps 2
type local g = GameObj(); g.addTransform().setPos(make4f(12.5, 40.25, 7.75, 1.0)); world_state.addLater(g)
tap Return
steps 40
)" + counts("") + R"(error_bar added
tap F5
steps 2
tap Escape
wait game_menu
steps 3
click save
steps 3
expect_file saves/1/world
click quit
steps 100
)");
  ASSERT_EQ(first.exitCode, 0) << first.log;
  EXPECT_EQ(first.logged("objects_at", "console"), "1") << first.log;
  EXPECT_EQ(first.logged("objects_at", "imgui"), "1") << first.log;
  EXPECT_EQ(first.logged("error_bar", "added"), "") << first.log;
  EXPECT_EQ(first.log.find("Script exception"), std::string::npos) << first.log;

  DriverRun second = run(load_slot_1 + "wait play\nsteps 3\n" + counts("_loaded") + R"(tap Escape
wait game_menu
click quit
steps 100
)");
  ASSERT_EQ(second.exitCode, 0) << second.log;
  EXPECT_EQ(second.logged("objects_at", "console_loaded"), "1") << second.log;
  EXPECT_EQ(second.logged("objects_at", "imgui_loaded"), "1") << second.log;
}

// Pixels in the middle third of the rows, from column x0 on, that stand
// alone: more than 32 from both neighbours in a row or in a column that agree
// with each other within 8 (in every channel).
int lone_pixels(const std::vector<uint32_t>& texels, int w, int h, int x0) {
  auto differ = [&](int a, int b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int(texels[a] >> shift & 255) - int(texels[b] >> shift & 255)));
    return most;
  };
  int lone = 0;
  for (int y = h / 3; y < 2 * h / 3; y++)
    for (int x = std::max(x0, 1); x < w - 1; x++) {
      int i = y * w + x;
      for (int step : {1, w})
        if (differ(i - step, i + step) <= 8 && differ(i, i - step) > 32 && differ(i, i + step) > 32) {
          lone++;
          break;
        }
    }
  return lone;
}

// The share of the lower half's pixels with every channel above 96 %, and
// how many colours the lower half shows.
struct LowerHalf {
  double nearWhite;
  size_t colours;
};

LowerHalf lower_half(const std::vector<uint32_t>& texels, int w, int h) {
  std::vector<uint32_t> half(texels.begin() + ptrdiff_t(w) * (h / 2), texels.end());
  size_t white = 0;
  for (uint32_t p : half) white += (p & 255) > 245 && (p >> 8 & 255) > 245 && (p >> 16 & 255) > 245;
  std::sort(half.begin(), half.end());
  size_t colours = size_t(std::unique(half.begin(), half.end()) - half.begin());
  return {double(white) / double(half.size()), colours};
}

// The player holding Space in a new arena game, after 150, 300 and 600 steps,
// looking level and then about 40 degrees down, and at the ceiling level in
// three more headings a quarter turn apart, at both qualities: the lower half
// of the view is the world, fading into the haze with its distance, not a
// white void around a disc of land (the land was drawn only to its reach and
// the view past it took the horizon's white: at low quality 81 % of a level
// view's lower half from 73 units up, all of it from 133), and no thick white
// band in any heading, and few lone pixels along the horizon in the level views
// at the ceiling (the world of seed 3).
TEST_F(EndToEnd, FlyingUpThePlayerSeesTheWorldBelowTheHorizon) {
  std::string script = "wait play\nsteps 3\npress Space\n";
  // The climb draws no frames but the one that reads the input before it and
  // those that lead up to each level view.
  const int drawn = 20;
  int done = 0;
  for (int held : {150, 300, 600}) {
    script += "steps 1\nundrawn " + std::to_string(held - done - 1 - drawn) + "\nsteps " + std::to_string(drawn) +
              "\nplayer " + std::to_string(held) + "\nshot\nmove 0 700\nsteps 2\nshot\nmove 0 -700\n";
    done = held;
  }
  for (int turn = 0; turn < 3; turn++) script += "move 1571 0\nsteps 2\nshot\n";
  script += "release Space\ntap Escape\nwait game_menu\nclick quit\nsteps 100\n";
  const char* views[] = {"150 steps level", "150 steps down", "300 steps level", "300 steps down", "600 steps level",
                         "600 steps down",  "a quarter turn", "a half turn",     "three quarters"};
  for (const char* quality : {"-gfx-low", "-gfx-high"}) {
    SCOPED_TRACE(quality);
    DriverRun r = run(script, {"-start", "arena", quality}, {{"QY_DRIVER_SEED", "3"}});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<fs::path> shots = shots_in_order(write_folder(r.log) / "shots");
    ASSERT_EQ(shots.size(), 9u) << r.log;
    int ceilingLone = 0;
    for (size_t i = 0; i < shots.size(); i++) {
      int w = 0, h = 0;
      std::vector<uint32_t> texels = load_texels(shots[i], w, h);
      ASSERT_EQ(texels.size(), size_t(640 * 360));
      LowerHalf seen = lower_half(texels, w, h);
      std::string held = std::to_string(150 << std::min<size_t>(i / 2, 2));
      EXPECT_LE(seen.nearWhite, 0.10) << views[i] << ", the player at " << r.logged("player", held.c_str());
      EXPECT_GT(seen.colours, 200u) << views[i];
      if (i == 4 || i >= 6) ceilingLone += lone_pixels(texels, w, h, 0);
      fs::create_directories(TEST_OUTPUT_DIR);
      std::string name = std::string("flying") + quality + "-" + std::to_string(i) + ".png";
      fs::copy_file(shots[i], fs::path(TEST_OUTPUT_DIR) / name, fs::copy_options::overwrite_existing);
    }
    // The four level views at the ceiling gave 160 (low) and 103 (high) lone
    // pixels where the distant land read single cells' heights and colours.
    EXPECT_LE(ceilingLone, 80) << "lone pixels in the level views at the ceiling";
    fs::remove_all(write_folder(r.log) / "shots");
  }
}

// The main menu's first frame in a world whose camera, low over the sea, looks
// at a far coast beside the menu: along the horizon land, water and sky do not
// alternate pixel by pixel. The distant land found by two guesses along each
// ray and read from the finest heights and colours gave 44 and 36 such pixels
// at low quality, and the horizon grid's ridges a pixel thin 74 at high; the
// grid's farther quads painting over its nearer ones (no depth of its own) 40.
TEST_F(EndToEnd, TheMainMenusFarCoastIsDrawnWithoutLonePixels) {
  const char* script = "wait main_menu\nsteps 3\nshot\nclick quit\nsteps 100\n";
  struct Case {
    const char* quality;
    const char* seed;
    int most;
  } cases[] = {{"-gfx-low", "4", 15}, {"-gfx-low", "12", 15}, {"-gfx-high", "4", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.quality) + " seed " + c.seed);
    fs::remove_all(userFolder() / "shots");
    DriverRun r = run(script, {c.quality}, {{"QY_DRIVER_SEED", c.seed}});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<fs::path> shots = shots_in_order(write_folder(r.log) / "shots");
    ASSERT_EQ(shots.size(), 1u) << r.log;
    int w = 0, h = 0;
    std::vector<uint32_t> texels = load_texels(shots[0], w, h);
    ASSERT_EQ(texels.size(), size_t(640 * 360));
    // Right of the menu's panel (147 to 334 across).
    EXPECT_LE(lone_pixels(texels, w, h, 340), c.most);
    fs::create_directories(TEST_OUTPUT_DIR);
    std::string name = std::string("menu-coast") + c.quality + "-" + c.seed + ".png";
    fs::copy_file(shots[0], fs::path(TEST_OUTPUT_DIR) / name, fs::copy_options::overwrite_existing);
  }
}

}  // namespace
