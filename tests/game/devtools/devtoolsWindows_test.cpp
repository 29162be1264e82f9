// The tools' windows where they overlap, drawn on the headless device and
// read back.
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <utility>

#include "devTools.h"
#include "devtoolsConsole.h"
#include "devtoolsFixture.h"
#include "imguiCoveringWindows.h"
#include "imguiWindowProbe.h"
#include "imguiWindows.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "posted_input.h"

namespace {

struct Rect {
  int x0, y0, x1, y1;
};

// Whether every pixel of the frame in `r` has one colour.
bool one_colour(const std::vector<uint32_t>& pixels, int width, Rect r) {
  for (int y = r.y0; y < r.y1; y++)
    for (int x = r.x0; x < r.x1; x++)
      if (pixels[size_t(y * width + x)] != pixels[size_t(r.y0 * width + r.x0)]) return false;
  return true;
}

// Over the console's log, away from the console's edges.
ImVec2 cover_place() {
  WindowPlace console = find_imgui_window("Console / Log");
  return ImVec2(console.pos.x + 100, console.pos.y + 150);
}
const ImVec2 COVER_SIZE(300, 200);

// A window the user moved over the console and clicked to the front, as a
// bar is put by its code.
void window_over_the_console() {
  ImGui::SetNextWindowFocus();
  ImGui::SetNextWindowPos(cover_place(), ImGuiCond_Always);
  ImGui::SetNextWindowSize(COVER_SIZE, ImGuiCond_Always);
  ImGui::Begin("Over", nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::End();
}

// A popup, as a menu opens, over the console.
void popup_over_the_console() {
  if (!ImGui::IsPopupOpen("Cover")) ImGui::OpenPopup("Cover");
  ImGui::SetNextWindowPos(cover_place(), ImGuiCond_Always);
  if (ImGui::BeginPopup("Cover")) {
    ImGui::Dummy(ImVec2(COVER_SIZE.x - 16, COVER_SIZE.y - 16));
    ImGui::EndPopup();
  }
}

// A window over nothing: the game shows through it.
void window_alone() {
  ImGui::SetNextWindowPos(ImVec2(880, 400), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(130, 150), ImGuiCond_Always);
  ImGui::Begin("Alone", nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::End();
}

using DevtoolsWindows = DevtoolsTest;

// A window or popup over the console hides the console's log where it lies:
// its inside is one colour, where the log's lines showed before it opened.
// A window over nothing keeps the half-transparent background.
TEST_F(DevtoolsWindows, OneOverAnotherHidesItsText) {
  const struct {
    const char* name;
    void (*cover)();
  } cases[] = {{"a window", window_over_the_console}, {"a popup", popup_over_the_console}};
  moveMouse(ImVec2(1010, 630));  // over no window
  for (int i = 0; i < 60; i++) debug("%02d WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; i++) frame();
    const ImVec2 at = cover_place();
    // Inside the cover, below a title bar, clear of its borders.
    const Rect inside{int(at.x) + 20, int(at.y) + 40, int(at.x + COVER_SIZE.x) - 20, int(at.y + COVER_SIZE.y) - 20};
    ASSERT_FALSE(one_colour(pixels, sw, inside)) << "the log shows there";
    for (int i = 0; i < 3; i++) frame(c.cover);
    EXPECT_TRUE(one_colour(pixels, sw, inside));
  }
  for (int i = 0; i < 3; i++) frame([] {
      window_over_the_console();
      window_alone();
    });
  const ImVec2 at = cover_place();
  EXPECT_NE(pixels[size_t(int(at.y + 100) * sw + int(at.x) + 100)], pixels[size_t(500 * sw + 940)])
      << "a window over nothing is as opaque as one over the console";
}

// The error bar as the frame draws it before the windows, below the menu
// bar: rows of white text on black, or black alone.
bool bar_text_shown = false;
void error_bar_under_windows() {
  error_bar_height = devtools_menu_bar_bottom() + 96;
  ImDrawList* under = ImGui::GetBackgroundDrawList();
  for (int y = devtools_menu_bar_bottom(); y < error_bar_height; y += 8)
    under->AddRectFilled(ImVec2(0, float(y)), ImVec2(ImGui::GetIO().DisplaySize.x, float(y + 4)),
                         bar_text_shown ? IM_COL32(255, 255, 255, 255) : IM_COL32(0, 0, 0, 255));
}

// The console dragged up over the error bar, which then keeps it where it
// was dragged, shows nothing of the bar's text: its pixels over the bar are
// the same whatever the bar shows.
TEST_F(DevtoolsWindows, OneDraggedOverTheErrorBarHidesItsText) {
  std::vector<uint32_t> shown[2];
  Rect over{};
  for (int text = 0; text < 2; text++) {
    bar_text_shown = text == 1;
    moveMouse(ImVec2(1010, 630));  // over no window
    for (int i = 0; i < 3; i++) frame(error_bar_under_windows);
    WindowPlace console = find_imgui_window("Console / Log");
    ASSERT_GE(console.pos.y, float(error_bar_height));
    const ImVec2 title(console.pos.x + 60, console.pos.y + ImGui::GetFrameHeight() / 2);
    const float up = console.pos.y - float(devtools_menu_bar_bottom()) - 10;
    post_mouse_move(int(title.x), int(title.y));
    frame(error_bar_under_windows);
    post_mouse_button(true, true, int(title.x), int(title.y));
    frame(error_bar_under_windows);
    for (int step = 1; step <= 4; step++) {
      post_mouse_move(int(title.x), int(title.y - up * float(step) / 4));
      frame(error_bar_under_windows);
    }
    post_mouse_button(true, false, int(title.x), int(title.y - up));
    for (int i = 0; i < 3; i++) frame(error_bar_under_windows);
    console = find_imgui_window("Console / Log");
    ASSERT_LT(console.pos.y + ImGui::GetFrameHeight(), float(error_bar_height) - 20) << "dragged over the bar";
    // Right of the log's lines, whose times differ from run to run.
    over = Rect{int(console.pos.x + console.size.x) - 200, int(console.pos.y + ImGui::GetFrameHeight()) + 2,
                int(console.pos.x + console.size.x) - 10, error_bar_height};
    shown[text] = pixels;
    error_bar_height = 0;
    TearDown();
    SetUp();
  }
  int differ = 0;
  for (int y = over.y0; y < over.y1; y++)
    for (int x = over.x0; x < over.x1; x++) differ += shown[0][size_t(y * sw + x)] != shown[1][size_t(y * sw + x)];
  EXPECT_EQ(differ, 0) << "pixels of the console that show the bar's text";
}

// Stripes over the whole screen, white or black, and the error bar's band
// below the menu bar, as the frame draws them before the windows; a window
// reaching into the band and one below it.
bool stripes_white = false;
const ImVec2 WINDOW_SIZE(200, 150);
float window_over_band_y() { return float(devtools_menu_bar_bottom() + 40); }
float window_below_band_y() { return window_over_band_y() + WINDOW_SIZE.y + 40; }

void bar_band_and_two_windows() {
  error_bar_height = devtools_menu_bar_bottom() + 96;
  ImDrawList* under = ImGui::GetBackgroundDrawList();
  for (float y = 0; y < ImGui::GetIO().DisplaySize.y; y += 8)
    under->AddRectFilled(ImVec2(0, y), ImVec2(ImGui::GetIO().DisplaySize.x, y + 4),
                         stripes_white ? IM_COL32(255, 255, 255, 255) : IM_COL32(0, 0, 0, 255));
  const std::pair<const char*, float> windows[] = {{"Over the band", window_over_band_y()},
                                                   {"Below the band", window_below_band_y()}};
  for (const auto& [name, y] : windows) {
    ImGui::SetNextWindowPos(ImVec2(400, y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(WINDOW_SIZE, ImGuiCond_Always);
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
  }
}

// A window over the error bar's band hides what lies under it wherever it
// lies (its pixels are the same whatever the stripes are); one away from the
// band, over nothing but the game's picture, lets the picture through.
TEST_F(DevtoolsWindows, OnlyAWindowOverTheErrorBarIsOpaque) {
  dev_console.showConsole = false;
  moveMouse(ImVec2(100, 600));  // over no window
  std::vector<uint32_t> shown[2];
  for (int white = 0; white < 2; white++) {
    stripes_white = white == 1;
    for (int i = 0; i < 3; i++) frame(bar_band_and_two_windows);
    shown[white] = pixels;
  }
  error_bar_height = 0;
  const struct {
    const char* what;
    float y;
    bool opaque;
  } cases[] = {{"over the band", window_over_band_y(), true}, {"below the band", window_below_band_y(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Below the title bar, clear of the borders.
    const Rect inside{410, int(c.y + ImGui::GetFrameHeight()) + 4, 590, int(c.y + WINDOW_SIZE.y) - 10};
    int differ = 0;
    for (int y = inside.y0; y < inside.y1; y++)
      for (int x = inside.x0; x < inside.x1; x++) differ += shown[0][size_t(y * sw + x)] != shown[1][size_t(y * sw + x)];
    if (c.opaque) {
      EXPECT_EQ(differ, 0) << "pixels that show the stripes under the window";
    } else {
      EXPECT_GT(differ, 0) << "the window hides the game's picture under it";
    }
  }
}

// Help, opened beside the console where its user guide's lines are wider
// than the room (as at 1280 x 720 and 1280 x 800 beside the console's first
// place), draws them smaller: no glyph past its edge. Here the console's
// kept width leaves the room at 1024 x 640.
TEST_F(DevtoolsWindows, HelpKeepsItsLinesInside) {
  const int consoleWidths[] = {600, 650, 300};
  for (int width : consoleWidths) {
    SCOPED_TRACE(testing::Message() << "console " << width << " wide");
    std::string kept = "[Window][Console / Log]\nPos=10,40\nSize=" + std::to_string(width) +
                       ",500\n[Display][Layout]\nSize=1024,640\n";
    ImGui::LoadIniSettingsFromMemory(kept.c_str());
    show_devtools_help = true;
    for (int i = 0; i < 6; i++) frame();
    WindowPlace help = find_imgui_window("Help");
    ASSERT_TRUE(help.found && help.active);
    EXPECT_GE(help.pos.x, 10.0f + float(width)) << "beside the console";
    const float right = std::min(help.pos.x + help.size.x - ImGui::GetStyle().WindowPadding.x, float(sw));
    std::vector<TextStretch> lines = imgui_text_stretches("Help", help.pos.y + ImGui::GetFrameHeight(), 30);
    ASSERT_FALSE(lines.empty());
    float reach = 0;
    for (const TextStretch& s : lines) reach = std::max(reach, s.right);
    EXPECT_LE(reach, right + 1) << "Help " << help.pos.x << " + " << help.size.x;
    TearDown();
    SetUp();
  }
}

// Help where its lines are wider than it (its text drawn smaller), over what
// the frame draws under it: a window of lines below it (the world script's,
// which does not come to the front), or a picture of the game's (the developer
// camera's map) in stripes.
const ImVec2 HELP_POS(600, 40), HELP_SIZE(420, 400);
bool lines_under_help = false;

void window_under_help() {
  ImGui::SetNextWindowPos(HELP_POS, ImGuiCond_Always);
  ImGui::SetNextWindowSize(HELP_SIZE, ImGuiCond_Always);
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("World script", nullptr, flags);
  for (int i = 0; lines_under_help && i < 30; i++) ImGui::Text("%5d ms  WWWWWWWWWWWWWWWWWWWWWWWWWWWW", 837 * i);
  ImGui::End();
}

void map_under_help() {
  ImDrawList* under = ImGui::GetBackgroundDrawList();
  for (float y = HELP_POS.y; y < HELP_POS.y + HELP_SIZE.y; y += 8)
    under->AddRectFilled(ImVec2(HELP_POS.x, y), ImVec2(HELP_POS.x + HELP_SIZE.x, y + 4),
                         lines_under_help ? IM_COL32(255, 255, 255, 255) : IM_COL32(0, 0, 0, 255));
  imgui_note_picture_under_windows(HELP_POS.x, HELP_POS.y, HELP_POS.x + HELP_SIZE.x, HELP_POS.y + HELP_SIZE.y);
}

// Help's right edge dragged 40 pixels left in the last frame: its text is
// scaled anew in the frame after ImGui drew its background.
void (*drawn_under_help)() = nullptr;
void narrow_help() {
  drawn_under_help();
  ImGui::SetWindowSize("Help", ImVec2(HELP_SIZE.x - 40, HELP_SIZE.y));
}

// Pixels of Help's place, narrowed or not, that differ in two frames.
int help_pixels_differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
  int differ = 0;
  for (int y = int(HELP_POS.y); y < int(HELP_POS.y + HELP_SIZE.y); y++)
    for (int x = int(HELP_POS.x); x < int(HELP_POS.x + HELP_SIZE.x) - 40; x++)
      differ += a[size_t(y * width + x)] != b[size_t(y * width + x)];
  return differ;
}

// Help over a window or over a picture of the game's shows nothing of them:
// its pixels are the same whatever lies under it, also in a frame that
// changes its text's scale (and with it its title bar's height). Six frames
// of the same Help show the same Help: its scale holds.
TEST_F(DevtoolsWindows, HelpOverAWindowOrTheMapHidesWhatIsUnderIt) {
  const struct {
    const char* what;
    void (*under)();
    bool narrowed;  // in the last frame
  } cases[] = {
      {"the world script's window", window_under_help, false},
      {"the map", map_under_help, false},
      {"the world script's window, Help narrowed", window_under_help, true},
      {"the map, Help narrowed", map_under_help, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> shown[2];
    for (int lines = 0; lines < 2; lines++) {
      dev_console.showConsole = false;
      const std::string kept = "[Window][Help]\nPos=600,40\nSize=420,400\n[Display][Layout]\nSize=1024,640\n";
      ImGui::LoadIniSettingsFromMemory(kept.c_str());
      show_devtools_help = true;
      moveMouse(ImVec2(100, 600));  // over no window
      lines_under_help = lines == 1;
      for (int i = 0; i < 6; i++) frame(c.under);
      ASSERT_LT(ImGui::FindWindowByName("Help")->FontWindowScale, 1.0f) << "Help's lines fit it";
      drawn_under_help = c.under;
      if (c.narrowed) frame(narrow_help);
      const std::vector<uint32_t> before = pixels;
      frame(c.under);
      shown[lines] = pixels;
      if (!c.narrowed) {
        EXPECT_EQ(help_pixels_differing(before, pixels, sw), 0) << "Help's text changed from a frame to the next";
      }
      WindowPlace help = find_imgui_window("Help");
      ASSERT_EQ(help.pos.x, HELP_POS.x);
      ASSERT_EQ(help.pos.y, HELP_POS.y);
      TearDown();
      SetUp();
    }
    EXPECT_EQ(help_pixels_differing(shown[0], shown[1], sw), 0) << "pixels of Help that show what is under it";
  }
}

}  // namespace
