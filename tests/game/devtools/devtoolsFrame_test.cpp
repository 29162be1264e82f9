#include <physfs.h>

#include "debugVisText.h"
#include "devTools.h"
#include "devtoolsConfig.h"
#include "devtoolsConsole.h"
#include "devtoolsDoubles.h"
#include "devtoolsFixture.h"
#include "devtoolsInput.h"
#include "gameModes.h"
#include "imguiWindows.h"
#include "misc/qy_messages.h"
#include "guiScreen.h"
#include "moduleLink/moduleScreens.h"
#include "moduleLink/moduleState.h"
#include "posted_input.h"
#include "sceneView.h"

namespace {

WindowPlace console() { return find_imgui_window("Console / Log"); }
ImVec2 console_title() { return ImVec2(console().pos.x + 60, console().pos.y + ImGui::GetFrameHeight() / 2); }
ImVec2 console_input() {
  WindowPlace w = console();
  return ImVec2(w.pos.x + 100, w.pos.y + w.size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() / 2);
}
ImVec2 pin_button() {
  WindowPlace w = console();
  float h = ImGui::GetTextLineHeight();
  return ImVec2(w.pos.x + w.size.x - 3 * h + h / 2, w.pos.y + ImGui::GetStyle().FramePadding.y + h / 2);
}

using DevtoolsFrame = DevtoolsTest;

TEST_F(DevtoolsFrame, DefaultsWithoutAFile) {
  EXPECT_TRUE(dev_console.showConsole);
  EXPECT_FALSE(dev_console.pinConsole);
  EXPECT_TRUE(get_devtools_config().entries.empty());
  EXPECT_TRUE(get_devtools_config().children.empty());
  frame();
  EXPECT_TRUE(console().found);
  EXPECT_FALSE(config_written());
}

// The error bar is drawn below the tools' menu bar, and the console keeps
// below the bar: an error shown while the tools are up is read whole.
TEST_F(DevtoolsFrame, TheErrorBarLiesBelowTheMenuBarAndTheConsoleBelowIt) {
  frame();
  const WindowPlace bar = find_imgui_window("##MainMenuBar");
  ASSERT_TRUE(bar.found);
  const int menuBottom = devtools_menu_bar_bottom();
  EXPECT_GE(float(menuBottom), bar.pos.y + bar.size.y);
  EXPECT_LT(float(menuBottom), bar.pos.y + bar.size.y + 1);
  error_bar_height = menuBottom + 96;  // as the bar leaves it for a message of two lines
  frame();
  frame();
  EXPECT_GE(console().pos.y, float(error_bar_height));
  error_bar_height = 0;
  use_imgui_devtools = false;
  frame();
  EXPECT_EQ(devtools_menu_bar_bottom(), 0);
}

TEST_F(DevtoolsFrame, SettingsReadBackAsBools) {
  struct Case {
    const char* file;
    bool show, pin;
  } cases[] = {{"showConsole=0\npinConsole=1\n", false, true}, {"showConsole=7\n", true, false}, {"", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_text_file("write/devtools.cfg", c.file);
    dev_console = DevConsole{};
    init_devtools();
    EXPECT_EQ(dev_console.showConsole, c.show);
    EXPECT_EQ(dev_console.pinConsole, c.pin);
  }
}

// A change is written once, on the frame after it; nothing is written again
// until the next change.
TEST_F(DevtoolsFrame, ConsoleFlagsAreSavedOnceOnTheNextFrame) {
  frame();
  click(pin_button());
  EXPECT_TRUE(dev_console.pinConsole);
  frame();
  EXPECT_EQ(config_file(), "_CONFIG_VERSION_=2\n\nshowConsole=1\npinConsole=1\n");
  remove_config_file();
  frame();
  frame();
  EXPECT_FALSE(config_written());
  click(menu_button(0));
  EXPECT_FALSE(dev_console.showConsole);
  frame();
  EXPECT_EQ(config_file(), "_CONFIG_VERSION_=2\n\nshowConsole=0\npinConsole=1\n");
}

TEST_F(DevtoolsFrame, AChangeInTheLastFrameIsWrittenAtShutdown) {
  frame();
  click(menu_button(0));
  EXPECT_FALSE(config_written());
  close_devtools();
  EXPECT_EQ(config_file(), "_CONFIG_VERSION_=2\n\nshowConsole=0\n");
}

TEST_F(DevtoolsFrame, EscapeHidesTheToolsButNotWhileTyping) {
  frame();
  click(console_input());
  type("abc");
  press(int(DevKey::Escape));
  EXPECT_TRUE(use_imgui_devtools);
  dev_console.showConsole = false;
  frame();
  press(int(DevKey::Escape));
  EXPECT_FALSE(use_imgui_devtools);
}

// At 640 x 360 the menu bar is drawn small enough that every item, the
// menus and the buttons at its right end among them, lies on the screen in
// its order, none over another: the pointer swept along the bar finds each.
TEST_F(DevtoolsFrame, AtTheSmallestWindowEveryItemOfTheMenuBarCanBeReached) {
  sw = 640, sh = 360;
  resize_window(window, sw, sh);
  ASSERT_TRUE(resize_d3d(sw, sh, false, true));
  dev_console.showConsole = false;
  const char* const labels[] = {"Console/Log", "Dev. camera", "Play!", "Magic cheat", "Gatherer cheat",
                                "Glow",        "Tools",       "Profiler", "Debug",    "\xEF\x81\x99", "Hide"};
  const int N = sizeof labels / sizeof labels[0];
  for (int i = 0; i < 10; i++) frame();
  float first[N], last[N];
  for (int i = 0; i < N; i++) first[i] = -1, last[i] = -1;
  float y = ImGui::GetFrameHeight() / 2;
  for (int x = 0; x < sw; x += 2) {
    moveMouse(ImVec2(float(x), y));
    frame();
    for (int i = 0; i < N; i++) {
      if (hovered_item() != main_menu_bar_item(labels[i])) continue;
      if (first[i] < 0) first[i] = float(x);
      last[i] = float(x);
    }
  }
  for (int i = 0; i < N; i++) {
    EXPECT_GE(first[i], 0) << labels[i] << " never under the pointer";
    if (i > 0) {
      EXPECT_GT(first[i], last[i - 1]) << labels[i] << " not after " << labels[i - 1];
    }
  }
}

// The menu bar is drawn before the console. A click on its "Tools" menu opens
// the menu whatever holds the keyboard: the console's line clicked into, or
// the line just sent by Return, which takes the keyboard back over the next
// frames, whichever of them the click comes in.
TEST_F(DevtoolsFrame, AClickOnAMenuOpensItWhateverHeldTheKeyboard) {
  const ImGuiStyle& s = ImGui::GetStyle();
  frame();
  float glowEnd = menu_button(5).x + ImGui::CalcTextSize("Glow").x / 2 + s.FramePadding.x;
  ImVec2 tools(glowEnd + 2 * s.ItemSpacing.x + 50 + ImGui::CalcTextSize("Tools").x / 2, menu_button(5).y);
  moveMouse(tools);
  frame();
  ASSERT_EQ(hovered_item(), main_menu_bar_item("Tools"));
  // Frames between Return and the click; -1: no Return.
  for (int framesAfterReturn : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(framesAfterReturn);
    click(console_input());
    type("x = 1");
    if (framesAfterReturn >= 0) {
      post_key(DevKey::Enter, true);
      post_key(DevKey::Enter, false);
      for (int i = 0; i < framesAfterReturn; i++) frame();
    }
    post_mouse_move(int(tools.x), int(tools.y));
    post_mouse_button(true, true, int(tools.x), int(tools.y));
    post_mouse_button(true, false, int(tools.x), int(tools.y));
    for (int i = 0; i < 4; i++) frame();
    EXPECT_TRUE(find_open_popup().found);
    click(ImVec2(float(sw - 20), float(sh - 20)));  // beside every window: closes the menu
    ASSERT_FALSE(find_open_popup().found);
  }
}

// Windows laid out for a larger display lie inside a 640 x 360 one, below the
// menu bar: the console (800 x 600 on first use), a script's window whose
// contents are taller than the display, and one whose place "imgui.ini" kept
// from a larger display; so do the same windows when the display shrinks.
void script_windows() {
  ImGui::Begin("Kept");
  ImGui::TextUnformatted("kept");
  ImGui::End();
  ImGui::Begin("Tall");
  for (int i = 0; i < 40; i++) ImGui::Text("line %d", i);
  ImGui::End();
}

class DevtoolsWindowsFit : public DevtoolsTest {
 protected:
  // The windows shown at 640 x 360, after frames at the fixture's size when shrunk.
  void showSmall(bool shrunk) {
    ImGui::LoadIniSettingsFromMemory("[Window][Kept]\nPos=500,300\nSize=700,500\n");
    if (shrunk)
      for (int i = 0; i < 3; i++) frame(script_windows);
    sw = 640, sh = 360;
    resize_window(window, sw, sh);
    ASSERT_TRUE(resize_d3d(sw, sh, false, true));
    for (int i = 0; i < 3; i++) frame(script_windows);
    WindowPlace bar = find_imgui_window("##MainMenuBar");
    for (const char* name : {"Console / Log", "Kept", "Tall"}) {
      SCOPED_TRACE(name);
      WindowPlace w = find_imgui_window(name);
      ASSERT_TRUE(w.found && w.active);
      EXPECT_GE(w.pos.x, 0);
      EXPECT_GE(w.pos.y, bar.pos.y + bar.size.y);
      EXPECT_LE(w.pos.x + w.size.x, float(sw));
      EXPECT_LE(w.pos.y + w.size.y, float(sh));
    }
  }
};

TEST_F(DevtoolsWindowsFit, OpenedOnASmallDisplay) { showSmall(false); }
TEST_F(DevtoolsWindowsFit, WhenTheDisplayShrinks) { showSmall(true); }

TEST_F(DevtoolsFrame, PinnedConsoleRefusesMoves) {
  frame();
  ImVec2 start = console().pos;
  drag(console_title(), ImVec2(console_title().x + 40, console_title().y + 30));
  EXPECT_EQ(console().pos.x, start.x + 40);
  EXPECT_EQ(console().pos.y, start.y + 30);
  click(pin_button());
  ASSERT_TRUE(dev_console.pinConsole);
  ImVec2 pinned = console().pos;
  drag(console_title(), ImVec2(console_title().x + 40, console_title().y + 30));
  EXPECT_EQ(console().pos.x, pinned.x);
  EXPECT_EQ(console().pos.y, pinned.y);
}

TEST_F(DevtoolsFrame, MenuButtonsCallTheModuleAndSwitchModes) {
  // Stand-in screens: only their addresses are compared.
  int menuScreen = 0, otherScreen = 0;
  BaseGuiScreen* menu = reinterpret_cast<BaseGuiScreen*>(&menuScreen);
  BaseGuiScreen* other = reinterpret_cast<BaseGuiScreen*>(&otherScreen);
  main_menu_screen = menu;
  struct Case {
    int button;
    BaseGuiScreen* screen;
    GameMode* mode;  // null: no switch
    int cheats;
  } cases[] = {
      {1, nullptr, dev_mode, 0}, {2, nullptr, play_mode, 0}, {3, nullptr, play_mode, 1},
      {2, menu, play_mode, 0},   {1, other, nullptr, 0},     {3, other, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    devtools_doubles = {};
    use_imgui_devtools = true;
    cur_game_screen = c.screen;
    frame();
    click(menu_button(c.button));
    EXPECT_EQ(devtools_doubles.manaCheats, c.cheats);
    EXPECT_EQ(devtools_doubles.allSpells, c.cheats);
    if (c.mode) {
      EXPECT_EQ(devtools_doubles.modes, std::vector<GameMode*>{c.mode});
      EXPECT_FALSE(use_imgui_devtools);
    } else {
      EXPECT_TRUE(devtools_doubles.modes.empty());
      EXPECT_TRUE(use_imgui_devtools);
    }
  }
  cur_game_screen = nullptr;
  main_menu_screen = nullptr;
}

TEST_F(DevtoolsFrame, ToggleButtonsFlipTheirFlags) {
  struct Case {
    int button;
    bool* flag;
  } cases[] = {{4, &speedup_gatherers}, {5, &use_bloom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    bool before = *c.flag;
    frame();
    click(menu_button(c.button));
    EXPECT_EQ(*c.flag, !before);
    *c.flag = before;
  }
}

TEST_F(DevtoolsFrame, ClientsAreCalledPerPlaceInOrder) {
  frame();
  // Closed menus and help: only the menu bar's and the frame's own places.
  EXPECT_EQ(devtools_doubles.modulePlaces, (std::vector<int>{DevTools_MenuBar, DevTools_Main}));
  EXPECT_EQ(devtools_doubles.worldPlaces, devtools_doubles.modulePlaces);
  EXPECT_EQ(devtools_doubles.skyPlaces, devtools_doubles.modulePlaces);
  devtools_doubles = {};
  show_devtools_help = true;
  frame();
  EXPECT_EQ(devtools_doubles.worldPlaces, (std::vector<int>{DevTools_MenuBar, DevTools_Help, DevTools_Main}));
  devtools_doubles = {};
  use_imgui_devtools = false;
  frame();
  EXPECT_TRUE(devtools_doubles.worldPlaces.empty());
}

// cur_glob_tm is the identity: clip = world, and the pixel is
// (x / w * W/2 + W/2, -y / w * H/2 + H/2), rounded.
ImVec2 label_corner;
int label_vertices;
__m128 label_pos;
void draw_label() {
  int before = devtools_bg_draw_list->VtxBuffer.Size;
  draw_debug_vis_text(label_pos, 0xFFFF0000, "label", -1);
  label_vertices = devtools_bg_draw_list->VtxBuffer.Size - before;
  if (label_vertices) label_corner = devtools_bg_draw_list->VtxBuffer[before].pos;
}

TEST_F(DevtoolsFrame, DebugLabelsLandOnTheProjectedPixel) {
  cur_glob_tm = Matrix44();
  use_imgui_devtools = false;  // the labels draw also with the tools hidden
  struct Case {
    __m128 pos;
    bool drawn;
    float x, y;  // the backdrop's top-left corner: the pixel minus 2
  } cases[] = {
      {make_vec4(0, 0, 0, 1), true, 510, 318},
      {make_vec4(0.5f, 0.5f, 0, 1), true, 766, 158},
      {make_vec4(-1, -1, 0, 2), true, 254, 478},
      {make_vec4(0.1f, 0.1f, 0, 0), false, 0, 0},
      {make_vec4(0.1f, 0.1f, 0, -1), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(getw(c.pos));
    label_pos = c.pos;
    frame(draw_label);
    EXPECT_EQ(label_vertices > 0, c.drawn);
    if (!c.drawn) continue;
    EXPECT_EQ(label_corner.x, c.x);
    EXPECT_EQ(label_corner.y, c.y);
  }
  EXPECT_EQ(devtools_bg_draw_list, nullptr);  // forgotten after the frame
}

TEST_F(DevtoolsFrame, Screenshot) {
  debug("--- devtools screenshot ---");
  debug("an error line");
  debug("a warning line");
  debug("script event: hello");
  show_devtools_help = true;
  frame();
  frame();  // the help window takes its size on its second frame
  WindowPlace help = find_imgui_window("Help");
  ASSERT_TRUE(help.active);
  ImVec2 title(help.pos.x + 60, help.pos.y + ImGui::GetFrameHeight() / 2);
  drag(title, ImVec2(title.x + SW - help.size.x - help.pos.x - 10, title.y + 150));  // beside the console
  save_screenshot("devtools.png");
}

}  // namespace
