// Where windows open on their first use, in an ImGui context of their own with
// no device: only the layout is looked at.
#include "imguiFitWindows.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace {

// The console's first-use size and a script's window fitted to its lines, both
// at the place ImGui gives every new window.
void console_and_script_windows() {
  ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_FirstUseEver);
  ImGui::Begin("Console / Log");
  ImGui::TextUnformatted("log");
  ImGui::End();
  ImGui::Begin("World script");
  ImGui::TextUnformatted("world 'game', palette meadow");
  for (int i = 0; i < 9; i++) ImGui::Text("%6d ms  phase %d", 1000 * i, i);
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

// On first use, at 1280 x 720 and larger, the script's window opens clear of
// the console and inside the display; a place kept in "imgui.ini" stays where
// it was kept, over the console or not.
TEST(ImGuiFirstUse, AWindowOpensClearOfTheOnesAlreadyThere) {
  const struct Case {
    float width, height;
    const char* kept;  // "imgui.ini" text, or null
  } cases[] = {
      {1280, 720, nullptr},
      {1600, 1000, nullptr},
      {1920, 1080, nullptr},
      {1280, 720, "[Window][World script]\nPos=100,100\nSize=300,250\n"},
  };
  ImGuiContext* before = ImGui::GetCurrentContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(c.width, c.height);
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    if (c.kept) ImGui::LoadIniSettingsFromMemory(c.kept);
    for (int frame = 0; frame < 3; frame++) {
      io.DeltaTime = 0.05f;
      ImGui::NewFrame();
      console_and_script_windows();
      imgui_fit_windows_into_display();
      ImGui::Render();
    }
    const Place console = place_of("Console / Log"), script = place_of("World script");
    if (c.kept) {
      EXPECT_EQ(script.pos.x, 100.0f);
      EXPECT_EQ(script.pos.y, 100.0f);
    } else {
      EXPECT_FALSE(overlap(console, script)) << "the script's window at " << script.pos.x << ", " << script.pos.y;
      EXPECT_LE(script.pos.x + script.size.x, c.width);
      EXPECT_LE(script.pos.y + script.size.y, c.height);
      EXPECT_EQ(console.pos.x, 60.0f) << "the console keeps ImGui's place";
    }
    ImGui::DestroyContext(context);
  }
  ImGui::SetCurrentContext(before);
}

}  // namespace
