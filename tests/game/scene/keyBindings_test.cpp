/*
 * Checks how buttons get their key codes and how those codes turn into button answers and GUI
 * clicks. A setting such as "#65" is read by init_controls into button_keys; the button queries
 * then look that code up in key_table, or ask ImGui in their ImGui forms. set_button_key changes
 * both the live binding and the stored setting. The key box tests send events straight to the
 * "keybox" behavior and collect the codes its click listener receives.
 */
#include "keyBindings.h"

#include <imgui.h>

#include <cstring>
#include <string>

#include "appConfig.h"
#include "guiProperty.h"
#include "guiStdBehaviors.h"
#include "gui_fixture.h"

namespace {

// Settings and key_table are global, so both are cleared before and after each test; otherwise a
// binding stored by one test would be loaded by the next init_controls.
class KeyBindings : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    reset_app_config();
    app_config_path[0] = 0;  // no file: the list starts empty
    memset(key_table, 0, sizeof key_table);
  }
  void TearDown() override {
    memset(key_table, 0, sizeof key_table);
    reset_app_config();
    GuiTest::TearDown();
  }
  std::string stored(const char* key) {
    char buf[64] = "";
    return get_config_str(key, buf, sizeof buf) ? buf : "<none>";
  }
};

TEST_F(KeyBindings, SettingsValuesOverrideDefaultsOnlyWhenWellFormed) {
  struct Case {
    const char* value;  // null: no entry
    int expected;
  };
  // The number after # is read up to the first character that does not fit: "#12abc" gives 12 and
  // a bare "#" gives 0. A number too large for an int keeps the default 0x57, while 300 is
  // accepted as it stands.
  const Case cases[] = {
      {nullptr, 0x57},       {"87", 0x57},  {"", 0x57},        {"#65", 65},        {"#12abc", 12},
      {"#", 0},              {"#0", 0},     {"#-3", -3},       {"#99999999999", 0x57}, {"#300", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    reset_app_config();
    if (c.value) set_config_str("B_forward", c.value);
    set_config_str("B_map", "#77");
    // Loading must also restore defaults: the row after "#-3" is rejected and has to give 0x57
    // again, not keep -3. B_map and B_back show that a rejected value does not disturb other
    // buttons.
    init_controls();
    EXPECT_EQ(button_keys[B_forward], c.expected);
    EXPECT_EQ(button_keys[B_map], 77);
    EXPECT_EQ(button_keys[B_back], 0x53);
  }
}

TEST_F(KeyBindings, CodesNoKeyReportsNeverFire) {
  // Whatever the key table holds at code 0 or beyond 255, such bindings stay quiet.
  memset(key_table, 3, sizeof key_table);
  for (const char* v : {"#0", "#300", "#-1"}) {
    SCOPED_TRACE(v);
    set_config_str("B_up", v);
    init_controls();
    EXPECT_FALSE(button_down(B_up));
    EXPECT_FALSE(button_up(B_up));
    EXPECT_FALSE(button_state(B_up));
  }
  // The same table does fire for a button with an ordinary code, so the silence above comes from
  // the codes.
  EXPECT_TRUE(button_down(B_forward));
}

TEST_F(KeyBindings, RebindingStoresTheValueAndMovesTheButton) {
  init_controls();
  set_button_key(B_lspell, 4);
  EXPECT_EQ(stored("B_lspell"), "#4");
  key_table[4] = 1;
  EXPECT_TRUE(button_down(B_lspell));
  EXPECT_FALSE(button_up(B_lspell));
  // Code 1 now reports a press and a release, but the button is bound to 4 and must ignore it.
  key_table[4] = 0, key_table[1] = 3;
  EXPECT_FALSE(button_down(B_lspell));
  key_table[4] = 2;
  EXPECT_TRUE(button_up(B_lspell));
  init_controls();  // the stored value survives a reload
  EXPECT_EQ(button_keys[B_lspell], 4);
  // Indices just past either end must be ignored, without storing anything under a real button's
  // name.
  set_button_key(NUM_BUTTONS, 5);
  set_button_key(-1, 5);
  EXPECT_EQ(stored("B_move_sun"), "<none>");
}

// The table is filled with presses and releases, so a neutral answer has to come from the range
// check. The neutral values differ: the category is -1, the UI name is null and the key name is an
// empty string, so only the UI name needs a null test by its caller.
TEST_F(KeyBindings, OutOfRangeIndicesGiveNeutralAnswers) {
  init_controls();
  memset(key_table, 3, sizeof key_table);
  for (int b : {-1, int(NUM_BUTTONS), 1 << 30, -(1 << 30)}) {
    SCOPED_TRACE(b);
    EXPECT_FALSE(button_down(b));
    EXPECT_FALSE(button_up(b));
    EXPECT_FALSE(button_state(b));
    EXPECT_FALSE(button_down_imgui(b));
    EXPECT_EQ(get_button_category(b), -1);
    EXPECT_EQ(get_button_ui_name(b), nullptr);
    EXPECT_STREQ(get_button_key_name(b), "");
  }
  EXPECT_EQ(get_button_category(B_spells), 0);
  EXPECT_EQ(get_button_category(B_devcam), 1);
  EXPECT_EQ(get_button_category(B_move_sun), 1);
  EXPECT_STREQ(get_button_ui_name(B_pick_tile), "Pick tile & texture");
  EXPECT_STREQ(get_button_key_name(B_forward), getKeyName(0x57));
}

TEST_F(KeyBindings, ImGuiFormsAskImGuiOnlyWhenAContextExists) {
  init_controls();
  key_table[0x57] = 1;
  EXPECT_FALSE(button_down_imgui(B_forward));  // no context
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(100, 100);
  io.DeltaTime = 0.05f;
  unsigned char* px;
  int w, h;
  // Building the font atlas is required before the first NewFrame, even though nothing is drawn.
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  // An empty frame with the key up comes first. ImGui works out presses and releases in NewFrame
  // by comparing with the frame before, so KeysDown is changed only between frames.
  ImGui::NewFrame();
  ImGui::EndFrame();
  io.KeysDown[0x57] = true;
  ImGui::NewFrame();
  EXPECT_TRUE(button_down_imgui(B_forward));
  EXPECT_TRUE(button_state_imgui(B_forward));
  EXPECT_FALSE(button_up_imgui(B_forward));
  EXPECT_FALSE(button_state_imgui(B_back));
  ImGui::EndFrame();
  io.KeysDown[0x57] = false;
  ImGui::NewFrame();
  EXPECT_TRUE(button_up_imgui(B_forward));
  // key_table still holds a press for this key, so a false answer shows that the ImGui form does
  // not read that table.
  EXPECT_FALSE(button_down_imgui(B_forward));
  ImGui::EndFrame();
  ImGui::DestroyContext(ctx);
}

// Adds one element with the key box behavior and records the code of every click it raises.
class KeyBox : public KeyBindings {
 protected:
  TestElement* box = nullptr;
  NewGuiEventHandler* keybox = nullptr;
  std::vector<int> codes;
  void SetUp() override {
    KeyBindings::SetUp();
    // Behaviors are found by name, so they have to be registered before get_behavior and
    // addBehavior are called.
    register_std_behaviors();
    init_controls();
    keybox = get_behavior("keybox");
    box = element("box", make_vec4(10, 10, 50, 50));
    box->addBehavior("solid_box");
    box->addBehavior("keybox");
    add_listener(box->clickListeners, [this](BaseGuiElement* e, int k) {
      EXPECT_EQ(e, box);
      codes.push_back(k);
    });
  }
  void TearDown() override {
    // The element goes first, while the GUI set up by the base fixture still exists.
    delete box;
    KeyBindings::TearDown();
  }
  // Calls the handler directly, so the result is the behavior's own and no event is filtered out
  // by its mask on the way.
  int send(int guiType, InputEvent in) {
    NewGuiInputEvent e(in, guiType);
    return keybox->handleEvent(e, box, 0);
  }
};

TEST_F(KeyBox, PressesOverTheBoxBecomeClicksWithTheirCode) {
  ASSERT_NE(keybox, nullptr);
  EXPECT_EQ(keybox->eventMask, 1204);
  struct Case {
    const char* what;
    int guiType;
    InputEvent in;
    int result;
    std::vector<int> codes;
  };
  // The last argument of input() is the code the click should carry, for keys and mouse buttons
  // alike. Only a press inside the box raises a click; a key release or a press outside still
  // returns 1 but adds no code.
  const Case cases[] = {
      {"key down inside", GUI_EV_KEY, input(INPUT_KEY_DOWN, 20, 20, 0, 0x41), 1, {0x41}},
      {"key up inside", GUI_EV_KEY, input(INPUT_KEY_UP, 20, 20, 0, 0x41), 1, {}},
      {"key down outside", GUI_EV_KEY, input(INPUT_KEY_DOWN, 200, 20, 0, 0x41), 1, {}},
      {"middle button inside", GUI_EV_BUTTON_DOWN, input(INPUT_BUTTON_DOWN, 30, 30, INPUT_MBUTTON, 4), 1, {4}},
      {"right button outside", GUI_EV_BUTTON_DOWN, input(INPUT_BUTTON_DOWN, 5, 5, INPUT_RBUTTON, 2), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    codes.clear();
    EXPECT_EQ(send(c.guiType, c.in), c.result);
    EXPECT_EQ(codes, c.codes);
  }
  // The same kind of press inside a disabled box returns 0 and raises no click.
  box->enabled = false;
  codes.clear();
  EXPECT_EQ(send(GUI_EV_BUTTON_DOWN, input(INPUT_BUTTON_DOWN, 30, 30, INPUT_LBUTTON, 1)), 0);
  EXPECT_TRUE(codes.empty());
}

// Reset clears hover and pressed although the pointer is still at 20, 20, and returns 0 where
// enter and leave return 1. The second enter sets hover again, so that leave has something to
// clear.
TEST_F(KeyBox, HoverFollowsEnterAndLeaveAndResetClearsIt) {
  EXPECT_EQ(send(GUI_EV_ENTER, input(INPUT_MOUSE_MOVE, 20, 20)), 1);
  EXPECT_TRUE(get_gui_bool(box, GP_HOVERED));
  set_gui_prop(box, GP_PRESSED, true);
  EXPECT_EQ(send(GUI_EV_RESET, input(INPUT_MOUSE_MOVE, 20, 20)), 0);
  EXPECT_FALSE(get_gui_bool(box, GP_HOVERED));
  EXPECT_FALSE(get_gui_bool(box, GP_PRESSED));
  send(GUI_EV_ENTER, input(INPUT_MOUSE_MOVE, 20, 20));
  EXPECT_EQ(send(GUI_EV_LEAVE, input(INPUT_MOUSE_MOVE, 200, 20)), 1);
  EXPECT_FALSE(get_gui_bool(box, GP_HOVERED));
}

}  // namespace
