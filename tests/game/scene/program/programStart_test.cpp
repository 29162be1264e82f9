// The real program started in child processes (see programRun.h). A run ends
// on a termination signal, which the window layer turns into a close, once the
// log holds the line the test waits for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "programRun.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

namespace fs = std::filesystem;
using namespace program_run;

namespace {

// Only a hung program comes near it: a run is judged by its exit, its log and
// its picture. A loaded machine stretches a run many times over (its shaders
// compiled afresh, its frames drawn by the software rasteriser): at load 200
// on eight processors the low quality's run took 340 to 390 s, past the 240 s
// this limit was, and the high quality's first 20 frames over 5 minutes.
constexpr int RUN_SECONDS = 1200;

class ProgramStart : public ::testing::Test {
 protected:
  ProgramHome folder{"qy_program_", PROGRAM_DIR};
  const fs::path& program = folder.program;

  void useModule(const char* file) {
    fs::remove(program / "gameobj.so");
    if (file) fs::copy_file(file, program / "gameobj.so");
  }

  // Runs the program until it exits or its log holds `until` (then closes it).
  ProgramRun run(std::vector<const char*> args, const char* until, const char* exeName = "quelmar",
                 const std::vector<std::pair<const char*, std::string>>& env = {}) {
    return folder.run(exeName, std::move(args), until, RUN_SECONDS, env);
  }

  // world_shot's picture `name`, kept in the test output as `kept`.
  std::vector<uint32_t> worldShot(const ProgramRun& r, const char* kept, int& w, int& h,
                                  const char* name = "world-shot.png") {
    fs::path shot = write_folder(r.log) / name;
    EXPECT_TRUE(fs::exists(shot)) << r.log;
    fs::create_directories(TEST_OUTPUT_DIR);
    fs::copy_file(shot, fs::path(TEST_OUTPUT_DIR) / kept, fs::copy_options::overwrite_existing);
    int n = 0;
    stbi_uc* pixels = stbi_load(shot.c_str(), &w, &h, &n, 4);
    if (!pixels) return {};
    std::vector<uint32_t> texels(size_t(w) * size_t(h));
    memcpy(texels.data(), pixels, texels.size() * 4);
    stbi_image_free(pixels);
    return texels;
  }
};

// The world script's generated things stand around the start of this world:
// trees (green leaves, brown bark) and stone grey (rocks, ornaments). The high
// quality's bluish light leaves only the leaves' colour to tell apart.
void expect_grown_things(const std::vector<uint32_t>& texels, bool high) {
  int leaves = 0, bark = 0, stone = 0;
  for (uint32_t c : texels) {
    const int r = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
    leaves += g > r + 20 && g > b + 20;
    bark += r > g + 10 && g > b + 5 && r > 60;
    stone += std::abs(r - g) < 8 && std::abs(g - b) < 8 && r > 70 && r < 200;
  }
  EXPECT_GT(leaves, 1000) << "leaf pixels";
  if (high) return;
  EXPECT_GT(bark, 500) << "bark pixels";
  EXPECT_GT(stone, 100) << "stone pixels";
}

TEST_F(ProgramStart, StartsInOrderOpensTheMainMenuWorldAndShutsDown) {
  folder.erodeLess();
  // Closed once the world is in play: a close during its first step gives the generation up.
  ProgramRun r = run({"-win", "-360", "-gfx-high"}, "generated world in");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"Graphics quality: high", "game_rnd_seed=", "game-logic module gameobj.so bound",
                               "module GUI started: 7 icons", "total start-up time", "world 'main_menu' generated",
                               "first update in", "generated world in"}));
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
  EXPECT_TRUE(in_order(r.log, {"closing...", "game-logic module gameobj.so unbound", "closed scene"}));
}

TEST_F(ProgramStart, AnEmptySlotOpensTheMainMenu) {
  folder.erodeLess();
  ProgramRun r = run({"-win", "-360", "-gfx-low", "-slot", "3"}, "world 'main_menu' generated");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"Graphics quality: low", "world 'main_menu' generated"}));
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
}

// This machine draws with Mesa's llvmpipe: with no quality named a new user
// starts at low quality and the log says why; a named quality is kept.
TEST_F(ProgramStart, OnTheSoftwareRasterizerTheDefaultQualityIsLow) {
  folder.erodeLess();
  const char* const reason = "Graphics quality low: the renderer \"llvmpipe";
  ProgramRun r = run({"-win", "-360", "-slot", "3"}, "world 'main_menu' generated");
  EXPECT_TRUE(in_order(r.log, {"adapter: llvmpipe", reason, "Graphics quality: low"})) << r.log;
  std::ofstream(folder.userFolder() / "settings.cfg") << "gfx_quality=high\n";
  fs::remove(folder.userFolder() / "log.txt");  // else the first run's lines end the second at once
  r = run({"-win", "-360", "-slot", "3"}, "world 'main_menu' generated");
  EXPECT_TRUE(in_order(r.log, {"adapter: llvmpipe", "Graphics quality: high"})) << r.log;
  EXPECT_EQ(r.log.find(reason), std::string::npos);
}

TEST_F(ProgramStart, AModeWithoutSavesStartsInItsGeneratedGameWorld) {
  folder.erodeLess();
  ProgramRun r = run({"-win", "-360", "-gfx-low", "-start", "arena"}, "generated world in");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"game-logic module gameobj.so bound", "world 'game' generated", "generated world in"}));
  EXPECT_EQ(r.log.find("world 'main_menu'"), std::string::npos);
}

// The new game's start, queued to run when safe, is still waiting when the
// close comes: it is dropped, never run into the world script the close took
// away (that ran it at the module's unloading and crashed in the script VM).
TEST_F(ProgramStart, ACallQueuedToRunWhenSafeIsDroppedByTheClose) {
  fs::create_hard_link(CLOSE_AT_START, program / "close_at_start");
  ProgramRun r = run({"-win", "-360", "-gfx-low", "-start", "arena"}, nullptr, "close_at_start");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"total start-up time", "closing...", "game-logic module gameobj.so unbound"}));
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
  EXPECT_EQ(r.log.find("world 'game'"), std::string::npos) << r.log;
}

TEST_F(ProgramStart, AModeWithSavesAndNoSlotIsFatalNamingTheMode) {
  ProgramRun r = run({"-win", "-360", "-gfx-low", "-start", "sandbox"}, nullptr);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.log.find("No savegame slot specified for the game mode sandbox, use -slot N"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Generating new world"), std::string::npos);
}

TEST_F(ProgramStart, AMissingModuleFileIsFatal) {
  useModule(nullptr);
  ProgramRun r = run({"-win", "-360", "-gfx-low"}, nullptr);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_TRUE(in_order(r.log, {"game_rnd_seed=", "Error loading gameobj.so"}));
}

TEST_F(ProgramStart, AModuleMissingAnEntryFailsBeforeAnyEntryRuns) {
  useModule(NO_LINK_GUI_MODULE);
  ProgramRun r = run({"-win", "-360", "-gfx-low"}, nullptr);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.log.find("no \"link_gui\" function in gameobj.so"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("game-logic module gameobj.so bound"), std::string::npos);
  EXPECT_EQ(r.log.find("module GUI started"), std::string::npos);
  EXPECT_TRUE(in_order(r.log, shutdown_lines));
}

// With no EGL driver at all (GL's dispatch finds no vendor library) no
// platform gives a context: the start ends as on any machine without OpenGL,
// each platform's reason in the log before the fatal error.
TEST_F(ProgramStart, WithoutAnEglDriverTheDeviceIsFatalWithEachPlatformsReason) {
  const std::string none = (folder.home / "no_vendor.json").string();
  ProgramRun r = run({"-win", "-360", "-gfx-low"}, nullptr, "quelmar",
                     {{"__EGL_VENDOR_LIBRARY_FILENAMES", none}, {"__EGL_VENDOR_LIBRARY_DIRS", none}});
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_TRUE(in_order(r.log, {"EGL lists no devices: no EGL_EXT_device_enumeration",
                               "EGL lists no devices: no EGL_EXT_device_enumeration",
                               "no EGL display on Mesa's surfaceless EGL platform (error 0x300c)",
                               "Error initializing Direct3D9Ex", "closed all systems"}));
  EXPECT_EQ(r.log.find("OpenGL on"), std::string::npos) << r.log;
}

// The generated world in play, from the program's own frame: many colours,
// sky at the top and ground at the bottom differ, and the ball the shot driver
// placed in front of the camera covers the middle round the crosshair, smooth
// from row to row, in
// the module's sphere colour (red and blue well above green, which neither sky
// nor land is; lit at high quality, blue stays well above green). The shot
// driver's world seed is one where no ridge stands between the camera and the
// ball. The land below the ball faces away from the low sun, so the sky's light
// alone must keep it visible: a zenith-only ambient left it near black (mean
// luma 21 of 255 at high quality).
TEST_F(ProgramStart, AFrameOfTheGeneratedWorldInPlayAtBothQualities) {
  fs::create_hard_link(WORLD_SHOT, program / "world_shot");
  for (const char* quality : {"-gfx-low", "-gfx-high"}) {
    ProgramRun r = run({"-win", "-360", quality, "-start", "arena"}, nullptr, "world_shot");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(in_order(r.log, {"grown: ", "world 'game' generated", "generated world in",
                                 "world shot: ball placed in view", "world shot written"}));
    int w = 0, h = 0;
    std::vector<uint32_t> texels = worldShot(r, (std::string("world-") + (quality + 5) + ".png").c_str(), w, h);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    std::vector<uint32_t> distinct = texels;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_GT(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 200) << quality;
    EXPECT_NE(texels[size_t(w) / 2], texels[size_t((h - 2) * w + w / 2)]) << quality;
    bool high = strcmp(quality, "-gfx-high") == 0;
    int ball = 0, box = 0, rowSteps = 0;
    for (int y = h / 2 - 16; y < h / 2 + 16; y++)
      for (int x = w / 2 - 16; x < w / 2 + 16; x++) {
        if (std::abs(x - w / 2) <= 10 && std::abs(y - h / 2) <= 10) continue;  // the play display's crosshair
        box++;
        uint32_t c = texels[size_t(y * w + x)];
        int r = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
        // Lit, the sphere keeps red above green and blue well above it.
        ball += high ? r > g && b > g + 32 : r > g + 32 && b > g + 32;
        uint32_t below = texels[size_t((y + 1) * w + x)];
        for (int shift : {0, 8, 16}) rowSteps += std::abs(int(c >> shift & 255) - int(below >> shift & 255));
      }
    EXPECT_GT(ball, box / 2) << quality << ": " << ball << " of " << box << " middle pixels in the sphere colour";
    // A geometry pass that leaves targets unwritten shows up as stripes.
    EXPECT_LT(rowSteps, 8 * box) << quality << ": the middle changes from row to row";
    double luma = 0;
    for (int y = h * 4 / 5; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t c = texels[size_t(y * w + x)];
        luma += 0.299 * double(c & 255) + 0.587 * double(c >> 8 & 255) + 0.114 * double(c >> 16 & 255);
      }
    luma /= double(w * (h - h * 4 / 5));
    EXPECT_GT(luma, 32) << quality << ": the land in the bottom fifth is too dark";
    expect_grown_things(texels, high);
    if (!high)
      fs::copy_file(fs::path(TEST_OUTPUT_DIR) / "world-low.png", fs::path(TEST_OUTPUT_DIR) / "generated_world.png",
                    fs::copy_options::overwrite_existing);
  }
}

// The developer camera shows the world map in the top right corner, where
// the camera looking over the land sees only sky: pixels 525 to 632 across
// and 7 to 114 down at this size, in a dark frame two pixels wide.
TEST_F(ProgramStart, TheDeveloperCameraShowsTheWorldMapInTheTopRightCorner) {
  folder.erodeLess();
  fs::create_hard_link(WORLD_SHOT, program / "world_shot");
  ProgramRun r = run({"-win", "-360", "-gfx-low", "-start", "arena"}, nullptr, "world_shot", {{"QY_WORLD_SHOT_DEV", "1"}});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"world 'game' generated", "world shot written"}));
  int w = 0, h = 0;
  std::vector<uint32_t> texels = worldShot(r, "world-dev-map.png", w, h);
  ASSERT_EQ(texels.size(), size_t(640 * 360));
  auto at = [&](int x, int y) {
    uint32_t c = texels[size_t(y * w + x)];
    return std::array<int, 3>{int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255)};
  };
  for (int y = 20; y < 100; y++)
    for (int x : {524, 633}) {
      std::array<int, 3> c = at(x, y);
      EXPECT_LT(std::max({c[0], c[1], c[2]}), 96) << "frame at " << x << "," << y;
    }
  std::vector<uint32_t> inside;
  int skyLike = 0;
  for (int y = 8; y < 114; y++)
    for (int x = 526; x < 632; x++) {
      std::array<int, 3> c = at(x, y);
      skyLike += c[2] > c[0] + 60;
      inside.push_back(texels[size_t(y * w + x)]);
    }
  EXPECT_LT(skyLike, int(inside.size()) / 4) << "the sky shows through the map";
  std::sort(inside.begin(), inside.end());
  EXPECT_GT(std::unique(inside.begin(), inside.end()) - inside.begin(), 500) << "the map is not a picture";
}

// The building editor's selection outline (green) and hovered cell (magenta).
void expect_editor_overlay(const std::vector<uint32_t>& texels, const std::string& context) {
  int green = 0, magenta = 0;
  for (uint32_t c : texels) {
    int red = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
    green += g > 200 && red < 80 && b < 80;
    magenta += red > 200 && b > 200 && g < 80;
  }
  EXPECT_GT(green, 200) << "selection outline pixels";
  EXPECT_GT(magenta, 100) << "hovered cell pixels\n" << context;
}

// The module's entry switches to the building editor. The shot shows the
// scheme laid on the terrain with the selection outline (green), the hovered
// cell (magenta), the mirror axis (white) and the editor's top bar.
TEST_F(ProgramStart, TheModuleEntersTheBuildingEditor) {
  folder.erodeLess();
  fs::create_hard_link(WORLD_SHOT, program / "world_shot");
  ProgramRun r = run({"-win", "-gfx-low", "-start", "arena"}, nullptr, "world_shot",
                     {{"QY_WORLD_SHOT_BUILDING", "1"}});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"world 'game' generated", "world shot: building scheme laid", "world shot written"}));
  int w = 0, h = 0;
  std::vector<uint32_t> texels = worldShot(r, "building_editor.png", w, h);
  ASSERT_GE(w, 1000) << "wide enough for the top bar";
  expect_editor_overlay(texels, r.log);
  // The camera is fitted on the scheme, so its mirror axis runs white down the
  // frame's middle column: a shot cut off at the desktop's edge has it elsewhere.
  int axis = 0;
  for (int y = 80; y < h; y += 40) axis += texels[size_t(y * w + w / 2)] == 0xFFFFFFFFu;
  EXPECT_EQ(axis, (h - 80 + 39) / 40) << "the mirror axis is not in the middle of the " << w << "x" << h << " shot";
}

// The share of the most common colour among the pixels below the top bar: a
// camera inside the land or under a flood sees one flat colour.
double commonest_colour_share(std::vector<uint32_t> texels, int w) {
  texels.erase(texels.begin(), texels.begin() + std::min(texels.size(), size_t(80) * size_t(w)));
  if (texels.empty()) return 1.0;
  std::sort(texels.begin(), texels.end());
  size_t longest = 0;
  for (size_t i = 0, j = 0; i < texels.size(); i = j) {
    while (j < texels.size() && texels[j] == texels[i]) j++;
    longest = std::max(longest, j - i);
  }
  return double(longest) / double(texels.size());
}

// A world script saved while the building editor runs makes a new world: the
// editor lays its scheme on it and fits its camera above it; a tile placed
// then keeps the ground drawn. Each view is checked in the log (the camera
// over the land and any water, every tile of the scheme on the terrain) and in
// its shot (no flat colour; the selection outline and the hovered cell).
TEST_F(ProgramStart, TheBuildingEditorRunsOnTheWorldAScriptReloadMakes) {
  folder.erodeLess();  // also the run's own copy of the file it appends to
  fs::create_hard_link(WORLD_SHOT, program / "world_shot");
  ProgramRun r = run({"-win", "-gfx-low", "-start", "arena"}, nullptr, "world_shot",
                     {{"QY_WORLD_SHOT_BUILDING", "1"}, {"QY_WORLD_SHOT_BUILDING_RELOAD", "1"}});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  ASSERT_TRUE(in_order(r.log, {"world shot: building scheme laid", "world shot: world script saved",
                               "world 'game' generated", "world shot: editor view", "world shot: tile placed",
                               "world shot: editor view", "world shot written"}));
  const std::string key = "world shot: editor view: ";
  size_t at = r.log.find(key);
  struct View {
    const char* shot;
    const char* kept;
  } views[] = {{"world-shot-reloaded.png", "building_editor_reloaded.png"},
               {"world-shot.png", "building_editor_tile_placed.png"}};
  for (const View& v : views) {
    SCOPED_TRACE(v.kept);
    ASSERT_NE(at, std::string::npos);
    std::string line = r.log.substr(at, r.log.find('\n', at) - at);
    at = r.log.find(key, at + key.size());
    float overLand = 0, overWater = 0;
    int shown = 0, tiles = 0;
    ASSERT_EQ(sscanf(line.c_str() + key.size(), "camera %f over the land, %f over the water, %d of %d", &overLand,
                     &overWater, &shown, &tiles), 4) << line;
    EXPECT_GT(overLand, 0.5f) << line;
    EXPECT_GT(overWater, 0.5f) << line;
    EXPECT_GT(tiles, 0) << line;
    EXPECT_EQ(shown, tiles) << line;
    int w = 0, h = 0;
    std::vector<uint32_t> texels = worldShot(r, v.kept, w, h, v.shot);
    ASSERT_GE(w, 1000);
    EXPECT_LT(commonest_colour_share(texels, w), 0.5) << "one flat colour";
    expect_editor_overlay(texels, line);
  }
}

// The module's entry switches to the generator viewer, which runs the
// remembered tree sample: the shot shows the viewer's dark side bar down the
// left edge and the tree's green crown beside it.
TEST_F(ProgramStart, TheModuleEntersTheGeneratorViewer) {
  folder.erodeLess();
  fs::create_hard_link(WORLD_SHOT, program / "world_shot");
  ProgramRun r = run({"-win", "-gfx-low", "-start", "arena"}, nullptr, "world_shot",
                     {{"QY_WORLD_SHOT_VIEWER", "1"}});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(in_order(r.log, {"world 'game' generated", "--- generated 'pcgen/tree'",
                               "world shot: generator viewer shows", "world shot written"}));
  int w = 0, h = 0;
  std::vector<uint32_t> texels = worldShot(r, "generator_viewer.png", w, h);
  ASSERT_GE(w, 1000);
  auto leaf = [&](int x, int y) {
    uint32_t c = texels[size_t(y * w + x)];
    const int red = int(c & 255), g = int(c >> 8 & 255), b = int(c >> 16 & 255);
    return g > red + 20 && g > b + 20;
  };
  auto brightness = [&](int x0, int x1, int y) {
    int sum = 0;
    for (int x = x0; x < x1; x++) {
      uint32_t c = texels[size_t(y * w + x)];
      sum += int(c & 255) + int(c >> 8 & 255) + int(c >> 16 & 255);
    }
    return sum / (x1 - x0);
  };
  EXPECT_LT(brightness(200, 320, 40), brightness(340, 460, 40) * 3 / 4) << "the side bar is missing";
  int leaves = 0;
  for (int y = 0; y < h; y++)
    for (int x = 340; x < w; x++) leaves += leaf(x, y);
  EXPECT_GT(leaves, 1000) << "leaf pixels\n" << r.log;
  // The run's own tree stands at the origin, its crown about the marker a
  // little below the middle; the world's grown trees stand elsewhere.
  int crown = 0, box = 0;
  for (int y = h / 2 + 20; y < h / 2 + 90; y++)
    for (int x = w / 2 - 40; x < w / 2 + 40; x++, box++) crown += leaf(x, y);
  EXPECT_GT(crown, box / 3) << "leaf pixels of the generated tree";
  // The camera looks at the origin, whose black marker stands over the sky in
  // the frame's middle column.
  for (int y : {40, 80, 120}) EXPECT_EQ(texels[size_t(y * w + w / 2)], 0xFF000000u) << "origin marker at row " << y;
}

// F5 with the developer keys shows the tools over the game: the dark menu bar
// across the top, over the world that still shows just below it. Looked at
// between the bar's menus and its right-hand buttons, which start 150 pixels
// from the right edge.
TEST_F(ProgramStart, F5ShowsTheDeveloperToolsOverTheGame) {
  folder.erodeLess();
  fs::create_hard_link(WORLD_SHOT, program / "world_shot");
  ProgramRun r = run({"-win", "-gfx-low", "-start", "arena"}, nullptr, "world_shot", {{"QY_WORLD_SHOT_TOOLS", "1"}});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  int w = 0, h = 0;
  std::vector<uint32_t> texels = worldShot(r, "devtools-game.png", w, h);
  ASSERT_GE(w, 1000);
  int brightest = 0;  // the brightest channel of the last row summed
  auto brightness = [&](int y) {
    int sum = 0;
    brightest = 0;
    for (int x = w - 250; x < w - 160; x++) {
      uint32_t c = texels[size_t(y * w + x)];
      int top = std::max({int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255)});
      brightest = std::max(brightest, top);
      sum += int(c & 255) + int(c >> 8 & 255) + int(c >> 16 & 255);
    }
    return sum;
  };
  int bar = brightness(10);
  EXPECT_LT(brightest, 80) << "the menu bar is missing";
  EXPECT_LT(bar * 3 / 2, brightness(40)) << "the world below the bar";
}

}  // namespace
