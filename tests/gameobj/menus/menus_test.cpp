// The module's menus drawn headless and driven by queued input as a player
// drives them: screens switch between steps, values reach the settings, the
// key bindings and the bus volumes, and a new game starts only from a valid seed.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "appConfig.h"
#include "appSettings.h"
#include "d3d_render.h"
#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "guiProperty.h"
#include "guiQueue.h"
#include "guiStyle.h"
#include "guiStdBehaviors.h"
#include "kitProps.h"
#include "gui_frame.h"
#include "input.h"
#include "gameMenuReturn.h"
#include "keyBindings.h"
#include "mainLoop.h"
#include "menus.h"
#include "messageDraw.h"
#include "misc/qy_messages.h"
#include "fontDraw.h"
#include "distFont.h"
#include "dx9_fixture.h"
#include "misc/qy_random.h"
#include "moduleScreens.h"
#include "moduleState.h"
#include "playDisplay.h"
#include "renderBatch.h"
#include "uiPrimitives.h"
#include "widgetKinds.h"
#include "worldScriptHost.h"

// What the menus call of the scene and the world-script host, recorded.
std::vector<std::string> calls;
char showoff_tag, warp_tag, universe_tag, play_tag;  // only compared
GameMode* showoff_mode = reinterpret_cast<GameMode*>(&showoff_tag);
GameMode* warp_mode = reinterpret_cast<GameMode*>(&warp_tag);
GameMode* universe_mode = reinterpret_cast<GameMode*>(&universe_tag);
GameMode* menu_opened_over = nullptr;
GameMode* game_menu_return_mode() { return menu_opened_over; }
void set_game_mode(GameMode* m) {
  calls.push_back(m == showoff_mode ? "showoff" : m == warp_mode ? "warp" : "other mode");
}
void go_to_main_menu() { calls.push_back("go_to_main_menu"); }
bool game_mode_has_saves = false;
void init_world_script(const char* mode) {
  calls.push_back(std::string("init ") + mode);
  game_mode_has_saves = std::string(mode) == "sandbox";
}
// The saved games: four slots, one of each kind; erasing empties a slot.
MenuSlot slots[NEW_GAME_SLOTS];
bool save_succeeds = true;
const char* save_error = nullptr;  // what a save puts on the error bar
MenuSlot read_menu_slot(int slot) { return slots[slot - 1]; }
bool erase_saved_game(int slot) {
  calls.push_back("erase " + std::to_string(slot));
  slots[slot - 1] = MenuSlot{};
  return true;
}
void enter_saved_game(int slot) { calls.push_back("enter " + std::to_string(slot)); }
bool save_game() {
  calls.push_back("save");
  set_error_message(save_error);  // null: cleared, as a save's first step does
  return save_succeeds;
}
DynArray<MenuGameMode> list_new_game_modes() {
  DynArray<MenuGameMode> modes;
  // a mode's title is its script's: it may be long
  for (const auto& [id, title] : {std::pair{"explore", "Explore"}, {"sandbox", "Sandbox with every tool and no foes"}}) {
    MenuGameMode& m = modes.push();
    m.id = id, m.title = title;
    m.keepsSaves = std::string(id) == "sandbox";  // as init_world_script above sets it
  }
  return modes;
}

namespace {

InputEvent input_at(int type, float x, float y, int flags = 0, int key = 0, int ch = 0) {
  InputEvent e = {};
  e.type = type, e.x = x, e.y = y, e.flags = flags, e.key = key, e.ch = ch;
  return e;
}

class Menus : public GuiFrameTest {
 protected:
  void SetUp() override {
    GuiFrameTest::SetUp();
    clear_behaviors();
    register_std_behaviors();
    parse_app_config("", 0);
    app_config_loaded = true;
    init_controls();
    init_menus();
    calls.clear();
    for (MenuSlot& s : slots) s = MenuSlot{};
    clear_input();
    mouse_over = true, mouse_blocked = false;
    frame_dt = 1;  // transitions finish within a frame
    gameobj_func_table.start_new_game = [](int slot) { calls.push_back("start_new_game " + std::to_string(slot)); };
    open_main_menu();
    step();  // laid out
  }
  void TearDown() override {
    set_error_message(nullptr);
    save_error = nullptr;
    close_game_menu();
    unlink_screens();
    gameobj_func_table.start_new_game = nullptr;
    common_style.clear();
    clear_behaviors();
    clear_input();
    GuiFrameTest::TearDown();
  }
  static void unlink_screens() {
// Out of its global first: a widget's destruction visits every screen still held.
#define QY_DROP(prefix)            \
  {                                \
    BaseGuiScreen* s = prefix;     \
    prefix = nullptr;              \
    delete s;                      \
  }
    QY_MODULE_SCREENS(QY_DROP)
    QY_DROP(load_game_screen)
#undef QY_DROP
  }
  KitScreen* screen() const { return static_cast<KitScreen*>(cur_game_screen); }
  Widget* find(const char* name) { return screen()->rootWidget()->find(name); }
  // One frame, the error bar over the menu as the frame's overlays draw it,
  // then the deferred calls as the next step starts them.
  void step() {
    render([] {
      draw_game_menu(0);
      start_draw_text();
      draw_error_message(0);
      end_draw_text();
    });
    destroy_queued_gui_elements();
  }
  void point(const char* name, float fx, float fy, float& x, float& y) {
    __m128 r = find(name)->rect;
    x = getx(r) + (getz(r) - getx(r)) * fx, y = gety(r) + (getw(r) - gety(r)) * fy;
  }
  void move(float x, float y, int flags = 0) {
    queue_input_event(input_at(INPUT_MOUSE_MOVE, x, y, flags));
    mouse_pos[0] = x, mouse_pos[1] = y;
  }
  // With the left button unless another's flag and key code are given.
  void click(const char* name, float fx = 0.5f, int buttonFlag = INPUT_LBUTTON, int buttonKey = 1) {
    float x, y;
    point(name, fx, 0.5f, x, y);
    clickAt(x, y, buttonFlag, buttonKey);
  }
  void clickAt(float x, float y, int buttonFlag = INPUT_LBUTTON, int buttonKey = 1) {
    move(x, y);
    queue_input_event(input_at(INPUT_BUTTON_DOWN, x, y, buttonFlag, buttonKey));
    queue_input_event(input_at(INPUT_BUTTON_UP, x, y, 0, buttonKey));
    step();
  }
  void type(const char* name, const char* text) {
    float x, y;
    point(name, 0.5f, 0.5f, x, y);
    move(x, y);
    for (const char* c = text; *c; c++) queue_input_event(input_at(INPUT_KEY_DOWN, x, y, 0, *c, *c));
    step();
  }
};

TEST_F(Menus, MainMenuLeadsToEachScreenAndBack) {
  step();
  step();
  savePng("menu-main.png");
  ASSERT_EQ(cur_game_screen, main_menu_screen);
  struct Case {
    const char* button;
    BaseGuiScreen** instance;
  } cases[] = {{"options", &game_options_screen}, {"controls", &game_controls_screen},
               {"credits", &credits_screen}, {"new_game", &game_slot_screen}};
  for (const Case& c : cases) {
    click(c.button);
    ASSERT_NE(*c.instance, nullptr) << c.button;
    EXPECT_EQ(cur_game_screen, *c.instance) << c.button;
    step();
    savePng((std::string("menu-") + c.button + ".png").c_str());
    click("back");
    EXPECT_EQ(cur_game_screen, main_menu_screen) << c.button;
  }
  EXPECT_TRUE(calls.empty());
}

// Widgets of the subtree that stand out of their parent's rect.
int outside_their_parents(Widget* w) {
  int n = 0;
  __m128 p = w->rect;
  for (int i = 0; i < w->children.size(); i++) {
    __m128 c = w->child(i)->rect;
    n += getx(c) < getx(p) - 0.01f || gety(c) < gety(p) - 0.01f || getz(c) > getz(p) + 0.01f ||
         getw(c) > getw(p) + 0.01f;
    n += outside_their_parents(w->child(i));
  }
  return n;
}

// Nothing of a menu stands out of its panel: a caption wider than its row ran
// out over the world beside the column, a row past its panel's end stood out
// of its column. Each menu fits a 5:4 window as well.
TEST_F(Menus, EveryMenuLaysOutAndDrawsInsideItsColumn) {
  for (const char* button : {"", "options", "controls", "credits", "new_game", "load_game"}) {
    if (*button) click(button);
    move(1, 1);  // nothing hovered: a hovered item grows
    step();
    __m128 r = find("column")->rect;
    int outside = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        bool in = x >= getx(r) - 1 && x <= getz(r) + 1 && y >= gety(r) - 1 && y <= getw(r) + 1;
        outside += !in && (at(x, y) & 0xFF) > 0x60;
      }
    EXPECT_EQ(outside, 0) << "pixels lit beside the menu of \"" << button << "\"";
    EXPECT_EQ(outside_their_parents(screen()->rootWidget()), 0) << "menu of \"" << button << "\"";
    screen()->rootWidget()->layout(make_vec4(0, 0, H * 5 / 4, H), H * 0.001f);
    EXPECT_GE(getx(find("column")->rect), 0.0f) << "5:4, menu of \"" << button << "\"";
    EXPECT_LE(getz(find("column")->rect), H * 5 / 4 + 0.01f) << "5:4, menu of \"" << button << "\"";
    if (*button) click("back");
  }
}

// A click the window delivered after the last frame is read by the step, as
// the loop clears what is left unread once the step has started.
TEST_F(Menus, TheStepReadsAClickNoFrameSaw) {
  float x, y;
  point("credits", 0.5f, 0.5f, x, y);
  move(x, y);
  queue_input_event(input_at(INPUT_BUTTON_DOWN, x, y, INPUT_LBUTTON, 1));
  queue_input_event(input_at(INPUT_BUTTON_UP, x, y, 0, 1));
  update_game_menu(0.05f);
  clear_input();
  destroy_queued_gui_elements();
  EXPECT_EQ(cur_game_screen, credits_screen);
}

// As the binding's unlink destroys them: the screen still in its global while
// its widgets go, each reporting its destruction to every screen held.
TEST_F(Menus, AScreenDestroyedFromItsGlobalEmptiesIt) {
  click("credits");
  step();  // laid out
  click("back");
  ASSERT_NE(credits_screen, nullptr);
  delete credits_screen;
  EXPECT_EQ(credits_screen, nullptr);
  EXPECT_EQ(cur_game_screen, main_menu_screen);
}

TEST_F(Menus, HoverAnimatesTheButtonTowardsItsHoveredLook) {
  step();
  float x, y;
  point("options", 0.5f, 0.5f, x, y);
  uint32_t before = at(int(getx(find("options")->rect)) + 4, int(y));
  frame_dt = 0.05f;  // a third of the transition
  time_dt = 0;       // the frame's offset into the step plays no part
  move(x, y);
  step();
  uint32_t midway = at(int(getx(find("options")->rect)) + 4, int(y));
  frame_dt = 1;
  step();
  uint32_t after = at(int(getx(find("options")->rect)) + 4, int(y));
  EXPECT_TRUE(get_gui_bool(find("options"), GP_HOVERED));
  EXPECT_FALSE(colour_near(before, after)) << std::hex << before << " " << after;
  EXPECT_FALSE(colour_near(midway, before)) << std::hex << midway;
  EXPECT_FALSE(colour_near(midway, after)) << std::hex << midway;
}

TEST_F(Menus, AttractViewStartsTheShowoffMode) {
  click("attract");
  EXPECT_EQ(calls, std::vector<std::string>{"showoff"});
}

// Without a window: the child process of a death test cannot draw.
// The play display over a black frame of the world: the crosshair in the
// middle, in its own batch state, and the two message lines while they show.
class PlayDisplay : public GuiFrameTest {
 protected:
  void SetUp() override {
    GuiFrameTest::SetUp();
    for (const char* f : {"disticon.sh", "ui/icons.lst", "ui/icons.dds"}) {
      std::ifstream in(std::string(GAME_DATA_DIR) + f, std::ios::binary);
      ASSERT_TRUE(in) << f;
      std::ofstream(scratch_dir() + f, std::ios::binary) << in.rdbuf();
    }
    init_dist_icons();
    ASSERT_TRUE(ui_icons.load("ui/icons.lst"));
    frame_dt = 0.5f;
    show_screen_message("");
    show_screen_sub_message("");
  }
  void TearDown() override {
    crosshair_type = 0;
    GuiFrameTest::TearDown();
  }
  void draw() {
    render([] { draw_spells_ui(0); });
  }
  // Pixels that are not black in rows [y0, y1) of the whole width, or a box.
  int lit(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += (at(x, y) & 0xFFFFFF) != 0;
    return n;
  }
  int messageRows() const { return lit(0, int(0.2f * H), W, int(0.28f * H)); }
  int subRows() const { return lit(0, int(0.29f * H), W, int(0.33f * H)); }
};

TEST_F(PlayDisplay, TheCrosshairStandsInTheMiddle) {
  for (int type : {0, 1, 7}) {
    crosshair_type = type;
    draw();
    EXPECT_GT(lit(W / 2 - 8, H / 2 - 8, W / 2 + 8, H / 2 + 8), 8) << "crosshair " << type;
    EXPECT_EQ(lit(0, 0, W, H / 2 - 20), 0) << "nothing else shows";
    EXPECT_EQ(crosshair_state.texture, ui_icons.atlas);
  }
}

// The map is the module's own entry, drawn over the display only while the
// map's button (Tab by default) is held.
TEST_F(PlayDisplay, TheMapShowsOnlyWhileItsButtonIsHeld) {
  static std::vector<float> drawn;
  drawn.clear();
  gameobj_func_table.render_world_map = [](float t) { drawn.push_back(t); };
  int bound = button_keys[B_map];
  button_keys[B_map] = 0x09;
  for (bool held : {false, true, false}) {
    win_set_key_down(0x09, held);
    render([] { draw_spells_ui(0.025f); });
  }
  button_keys[B_map] = bound;
  gameobj_func_table.render_world_map = nullptr;
  EXPECT_EQ(drawn, std::vector<float>{0.025f});
}

TEST_F(PlayDisplay, MessagesShowForTheirTimeThenFadeOrAreCleared) {
  show_screen_message("Entered the world");
  show_screen_sub_message("Find the mana");
  draw();
  savePng("play-display.png");
  EXPECT_GT(messageRows(), 100);
  EXPECT_GT(subRows(), 50);
  // Half a second a frame: shown for four, faded within the fifth.
  for (int i = 1; i < int(MESSAGE_SECONDS / 0.5f); i++) draw();
  EXPECT_GT(messageRows(), 100) << "still shown";
  for (int i = 0; i < int(MESSAGE_FADE_SECONDS / 0.5f); i++) draw();
  EXPECT_EQ(messageRows(), 0) << "faded";
  EXPECT_EQ(subRows(), 0);
  show_screen_message("Again");
  draw();
  EXPECT_GT(messageRows(), 20);
  show_screen_message("");
  draw();
  EXPECT_EQ(messageRows(), 0) << "an empty text clears it";
}

TEST(MenuQuit, QuitEndsTheGameWithCodeZeroAtTheNextStep) {
  BaseGuiScreen* menu = build_main_menu();
  Widget* quit = static_cast<Widget*>(menu->root)->find("quit");
  ASSERT_NE(quit, nullptr);
  EXPECT_EXIT(
      {
        call_listeners(quit->clickListeners, static_cast<BaseGuiElement*>(quit), 0);
        fprintf(stderr, "clicked\n");
        destroy_queued_gui_elements();
        fprintf(stderr, "still running\n");
      },
      testing::ExitedWithCode(0), "clicked\n$");
  delete menu;
}

TEST_F(Menus, OptionsSetTheVolumesAndTheMouseSense) {
  click("options");
  step();
  float x, y;
  point("thumb", 0.5f, 0.5f, x, y);  // the sound slider's, the first
  move(x, y);
  queue_input_event(input_at(INPUT_BUTTON_DOWN, x, y, INPUT_LBUTTON, 1));
  point("sound_volume", 0.3f, 0.5f, x, y);
  move(x, y, INPUT_LBUTTON);
  queue_input_event(input_at(INPUT_BUTTON_UP, x, y, 0, 1));
  step();
  int volume = -1;
  ASSERT_TRUE(get_config_int("sound_volume", volume));
  EXPECT_GT(volume, 1000);
  EXPECT_LT(volume, 5000);
  EXPECT_FALSE(get_config_int("music_volume", volume));  // untouched
  bool was = invert_mouse_y;
  click("invert_mouse_y");
  EXPECT_EQ(invert_mouse_y, !was);
  bool stored = was;
  ASSERT_TRUE(get_config_bool("invert_mouse_y", stored));
  EXPECT_EQ(stored, !was);
  invert_mouse_y = was;
  // The quality is kept for the next start, the running one unchanged.
  int quality = gfx_quality;
  for (const char* expected : {quality == 1 ? "low" : "high", quality == 1 ? "high" : "low"}) {
    click("gfx_quality");
    char value[8] = "";
    ASSERT_TRUE(get_config_str("gfx_quality", value, sizeof value));
    EXPECT_STREQ(value, expected);
  }
  EXPECT_EQ(gfx_quality, quality);
}

// The quality box shows the choice the settings hold as the settings reader
// reads it, in any case; with none, or a text naming no quality, the quality
// this run started with.
TEST_F(Menus, OptionsQualityBoxShowsTheStoredChoiceAsTheSettingsReaderReadsIt) {
  struct Case {
    const char* settings;
    int running;
    bool checked;
  } cases[] = {
      {"gfx_quality = high\n", 0, true},   {"gfx_quality = HIGH\n", 0, true},  {"gfx_quality = High\n", 0, true},
      {"gfx_quality = low\n", 1, false},   {"gfx_quality = LOW\n", 1, false},  {"", 0, false},
      {"", 1, true},                       {"gfx_quality = medium\n", 1, true}, {"gfx_quality = medium\n", 0, false},
  };
  const int quality = gfx_quality;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + "running " + std::to_string(c.running));
    parse_app_config(c.settings, int(strlen(c.settings)));
    gfx_quality = c.running;
    click("options");
    step();
    EXPECT_EQ(get_gui_bool(find("gfx_quality"), GP_CHECKED), c.checked);
    click("back");
    delete game_options_screen;  // the next showing builds it from the settings again
  }
  gfx_quality = quality;
}

TEST_F(Menus, ControlsRebindTheKeyPressedOverABox) {
  click("controls");
  step();
  int boxes = 0;
  for (int b = 0; b < NUM_BUTTONS; b++) boxes += find(button_info[b].configKey) != nullptr;
  EXPECT_EQ(boxes, NUM_BUTTONS);
  // Game buttons in the first column, the others to its right.
  EXPECT_LT(getx(find(button_info[B_forward].configKey)->rect), getx(find(button_info[B_devcam].configKey)->rect));
  int old = button_keys[B_up];
  float x, y;
  point(button_info[B_up].configKey, 0.5f, 0.5f, x, y);
  move(x, y);
  queue_input_event(input_at(INPUT_KEY_DOWN, x, y, 0, 'K', 'k'));
  step();
  EXPECT_EQ(button_keys[B_up], 'K');
  char stored[16] = {};
  ASSERT_TRUE(get_config_str(button_info[B_up].configKey, stored, sizeof stored));
  EXPECT_STREQ(stored, "#75");
  EXPECT_STREQ(find(button_info[B_up].configKey)->text.ptr(), get_button_key_name(B_up).buf);
  EXPECT_STRNE(find(button_info[B_forward].configKey)->text.ptr(), "K");
  set_button_key(B_up, old);
}

// The click that picks a box binds nothing and leaves it waiting; a click on
// the waiting box binds the mouse button that made it, and the box waits no more.
TEST_F(Menus, ControlsClickingTheWaitingBoxAgainBindsThatMouseButton) {
  click("controls");
  step();
  const char* box = button_info[B_up].configKey;
  const int original = button_keys[B_up];
  struct Case {
    int flag, key;
  } cases[] = {{INPUT_LBUTTON, 1}, {INPUT_RBUTTON, 2}, {INPUT_MBUTTON, 4}};
  int bound = original;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    click(box, 0.5f, c.flag, c.key);
    EXPECT_EQ(button_keys[B_up], bound) << "the picking click";
    EXPECT_STREQ(find(box)->text.ptr(), "Press a key");
    click(box, 0.5f, c.flag, c.key);
    EXPECT_EQ(button_keys[B_up], c.key);
    EXPECT_STREQ(find(box)->text.ptr(), get_button_key_name(B_up).buf);
    char stored[16] = {};
    ASSERT_TRUE(get_config_str(box, stored, sizeof stored));
    EXPECT_EQ(std::string(stored), "#" + std::to_string(c.key));
    bound = button_keys[B_up];
  }
  set_button_key(B_up, original);
}

TEST(MenuSeed, DigitsUpToTheLargest64BitNumber) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t seed;  // 7 when left alone
  } cases[] = {{"", true, 7},
               {"0", true, 0},
               {"12345", true, 12345},
               {"18446744073709551615", true, UINT64_MAX},
               {"18446744073709551616", false, 7},
               {"99999999999999999999", false, 7},
               {"-1", false, 7},
               {"12 3", false, 7},
               {"1e5", false, 7},
               {"+5", false, 7}};
  for (const Case& c : cases) {
    uint64_t seed = 7;
    EXPECT_EQ(parse_seed(c.text, seed), c.ok) << c.text;
    EXPECT_EQ(seed, c.seed) << c.text;
  }
}

// A long mode title is cut at its radio button's edge; nothing is drawn
// beside the last button.
TEST_F(Menus, NewGameCutsALongModeTitleAtItsButton) {
  click("new_game");
  step();
  __m128 r = find("sandbox")->rect;
  int lit = 0;
  for (int y = int(gety(r)); y < int(getw(r)); y++)
    for (int x = int(getz(r)) + 1; x < int(getz(r)) + 80; x++) lit += (at(x, y) & 0xFF) > 0xA0;
  EXPECT_EQ(lit, 0);
  savePng("menu-new-game.png");
}

TEST_F(Menus, NewGameStartsOnlyFromAValidSeed) {
  click("new_game");
  step();
  game_rnd_seed = 99;
  type("seed", "12x");
  click("start");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(game_rnd_seed, 99u);
  EXPECT_STRNE(find("seed_error")->text.ptr(), "");
  step();
  savePng("menu-new-game-error.png");

  // The sandbox keeps saves: its slot goes to the module.
  click("sandbox", 0.2f);
  click("slot_3", 0.3f);
  float x, y;
  point("seed", 0.5f, 0.5f, x, y);
  move(x, y);
  for (int i = 0; i < 3; i++) queue_input_event(input_at(INPUT_KEY_DOWN, x, y, 0, 8, 8));  // backspace
  step();
  type("seed", "12345");
  click("start");
  EXPECT_EQ(calls, (std::vector<std::string>{"init sandbox", "start_new_game 3"}));
  EXPECT_EQ(game_rnd_seed, 12345u);
  EXPECT_STREQ(find("seed_error")->text.ptr(), "");

  // A mode without saves gets no slot; an empty seed keeps the current one.
  calls.clear();
  click("explore", 0.2f);
  move(x, y);
  for (int i = 0; i < 5; i++) queue_input_event(input_at(INPUT_KEY_DOWN, x, y, 0, 8, 8));
  step();
  game_rnd_seed = 4242;
  click("start");
  EXPECT_EQ(calls, (std::vector<std::string>{"init explore", "start_new_game -1"}));
  EXPECT_EQ(game_rnd_seed, 4242u);
}

// Each slot says whether it holds a game, and the line under them which game
// the new one replaces in the chosen slot, or that the mode keeps none. The
// slots are read afresh each time the screen opens.
TEST_F(Menus, NewGameSaysWhichSlotsHoldAGameAndWhichOneItReplaces) {
  slots[0] = {MenuSlot::Readable, "Explore, started 2026-12-13 21:47:17 in v0.46.0"};
  slots[1] = {MenuSlot::Unreadable, ""};
  slots[2] = {MenuSlot::OtherVersion, "Sandbox, started 2026-12-13 21:47:17 in v0.45.0"};
  slots[3] = {MenuSlot::Empty, ""};
  click("new_game");
  step();
  click("sandbox", 0.2f);
  struct Row {
    const char* slot;
    const char* caption;
    const char* note;
  } rows[] = {
      {"slot_1", "1 (used)", "Replaces slot 1: Explore, started 2026-12-13 21:47:17 in v0.46.0"},
      {"slot_2", "2 (used)", "Replaces slot 2, whose file is damaged"},
      {"slot_3", "3 (used)", "Replaces slot 3, made by another version: Sandbox, started 2026-12-13 21:47:17 in v0.45.0"},
      {"slot_4", "4", "Slot 4 is empty"},
  };
  for (const Row& r : rows) {
    click(r.slot, 0.3f);
    EXPECT_STREQ(find(r.slot)->text.ptr(), r.caption);
    EXPECT_STREQ(find("slot_note")->text.ptr(), r.note) << r.slot;
    // The caption is shown whole, right of the button's disc.
    Widget* radio = find(r.slot);
    __m128 in = radio->innerRect;
    __m128 caption = make_vec4(getx(in) + (getw(in) - gety(in)) + 10 * radio->uiScale, gety(in), getz(in), getw(in));
    float size = get_gui_float(radio, KP_TEXT_SIZE, true) * radio->uiScale;
    EXPECT_STREQ(radio->shownText(caption, size).ptr(), r.caption);
  }
  step();
  savePng("menu-new-game-slots.png");

  click("explore", 0.2f);
  EXPECT_STREQ(find("slot_note")->text.ptr(), "Explore keeps no saved game");
  EXPECT_FALSE(find("slot_4")->isEnabled());

  slots[3] = {MenuSlot::Readable, "Sandbox, started 2026-12-14 08:00:00 in v0.46.0"};
  click("back");
  click("new_game");
  step();
  EXPECT_STREQ(find("slot_4")->text.ptr(), "4 (used)");
  click("sandbox", 0.2f);
  EXPECT_STREQ(find("slot_note")->text.ptr(), "Replaces slot 4: Sandbox, started 2026-12-14 08:00:00 in v0.46.0");
  click("start");
  EXPECT_EQ(calls, (std::vector<std::string>{"init sandbox", "start_new_game 4"}));
}

// The screen keeps the last seed typed; a click on the field selects it, so
// typing replaces it instead of adding to it.
TEST_F(Menus, AClickOnTheSeedFieldSelectsItsTextForTheKeysToReplace) {
  click("new_game");
  step();
  type("seed", "123");
  auto seed = [&] { return std::string(get_gui_string(find("seed"), GP_TEXT)); };
  auto marked = [&] {
    step();
    __m128 r = find("seed")->rect;
    int n = 0;
    for (int y = int(gety(r)); y < int(getw(r)); y++)
      for (int x = int(getx(r)); x < int(getz(r)); x++) n += colour_near(at(x, y), 0xFF2C5C98);
    return n;
  };
  EXPECT_EQ(marked(), 0);
  click("seed");
  EXPECT_GT(marked(), 20) << "the selection shows";
  type("seed", "45");
  EXPECT_EQ(seed(), "45");
  EXPECT_EQ(marked(), 0);
  type("seed", "6");
  EXPECT_EQ(seed(), "456") << "only the selection is replaced";

  float x, y;
  point("seed", 0.5f, 0.5f, x, y);
  struct Case {
    const char* what;
    int key, ch;
    const char* text, *then;  // after the key, then after "9" typed
  } cases[] = {{"Backspace clears it", 8, 8, "", "9"},
               {"Delete clears it", 46, 0, "", "9"},
               {"Left drops it and moves the caret", 37, 0, "456", "4596"},
               {"Down drops it", 40, 0, "456", "4569"},
               {"Home drops it and moves the caret", 36, 0, "456", "9456"},
               {"End drops it", 35, 0, "456", "4569"},
               {"Shift leaves it selected", 16, 0, "456", "9"},
               {"Enter takes it as it is", 13, 13, "456", "9"}};
  for (const Case& c : cases) {
    set_input_text(static_cast<TextInput*>(find("seed")), "456");
    click("seed");
    queue_input_event(input_at(INPUT_KEY_DOWN, x, y, 0, c.key, c.ch));
    step();
    EXPECT_EQ(seed(), c.text) << c.what;
    type("seed", "9");
    EXPECT_EQ(seed(), c.then) << c.what;
  }
  // The pointer leaving the field ends the selection: keys no longer go there.
  set_input_text(static_cast<TextInput*>(find("seed")), "456");
  click("seed");
  move(1, 1);
  type("seed", "9");
  EXPECT_EQ(seed(), "4569");
  // Only the left button selects.
  for (auto [flag, key] : {std::pair{INPUT_RBUTTON, 2}, {INPUT_MBUTTON, 4}}) {
    set_input_text(static_cast<TextInput*>(find("seed")), "456");
    click("seed", 0.5f, flag, key);
    EXPECT_EQ(marked(), 0) << "button " << key;
    type("seed", "9");
    EXPECT_EQ(seed(), "4569") << "button " << key;
  }
  click("back");
}

TEST_F(Menus, GameMenuResumesOrLeaves) {
  close_game_menu();
  open_game_menu();
  ASSERT_EQ(cur_game_screen, game_menu_screen);
  step();
  EXPECT_FALSE(should_close_game_menu);
  click("resume");
  EXPECT_TRUE(should_close_game_menu);
  open_game_menu();
  EXPECT_FALSE(should_close_game_menu);
  step();
  click("main_menu");
  EXPECT_EQ(calls, std::vector<std::string>{"go_to_main_menu"});
}

// The mouse moved over the menu points at its buttons; play resumed from it
// must not take that travel as a turn of the camera.
TEST_F(Menus, ClosingTheGameMenuDropsTheMouseMotionMadeWhileItShowed) {
  close_game_menu();
  reset_raw_mouse_delta();
  open_game_menu();
  step();
  add_raw_mouse_delta(300, -40);
  add_raw_mouse_delta(300, 0);
  click("resume");
  ASSERT_TRUE(should_close_game_menu);
  close_game_menu();
  float dx, dy;
  get_raw_mouse_delta(&dx, &dy);
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dy, 0.0f);
}

TEST_F(Menus, GameMenuSavesAndLeavesThroughTheWarp) {
  game_mode_has_saves = true;
  close_game_menu();
  open_game_menu();
  step();
  save_succeeds = false;
  click("save");
  EXPECT_STREQ(find("saved")->text.ptr(), "");
  save_succeeds = true;
  click("save");
  EXPECT_STREQ(find("saved")->text.ptr(), "Saved");
  click("leave_world");
  EXPECT_EQ(calls, (std::vector<std::string>{"save", "save", "warp"}));
}

// The game menu's buttons keep their places and sizes while it shows, whether
// the save it was opened for clears the error bar (as a save's first step
// does) or puts a message up that needs more room than the top leaves: the
// bar stops above the highest button, and a click aimed at Leave world after
// the save leaves the world (it went to the main menu when the menu laid
// itself out again below the emptied top).
TEST_F(Menus, GameMenuButtonsStayUnderThePointerWhenTheErrorBarComesOrGoes) {
  const std::string longError = "Error saving the game:\n" + std::string(3, 'x') +
                                "/a/folder/of/the/saved/games/far/too/long/for/one/line/of/the/bar/saves/1/world:"
                                " Can't create output file";
  const struct {
    const char* what;
    const char* before;  // on the bar as the menu opens
    const char* after;   // left by the save
  } cases[] = {
      {"cleared", "Error in world gen script:\ngen/recipes.nut(53,19): error: expected 'IDENTIFIER'", nullptr},
      {"put up", nullptr, longError.c_str()},
      {"replaced by a longer one", "Error in world gen script:\nSqFunc<> call failed", longError.c_str()},
  };
  const char* const buttons[] = {"resume", "save", "leave_world", "main_menu", "quit"};
  game_mode_has_saves = true;
  menu_opened_over = reinterpret_cast<GameMode*>(&play_tag);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    set_error_message(c.before);
    save_error = c.after;
    close_game_menu();
    open_game_menu();
    step();
    step();
    __m128 opened[5];
    for (int i = 0; i < 5; i++) opened[i] = find(buttons[i])->rect;
    float top = gety(opened[0]);
    EXPECT_LE(error_bar_height, top) << "the bar covers Resume";
    click("save");
    step();
    for (int i = 0; i < 5; i++) {
      __m128 now = find(buttons[i])->rect;
      EXPECT_TRUE(_mm_movemask_ps(_mm_cmpeq_ps(now, opened[i])) == 15) << buttons[i] << " moved";
    }
    EXPECT_EQ(has_error_message(), c.after != nullptr);
    EXPECT_LE(error_bar_height, top) << "the bar covers Resume";
    if (c.after) {
      EXPECT_GT(error_bar_height, 0);
    }
    clickAt((getx(opened[2]) + getz(opened[2])) * 0.5f, (gety(opened[2]) + getw(opened[2])) * 0.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "warp"}));
  }
  menu_opened_over = nullptr;
}

// The shown buttons of a widget tree.
void shown_buttons(Widget* w, std::vector<Widget*>& out) {
  if (w->isHidden()) return;
  if (w->kind == WidgetKind::Button) out.push_back(w);
  for (int i = 0; i < w->children.size(); i++) shown_buttons(w->child(i), out);
}

// The two menus a bar can stand over as they open.
struct MenuOpening {
  const char* what;
  void (*open)();
};
const MenuOpening BOTH_MENUS[] = {{"the main menu", open_main_menu}, {"the game menu", open_game_menu}};

// A window made shorter, its width kept, while a menu shows under an error
// taller than the half of the screen the menu leaves to the bar: the menu
// lays itself out again from the new height's half, every button on the
// screen, the bar stopping above the highest one.
TEST_F(Menus, AMenuUnderALongErrorStaysOnAScreenMadeShorter) {
  std::string longError = "Error in world gen script:";
  for (int i = 0; i < 20; i++) longError += "\ngen/recipes.nut(53,19): error: expected 'IDENTIFIER'";
  const int TALL = 800;
  for (const MenuOpening& c : BOTH_MENUS) {
    SCOPED_TRACE(c.what);
    close_game_menu();
    resize_window(window, W, TALL);
    ASSERT_TRUE(resize_d3d(W, TALL, false, true));
    set_error_message(longError.c_str());
    c.open();
    step();
    step();
    ASSERT_GT(error_bar_height, H) << "the menu's top on the tall screen lies below the shorter one's bottom";
    resize_window(window, W, H);
    ASSERT_TRUE(resize_d3d(W, H, false, true));
    step();
    step();
    std::vector<Widget*> buttons;
    shown_buttons(screen()->rootWidget(), buttons);
    ASSERT_FALSE(buttons.empty());
    for (Widget* b : buttons) {
      EXPECT_GE(gety(b->rect), float(error_bar_height)) << b->name.ptr() << " under the bar";
      EXPECT_LE(getw(b->rect), float(H)) << b->name.ptr() << " below the screen";
    }
    EXPECT_GT(error_bar_height, 0);
  }
}

// A menu over a grey world, and the bar (if any) over both.
void menu_over_a_grey_world() {
  clear_view_color(0xFF808080);
  draw_game_menu(0);
  start_draw_text();
  draw_error_message(0);
  end_draw_text();
}

// A menu dims the world behind it from the screen's top, the strip the bar
// covered as the menu opened too: a bar that clears while the menu shows
// leaves no stripe of the world brighter than the rest.
TEST_F(Menus, AMenuDimsTheWholeWorldWhenTheBarClears) {
  for (const MenuOpening& c : BOTH_MENUS) {
    SCOPED_TRACE(c.what);
    close_game_menu();
    set_error_message("Error in world gen script:\ngen/recipes.nut(53,19): error: expected 'IDENTIFIER'");
    c.open();
    step();
    step();
    const int strip = error_bar_height / 2;
    ASSERT_GT(strip, 0) << "the bar stands over the world as the menu opens";
    set_error_message(nullptr);
    render(menu_over_a_grey_world);
    // Right of the column and its shadow.
    const uint32_t below = at(W - 4, H - 4);
    EXPECT_FALSE(colour_near(below, 0xFF808080, 2)) << std::hex << below << ": the world below is not dimmed";
    EXPECT_TRUE(colour_near(at(W - 4, strip), below, 2)) << std::hex << at(W - 4, strip) << " in the bar's strip, "
                                                         << below << " below it";
  }
}

// A menu shown again while it shows (the main menu's world made anew after a
// reload of the world script, which may put an error up meanwhile) is not
// opened again: its buttons stay under the pointer, the bar stopping above
// them. Closed and opened, it lays itself out below the bar.
TEST_F(Menus, AMenuShownAgainWhileItShowsKeepsItsLayout) {
  for (const MenuOpening& c : BOTH_MENUS) {
    SCOPED_TRACE(c.what);
    close_game_menu();
    c.open();
    step();
    std::vector<Widget*> buttons;
    shown_buttons(screen()->rootWidget(), buttons);
    ASSERT_FALSE(buttons.empty());
    std::vector<__m128> opened;
    for (Widget* b : buttons) opened.push_back(b->rect);
    set_error_message("Error in world gen script:\ngen/recipes.nut(53,19): error: expected 'IDENTIFIER'");
    c.open();
    step();
    step();
    for (size_t i = 0; i < buttons.size(); i++)
      EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(buttons[i]->rect, opened[i])), 15) << buttons[i]->name.ptr() << " moved";
    EXPECT_GT(error_bar_height, 0);
    EXPECT_LE(error_bar_height, gety(opened[0])) << "the bar covers " << buttons[0]->name.ptr();
    close_game_menu();
    c.open();
    step();
    EXPECT_GE(gety(buttons[0]->rect), float(error_bar_bottom())) << "opened under the bar";
    set_error_message(nullptr);
  }
}

// Over the universe screen no world is entered: nothing to leave.
TEST_F(Menus, GameMenuOffersLeaveWorldOnlyOverAWorld) {
  for (char* over : {&play_tag, &universe_tag}) {
    menu_opened_over = reinterpret_cast<GameMode*>(over);
    close_game_menu();
    open_game_menu();
    step();
    EXPECT_EQ(find("leave_world")->isHidden(), over == &universe_tag);
  }
  menu_opened_over = nullptr;
}

// A mode without saved games offers no save: the button does nothing and no
// note claims one. "Saved" tells of a save made since the menu last opened.
TEST_F(Menus, GameMenuSavesOnlyInAModeThatKeepsSavesAndForgetsTheNoteWhenReopened) {
  struct Case {
    bool hasSaves;
    std::vector<std::string> calls;
    const char* note;
  };
  for (const Case& c : {Case{false, {}, ""}, Case{true, {"save"}, "Saved"}}) {
    SCOPED_TRACE(c.hasSaves);
    game_mode_has_saves = c.hasSaves;
    calls.clear();
    close_game_menu();
    open_game_menu();
    step();
    EXPECT_EQ(find("save")->enabled, c.hasSaves);
    click("save");
    EXPECT_EQ(calls, c.calls);
    EXPECT_STREQ(find("saved")->text.ptr(), c.note);
    close_game_menu();
    open_game_menu();
    step();
    EXPECT_STREQ(find("saved")->text.ptr(), "");
  }
}

// Slot 1 loads; the damaged, the other version's and the empty one do not, and
// each row says which it is. Erasing asks first.
TEST_F(Menus, LoadScreenLoadsOnlyReadableSlotsAndErasesAfterAsking) {
  slots[0] = {MenuSlot::Readable, "Explore, started 2026-12-13 21:47:17 in v0.46.0"};
  slots[1] = {MenuSlot::Unreadable, ""};
  slots[2] = {MenuSlot::OtherVersion, "Explore, started 2026-12-13 21:47:17 in v0.45.0"};
  slots[3] = {MenuSlot::Empty, ""};
  click("load_game");
  ASSERT_EQ(cur_game_screen, load_game_screen);
  step();
  savePng("menu-load.png");
  struct Row {
    const char* load;
    const char* erase;
    bool loadable, erasable;
    const char* shows;
  } rows[] = {{"load_1", "erase_1", true, true, "started 2026-12-13"},
              {"load_2", "erase_2", false, true, "damaged"},
              {"load_3", "erase_3", false, true, "another version"},
              {"load_4", "erase_4", false, false, "empty"}};
  for (const Row& r : rows) {
    EXPECT_EQ(find(r.load)->isEnabled(), r.loadable) << r.load;
    EXPECT_EQ(find(r.erase)->isEnabled(), r.erasable) << r.erase;
    Widget* row = static_cast<Widget*>(find(r.load)->parent);
    EXPECT_NE(strstr(row->child(0)->text.ptr(), r.shows), nullptr) << row->child(0)->text.ptr();
  }
  // A game's name as the saved games make it, this version's or another's, ends
  // before its row's Load button, and the row still says what its slot holds.
  const std::pair<const char*, const char*> named[] = {{"load_1", "1  Explore, started"},
                                                       {"load_3", "3  made by another version: Explore"}};
  for (const auto& [load, says] : named) {
    auto* name = static_cast<Label*>(static_cast<Widget*>(find(load)->parent)->child(0));
    float size = get_gui_float(name, KP_TEXT_SIZE, true) * name->uiScale;
    String shown = name->shownText(name->innerRect, size);
    __m128 in = name->innerRect;
    DistRect end = default_font.getTextPos(shown.len(), {getx(in), gety(in), getz(in), getw(in)}, ALIGN_LEFT, size,
                                           shown.ptr(), -1);
    EXPECT_LT(end.x0, getx(find(load)->rect)) << shown.ptr();
    EXPECT_EQ(strncmp(shown.ptr(), says, strlen(says)), 0) << shown.ptr();
  }
  click("load_2");
  click("load_4");
  EXPECT_TRUE(calls.empty());

  EXPECT_TRUE(find("confirm")->isHidden());
  click("erase_3");
  EXPECT_FALSE(find("confirm")->isHidden());
  click("erase_no");
  EXPECT_TRUE(find("confirm")->isHidden());
  EXPECT_TRUE(calls.empty());
  click("erase_3");
  click("erase_yes");
  EXPECT_EQ(calls, std::vector<std::string>{"erase 3"});
  EXPECT_FALSE(find("erase_3")->isEnabled());
  EXPECT_NE(strstr(static_cast<Widget*>(find("load_3")->parent)->child(0)->text.ptr(), "empty"), nullptr);

  click("load_1");
  EXPECT_EQ(calls, (std::vector<std::string>{"erase 3", "enter 1"}));
  click("back");
  EXPECT_EQ(cur_game_screen, main_menu_screen);
}

}  // namespace
