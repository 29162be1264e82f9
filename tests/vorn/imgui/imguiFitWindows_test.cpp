// Where windows open on their first use, in an ImGui context of their own with
// no device: only the layout is looked at.
#include "imguiFitWindows.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

namespace {

// The console's first-use size at the place ImGui gives every new window.
void console_window() {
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
      {1280, 720, "World script", script_window, 0, "[Window][World script]\nPos=100,100\nSize=300,250\n"},
      {1280, 720, "Help", help_window, 1, nullptr},
      {1280, 800, "Help", help_window, 1, nullptr},
      {1280, 720, "Curve editor", editor_window, 1, nullptr},
      {1280, 800, "Curve editor", editor_window, 1, nullptr},
      {1920, 1080, "Curve editor", editor_window, 1, nullptr},
      {1280, 720, "Sized", sized_window, 1, nullptr},
  };
  ImGuiContext* before = ImGui::GetCurrentContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.width << " x " << c.height);
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(c.width, c.height);
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    if (c.kept) ImGui::LoadIniSettingsFromMemory(c.kept);
    for (int frame = 0; frame < 4; frame++) {
      io.DeltaTime = 0.05f;
      ImGui::NewFrame();
      console_window();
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

}  // namespace
