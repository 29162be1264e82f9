// Where windows open on their first use, in an ImGui context of their own with
// no device: only the layout is looked at.
#include "imguiFitWindows.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "misc/qy_messages.h"

namespace {

// The console's first-use size at the place ImGui gives every new window.
void fit_console_window() {
  ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_FirstUseEver);
  ImGui::Begin("Console / Log");
  ImGui::TextUnformatted("log");
  ImGui::End();
}

// A script's window fitted to its lines.
void script_window() {
  ImGui::Begin("World script");
  ImGui::TextUnformatted("world 'game', palette meadow");
  for (int i = 0; i < 9; i++) ImGui::Text("%6d ms  phase %d", 1000 * i, i);
  ImGui::End();
}

// The tools' menu bar at the display's top.
void menu_bar() {
  if (!ImGui::BeginMainMenuBar()) return;
  if (ImGui::BeginMenu("Tools")) ImGui::EndMenu();
  ImGui::EndMainMenuBar();
}

// Frames of the console and the script's window, fitted as the program fits
// them, under the menu bar when `withMenuBar`.
void console_and_script_frames(int frames, bool withMenuBar = false) {
  for (int frame = 0; frame < frames; frame++) {
    ImGui::GetIO().DeltaTime = 0.05f;
    ImGui::NewFrame();
    if (withMenuBar) menu_bar();
    fit_console_window();
    script_window();
    imgui_fit_windows_into_display();
    ImGui::Render();
  }
}

// The help window: ImGui's user guide, fitted to it.
void help_window() {
  ImGui::Begin("Help");
  ImGui::ShowUserGuide();
  ImGui::End();
}

// A window given its size on first use, as the curve editor's 800 x 600 in
// the bottom right corner.
void editor_window() {
  ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(display.x - 810, display.y - 610), ImGuiCond_FirstUseEver);
  ImGui::Begin("Curve editor");
  ImGui::TextUnformatted("curves");
  ImGui::End();
}

// A window given a size that fits beside the console, at ImGui's place.
void sized_window() {
  ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
  ImGui::Begin("Sized");
  ImGui::TextUnformatted("sized");
  ImGui::End();
}

struct Place {
  ImVec2 pos, size;
};

Place place_of(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w ? Place{w->Pos, w->Size} : Place{};
}

bool overlap(const Place& a, const Place& b) {
  return a.pos.x < b.pos.x + b.size.x && b.pos.x < a.pos.x + a.size.x && a.pos.y < b.pos.y + b.size.y &&
         b.pos.y < a.pos.y + a.size.y;
}

// Where this frame's draw data puts the window: the bounds of its vertices,
// nothing when it is not drawn.
bool drawn_at(const char* name, Place& drawn) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  const ImDrawData* d = ImGui::GetDrawData();
  for (int i = 0; w && i < d->CmdListsCount; i++) {
    if (d->CmdLists[i] != w->DrawList) continue;
    ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) lo = ImMin(lo, v.pos), hi = ImMax(hi, v.pos);
    drawn = Place{lo, ImVec2(hi.x - lo.x, hi.y - lo.y)};
    return true;
  }
  return false;
}

// A context of its own with the program's "imgui.ini" entries, no file.
ImGuiContext* layout_context(float width, float height) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  imgui_keep_layout_display_size();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(width, height);
  unsigned char* pixels;
  int w, h;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  return context;
}

// On first use, at 1280 x 720 and larger, a window opens clear of the console
// and inside the display, shrunk where it fits nowhere whole, and no frame
// draws it over the console on its way; a place kept in "imgui.ini" stays
// where it was kept, over the console or not.
TEST(ImGuiFirstUse, AWindowOpensClearOfTheOnesAlreadyThere) {
  const struct Case {
    float width, height;
    const char* name;
    void (*window)();
    int opensIn;       // the frame that opens it; the console is there from frame 0
    const char* kept;  // "imgui.ini" text, or null
  } cases[] = {
      {1280, 720, "World script", script_window, 0, nullptr},
      {1600, 1000, "World script", script_window, 0, nullptr},
      {1920, 1080, "World script", script_window, 0, nullptr},
      {1280, 720, "World script", script_window, 0,
       "[Window][World script]\nPos=100,100\nSize=300,250\n[Display][Layout]\nSize=1280,720\n"},
      {1280, 720, "Help", help_window, 1, nullptr},
      {1280, 800, "Help", help_window, 1, nullptr},
      {1280, 720, "Curve editor", editor_window, 1, nullptr},
      {1280, 800, "Curve editor", editor_window, 1, nullptr},
      {1920, 1080, "Curve editor", editor_window, 1, nullptr},
      // Too narrow beside the console: the place below it is 290, 230 and 200 high.
      {1024, 960, "Curve editor", editor_window, 1, nullptr},
      {1100, 900, "Curve editor", editor_window, 1, nullptr},
      {1024, 870, "Curve editor", editor_window, 1, nullptr},
      {1280, 720, "Sized", sized_window, 1, nullptr},
  };
  ImGuiContext* before = ImGui::GetCurrentContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.width << " x " << c.height);
    ImGuiContext* context = layout_context(c.width, c.height);
    if (c.kept) ImGui::LoadIniSettingsFromMemory(c.kept);
    for (int frame = 0; frame < 4; frame++) {
      ImGui::GetIO().DeltaTime = 0.05f;
      ImGui::NewFrame();
      fit_console_window();
      if (frame >= c.opensIn) c.window();
      imgui_fit_windows_into_display();
      ImGui::Render();
      Place drawn;
      if (!c.kept && drawn_at(c.name, drawn)) {
        EXPECT_FALSE(overlap(place_of("Console / Log"), drawn)) << "drawn over it in frame " << frame;
      }
    }
    const Place console = place_of("Console / Log"), other = place_of(c.name);
    Place drawn;
    EXPECT_TRUE(drawn_at(c.name, drawn));
    if (c.kept) {
      EXPECT_EQ(other.pos.x, 100.0f);
      EXPECT_EQ(other.pos.y, 100.0f);
    } else {
      EXPECT_FALSE(overlap(console, other)) << "at " << other.pos.x << ", " << other.pos.y;
      EXPECT_LE(other.pos.x + other.size.x, c.width);
      EXPECT_LE(other.pos.y + other.size.y, c.height);
      EXPECT_EQ(console.pos.x, 60.0f) << "the console keeps ImGui's place";
    }
    ImGui::DestroyContext(context);
  }
  ImGui::SetCurrentContext(before);
}


float overlap_area(const Place& a, const Place& b) {
  float w = std::min(a.pos.x + a.size.x, b.pos.x + b.size.x) - std::max(a.pos.x, b.pos.x);
  float h = std::min(a.pos.y + a.size.y, b.pos.y + b.size.y) - std::max(a.pos.y, b.pos.y);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

// Frames of the console, the world script's window and Help from frame 0 and
// the curve editor from frame 2.
void crowded_frames(int frames) {
  for (int frame = 0; frame < frames; frame++) {
    ImGui::GetIO().DeltaTime = 0.05f;
    ImGui::NewFrame();
    fit_console_window();
    script_window();
    help_window();
    if (frame >= 2) editor_window();
    imgui_fit_windows_into_display();
    ImGui::Render();
  }
}

// With the console, the world script's window and Help open, the curve
// editor fits nowhere clear of them: it lies inside the display at its own
// size where it covers the least of them, within a 10-pixel gap of the least
// any place covers, found here place by place.
TEST(ImGuiFirstUse, AWindowThatMustOverlapOthersCoversTheLeast) {
  const struct {
    float width, height;
  } displays[] = {{1280, 720}, {1280, 800}, {1024, 768}};
  ImGuiContext* before = ImGui::GetCurrentContext();
  for (const auto& d : displays) {
    SCOPED_TRACE(testing::Message() << d.width << " x " << d.height);
    ImGuiContext* context = layout_context(d.width, d.height);
    crowded_frames(5);
    const Place others[] = {place_of("Console / Log"), place_of("World script"), place_of("Help")};
    const Place editor = place_of("Curve editor");
    auto covered = [&](ImVec2 pos) {
      float area = 0;
      for (const Place& o : others) area += overlap_area(Place{pos, editor.size}, o);
      return area;
    };
    float least = FLT_MAX;
    for (float x = 0; x + editor.size.x <= d.width; x++)
      for (float y = 0; y + editor.size.y <= d.height; y++) least = std::min(least, covered(ImVec2(x, y)));
    EXPECT_GT(least, 0.0f) << "it fits somewhere clear";
    EXPECT_LE(covered(editor.pos), least + 10 * d.height) << "at " << editor.pos.x << ", " << editor.pos.y;
    EXPECT_EQ(editor.size.x, std::min(800.0f, d.width));
    EXPECT_GE(editor.pos.x, 0);
    EXPECT_GE(editor.pos.y, 0);
    EXPECT_LE(editor.pos.x + editor.size.x, d.width);
    EXPECT_LE(editor.pos.y + editor.size.y, d.height);
    ImGui::DestroyContext(context);
  }
  ImGui::SetCurrentContext(before);
}

// A window kept where the user left it, not placed by the program.
void fixed_window(const char* name, ImVec2 pos, ImVec2 size) {
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::End();
}

// A window opened for the first time where it must overlap others and where
// its own place covers as little of them as any: it stays there. Two windows
// stacked fill a 1000 x 600 display, so that every place covers the same
// area; or one across the bottom, which any place of the new window's height
// covers 50 rows of, and one in the top left corner, which only places near it
// cover too.
TEST(ImGuiFirstUse, AWindowWhoseOwnPlaceCoversTheLeastStays) {
  const struct Case {
    const char* what;
    Place others[2];
    ImVec2 pos, size;  // the new window's first place and size
  } cases[] = {
      {"every place ties", {{ImVec2(0, 0), ImVec2(1000, 300)}, {ImVec2(0, 300), ImVec2(1000, 300)}}, ImVec2(250, 200),
       ImVec2(500, 200)},
      {"the own place ties with others beside the corner",
       {{ImVec2(0, 400), ImVec2(1000, 200)}, {ImVec2(0, 0), ImVec2(100, 100)}},
       ImVec2(500, 0),
       ImVec2(500, 450)},
  };
  ImGuiContext* before = ImGui::GetCurrentContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImGuiContext* context = layout_context(1000, 600);
    for (int frame = 0; frame < 4; frame++) {
      ImGui::GetIO().DeltaTime = 0.05f;
      ImGui::NewFrame();
      fixed_window("Kept 1", c.others[0].pos, c.others[0].size);
      fixed_window("Kept 2", c.others[1].pos, c.others[1].size);
      if (frame >= 1) {
        ImGui::SetNextWindowPos(c.pos, ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(c.size, ImGuiCond_FirstUseEver);
        ImGui::Begin("New");
        ImGui::End();
      }
      imgui_fit_windows_into_display();
      ImGui::Render();
    }
    const Place placed = place_of("New");
    EXPECT_EQ(placed.pos.x, c.pos.x);
    EXPECT_EQ(placed.pos.y, c.pos.y);
    EXPECT_EQ(placed.size.x, c.size.x);
    EXPECT_EQ(placed.size.y, c.size.y);
    ImGui::DestroyContext(context);
  }
  ImGui::SetCurrentContext(before);
}

// The console and the world script's window as a 640 x 360 display left them
// in "imgui.ini": the script's window over the console.
const char* const KEPT_SMALL = "[Window][Console / Log]\nPos=102,60\nSize=538,300\n"
                               "[Window][World script]\nPos=60,60\nSize=220,260\n";

// The same windows' places after frames at 640 x 360 from first use, as the
// program writes them.
std::string layout_kept_at_640_x_360() {
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGuiContext* context = layout_context(640, 360);
  console_and_script_frames(4);
  std::string kept = ImGui::SaveIniSettingsToMemory();
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(before);
  return kept;
}

// A layout kept for another display size, or before "imgui.ini" said which,
// spreads out as first use would place it when the windows show: the script's
// window clear of the console, both inside the display; on the display it was
// kept for, or when the windows were moved there, it holds as it was. A
// display that grows under windows shown at 640 x 360 spreads them too.
TEST(ImGuiKeptLayout, HoldsItsWindowsApartWhenTheDisplaySizeChanges) {
  const std::string saved = layout_kept_at_640_x_360();
  ASSERT_NE(saved.find("[Display][Layout]\nSize=640,360\n"), std::string::npos) << saved;
  const struct Case {
    const char* name;
    std::string kept;
    float width, height;
    float startWidth, startHeight;  // the display of the first frames
    bool apart;
  } cases[] = {
      {"kept at 640 x 360", std::string(KEPT_SMALL) + "[Display][Layout]\nSize=640,360\n", 1280, 720, 1280, 720, true},
      {"kept without a display size", KEPT_SMALL, 1280, 720, 1280, 720, true},
      {"written at 640 x 360", saved, 1280, 720, 1280, 720, true},
      {"written at 640 x 360, shown at 1920 x 1080", saved, 1920, 1080, 1920, 1080, true},
      {"kept at 1280 x 720", std::string(KEPT_SMALL) + "[Display][Layout]\nSize=1280,720\n", 1280, 720, 1280, 720,
       false},
      {"written at 640 x 360, shown there again", saved, 640, 360, 640, 360, false},
      {"first use at 640 x 360, the display grows", "", 1280, 720, 640, 360, true},
  };
  ImGuiContext* before = ImGui::GetCurrentContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImGuiContext* context = layout_context(c.startWidth, c.startHeight);
    ImGui::LoadIniSettingsFromMemory(c.kept.c_str());
    Place keptConsole, keptScript;
    for (int frame = 0; frame < 8; frame++) {
      if (frame == 4) ImGui::GetIO().DisplaySize = ImVec2(c.width, c.height);
      ImGui::GetIO().DeltaTime = 0.05f;
      ImGui::NewFrame();
      fit_console_window();
      if (frame >= 1) script_window();  // the world is generated after the tools show
      imgui_fit_windows_into_display();
      ImGui::Render();
      if (frame == 3) {
        keptConsole = place_of("Console / Log"), keptScript = place_of("World script");
        ImGui::SaveIniSettingsToMemory();  // as the program saves "imgui.ini" every few seconds
      }
    }
    const Place console = place_of("Console / Log"), script = place_of("World script");
    for (const Place& p : {console, script}) {
      EXPECT_GE(p.pos.x, 0);
      EXPECT_GE(p.pos.y, 0);
      EXPECT_LE(p.pos.x + p.size.x, c.width);
      EXPECT_LE(p.pos.y + p.size.y, c.height);
    }
    if (c.apart) {
      EXPECT_FALSE(overlap(console, script)) << "the script's window at " << script.pos.x << ", " << script.pos.y;
    } else {
      EXPECT_TRUE(overlap(console, script));
      EXPECT_EQ(script.pos.x, keptScript.pos.x);
      EXPECT_EQ(script.pos.y, keptScript.pos.y);
      EXPECT_EQ(console.pos.x, keptConsole.pos.x);
    }
    ImGui::DestroyContext(context);
  }
  ImGui::SetCurrentContext(before);
}


// The curve editor, collapsed to its title bar or expanded again as a
// double-click on the title does.
void editor_window_collapsed(bool collapsed) {
  ImGui::SetNextWindowCollapsed(collapsed);
  editor_window();
}

// A window collapsed to its title bar lies inside the display once expanded,
// at no less than 300 x 200, when it is placed as on its first use or into a
// display that changed size (the curve editor's 800 x 600 beside the console,
// the world script's window and Help): kept collapsed in "imgui.ini" at
// 1280 x 720 and shown full screen at 1600 x 1000, opened after Help or before
// it; collapsed at 1600 x 1000 and the display shrinks to 1280 x 720. Kept
// collapsed at the bottom of the display it was kept for, it opens where it
// lies inside expanded.
TEST(ImGuiFirstUse, ACollapsedWindowLiesInsideTheDisplayExpanded) {
  const std::string keptCollapsed = "[Window][Curve editor]\nPos=470,110\nSize=800,600\nCollapsed=1\n"
                                    "[Display][Layout]\nSize=1280,720\n";
  const struct Case {
    const char* what;
    std::string kept;
    ImVec2 start, display;  // the display of the first frames and from frame 4 on
    int helpFrom, editorFrom;
    int collapsedFrom;
  } cases[] = {
      {"kept collapsed, after Help", keptCollapsed, {1600, 1000}, {1600, 1000}, 0, 2, 0},
      {"kept collapsed, before Help", keptCollapsed, {1600, 1000}, {1600, 1000}, 2, 0, 0},
      {"collapsed at 1600 x 1000, the display shrinks", "", {1600, 1000}, {1280, 720}, 0, 1, 2},
      {"kept collapsed at the bottom",
       "[Window][Curve editor]\nPos=400,950\nSize=800,600\nCollapsed=1\n[Display][Layout]\nSize=1600,1000\n",
       {1600, 1000},
       {1600, 1000},
       0,
       2,
       0},
  };
  const int expandIn = 8, frames = 10;
  ImGuiContext* before = ImGui::GetCurrentContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImGuiContext* context = layout_context(c.start.x, c.start.y);
    ImGui::LoadIniSettingsFromMemory(c.kept.c_str());
    for (int frame = 0; frame < frames; frame++) {
      if (frame == 4) ImGui::GetIO().DisplaySize = c.display;
      ImGui::GetIO().DeltaTime = 0.05f;
      ImGui::NewFrame();
      fit_console_window();
      script_window();
      if (frame >= c.helpFrom) help_window();
      if (frame >= c.editorFrom) editor_window_collapsed(frame >= c.collapsedFrom && frame < expandIn);
      imgui_fit_windows_into_display();
      ImGui::Render();
    }
    const ImGuiWindow* editor = ImGui::FindWindowByName("Curve editor");
    ASSERT_FALSE(editor->Collapsed);
    const ImVec2 pos = editor->Pos, size = editor->Size;
    EXPECT_GE(pos.x, 0);
    EXPECT_GE(pos.y, 0);
    EXPECT_LE(pos.x + size.x, c.display.x) << "at " << pos.x << ", " << pos.y;
    EXPECT_LE(pos.y + size.y, c.display.y) << "at " << pos.x << ", " << pos.y << ", " << size.y << " high";
    EXPECT_GE(size.x, 300.0f);
    EXPECT_GE(size.y, 200.0f);
    ImGui::DestroyContext(context);
  }
  ImGui::SetCurrentContext(before);
}

// With an error on the bar, its lower edge at `first` and later at `later`
// (0: no error), the console and the world script's window lie below it,
// inside the display and clear of each other, the higher right at its edge:
// opened below it when it is there first, moved below it when it comes or
// grows while they show. The bar is drawn under the tools' menu bar, its edge
// counted from the display's top: with the menu bar up the windows lie at the
// same edge. One dragged over it while it stays, and all when the bar goes,
// stay where they are.
TEST(ImGuiErrorBar, TheWindowsLieBelowIt) {
  const struct Case {
    const char* what;
    int first, later;
    bool menuBar;
  } cases[] = {
      {"there first", 150, 150, false},
      {"comes while they show", 0, 150, false},
      {"grows", 100, 200, false},
      {"there first under the menu bar", 150, 150, true},
      {"comes under the menu bar", 0, 150, true},
  };
  ImGuiContext* before = ImGui::GetCurrentContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImGuiContext* context = layout_context(1280, 720);
    auto frames = [&c](int barBottom) {
      error_bar_height = barBottom;
      console_and_script_frames(3, c.menuBar);
    };
    frames(c.first);
    frames(c.later);
    const Place console = place_of("Console / Log"), script = place_of("World script");
    for (const Place& p : {console, script}) {
      EXPECT_GE(p.pos.y, float(c.later)) << "at " << p.pos.x << ", " << p.pos.y;
      EXPECT_LE(p.pos.y + p.size.y, 720.0f) << "at " << p.pos.x << ", " << p.pos.y << ", " << p.size.y << " high";
    }
    EXPECT_FALSE(overlap(console, script));
    EXPECT_EQ(std::min(console.pos.y, script.pos.y), float(c.later));
    // Dragged over the bar while it stays, a window goes where it was dragged.
    const float dragged = float(c.later) - 50;
    ImGui::SetWindowPos("Console / Log", ImVec2(console.pos.x, dragged));
    frames(c.later);
    EXPECT_EQ(place_of("Console / Log").pos.y, dragged);
    frames(0);
    EXPECT_EQ(place_of("Console / Log").pos.y, dragged);
    EXPECT_EQ(place_of("World script").pos.y, script.pos.y);
    ImGui::DestroyContext(context);
  }
  ImGui::SetCurrentContext(before);
}

}  // namespace
