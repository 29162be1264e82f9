// The universe screen over three worlds, drawn headless and driven by queued
// input: the first view frames every icon, the hovered icon is ringed and
// explained, a click enters its world, and a drag or a right click does not.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "distFont.h"
#include "dx9_fixture.h"
#include "fontDraw.h"
#include "gen/gameobjFuncTable.h"
#include "guiQueue.h"
#include "guiStdBehaviors.h"
#include "gui_frame.h"
#include "input.h"
#include "moduleScreens.h"
#include "messageDraw.h"
#include "misc/qy_messages.h"
#include "moduleState.h"
#include "renderBatch.h"
#include "universeScreen.h"

// The script side: the worlds as given, the choices recorded.
DynArray<WorldIcon> given_icons;
std::vector<int> chosen;
DynArray<WorldIcon> read_world_icons() { return given_icons; }
void choose_world(int index) { chosen.push_back(index); }

namespace {

WorldIcon icon(float x, float y, float size, uint32_t colour, const char* name) {
  WorldIcon w;
  w.x = x, w.y = y, w.size = size, w.colour = colour, w.name = name, w.tooltip = std::string("about ").append(name).c_str();
  return w;
}

InputEvent input_at(int type, float x, float y, int flags = 0, int key = 0) {
  InputEvent e = {};
  e.type = type, e.x = x, e.y = y, e.flags = flags, e.key = key;
  return e;
}

class UniverseScreenTest : public GuiFrameTest {
 protected:
  void SetUp() override {
    GuiFrameTest::SetUp();
    std::ifstream in(WORLD_ICON_SHADER, std::ios::binary);
    std::ofstream(scratch_dir() + "worldIcon.sh", std::ios::binary) << in.rdbuf();
    clear_behaviors();
    register_std_behaviors();
    init_universe_ui();
    clear_input();
    mouse_over = true, mouse_blocked = false;
    given_icons.clear();
    given_icons.push(icon(-100, -50, 20, 0xFF3070D0, "Ash"));
    given_icons.push(icon(120, 0, 12, 0xFF40B040, "Brine"));
    given_icons.push(icon(0, 90, 16, 0xFFD04040, "Cinder"));
    chosen.clear();
    // The GUI runtime's tooltip calls reach the kit as the module binds them.
    gameobj_func_table.show_tooltip = kit_show_tooltip;
    gameobj_func_table.hide_tooltip = kit_hide_tooltip;
    should_close_game_menu = true;
    open_universe_gui();
    step();  // laid out
  }
  void TearDown() override {
    gameobj_func_table = GameObjFuncTable{};
    cur_game_screen = nullptr;
    BaseGuiScreen* s = universe_screen;
    universe_screen = nullptr;
    delete s;
    clear_behaviors();
    clear_input();
    set_error_message(nullptr);
    GuiFrameTest::TearDown();
  }
  static UniverseMap* map() { return static_cast<UniverseScreen*>(universe_screen)->map(); }
  // One frame with the error bar drawn over the screen as the overlays draw it.
  void step() {
    render([] {
      gui_batch.clear();
      static_cast<KitScreen*>(cur_game_screen)->frame(gui_batch);
      start_dist_font_render();
      gui_batch.render();
      end_dist_font_render();
      start_draw_text();
      draw_error_message(0);
      end_draw_text();
    });
    destroy_queued_gui_elements();
  }
  static void centre(int i, float& x, float& y) {
    __m128 r = map()->iconRect(i);
    x = (getx(r) + getz(r)) * 0.5f, y = (gety(r) + getw(r)) * 0.5f;
  }
  void move(float x, float y, int flags = 0) {
    queue_input_event(input_at(INPUT_MOUSE_MOVE, x, y, flags));
    mouse_pos[0] = x, mouse_pos[1] = y;
  }
  void press(float x, float y, int button) { queue_input_event(input_at(INPUT_BUTTON_DOWN, x, y, button, 1)); }
  void release(float x, float y) { queue_input_event(input_at(INPUT_BUTTON_UP, x, y, 0, 1)); }
};

TEST_F(UniverseScreenTest, TheFirstViewFramesEveryWorld) {
  EXPECT_FALSE(should_close_game_menu);  // opening drops a pending request
  EXPECT_EQ(cur_game_screen, universe_screen);
  UniverseMap* m = map();
  EXPECT_EQ(m->minX, -120.0f);
  EXPECT_EQ(m->maxX, 132.0f);
  EXPECT_EQ(m->minY, -70.0f);
  EXPECT_EQ(m->maxY, 106.0f);
  EXPECT_GE(m->viewSize, 160.0f);
  EXPECT_LE(m->viewSize, 2 * (m->maxX - m->minX));
  for (int i = 0; i < 3; i++) {
    float x, y;
    centre(i, x, y);
    EXPECT_GT(x, 0.0f) << i;
    EXPECT_LT(x, float(W)) << i;
    EXPECT_GT(y, 0.0f) << i;
    EXPECT_LT(y, float(H)) << i;
    EXPECT_TRUE(colour_near(at(int(x), int(y)), given_icons[i].colour.u, 12))
        << i << " " << std::hex << at(int(x), int(y));
  }
  savePng("universe-screen.png");
}

// Opened below an error, the map keeps every icon where it is when the
// error is cleared; a message put up then, longer than the room above the
// icons, stops above the highest one.
TEST_F(UniverseScreenTest, TheWorldsStayUnderThePointerWhenTheErrorBarComesOrGoes) {
  set_error_message("Error in universe gen script:\nthe index 'worlds' does not exist");
  cur_game_screen = nullptr;
  open_universe_gui();
  step();
  step();
  __m128 opened[3];
  for (int i = 0; i < 3; i++) opened[i] = map()->iconRect(i);
  float highest = std::min({gety(opened[0]), gety(opened[1]), gety(opened[2])});
  EXPECT_GT(highest, float(error_bar_height));
  for (const char* message : {(const char*)nullptr, "Error loading the world:\nA\nB\nC\nD\nE\nF\nG\nH"}) {
    set_error_message(message);
    step();
    step();
    for (int i = 0; i < 3; i++) {
      EXPECT_TRUE(_mm_movemask_ps(_mm_cmpeq_ps(map()->iconRect(i), opened[i])) == 15) << i << " moved";
    }
    EXPECT_LE(float(error_bar_height), highest);
  }
  EXPECT_GT(error_bar_height, 0);
}

bool light(uint32_t c) { return (c >> 16 & 255) > 0xA0 && (c >> 8 & 255) > 0xA0; }

TEST_F(UniverseScreenTest, TheHoveredWorldIsRingedAndExplained) {
  float x, y;
  centre(0, x, y);
  __m128 r = map()->iconRect(0);
  float ringX = x + (getz(r) - x) * 1.3f;  // on the ring, outside the disc
  // The tooltip box hangs below the icon from its left edge; inside its padding.
  int boxX = int(getx(r)) + 2, boxY = int(getw(r) + 25 * map()->uiScale);
  uint32_t ringBefore = at(int(ringX), int(y)), boxBefore = at(boxX, boxY);
  move(x, y);
  step();
  EXPECT_EQ(map()->hoveredIcon, 0);
  EXPECT_FALSE(colour_near(at(int(ringX), int(y)), ringBefore)) << std::hex << ringBefore;
  EXPECT_FALSE(light(boxBefore)) << std::hex << boxBefore;
  EXPECT_TRUE(light(at(boxX, boxY))) << std::hex << at(boxX, boxY);
  savePng("universe-screen-hover.png");
  move(4, 4);
  step();
  EXPECT_EQ(map()->hoveredIcon, -1);
  EXPECT_FALSE(light(at(boxX, boxY))) << std::hex << at(boxX, boxY);
}

struct Gesture {
  const char* name;
  int button;
  float dragX;  // screen pixels between press and release
  std::vector<int> chosen;
};

TEST_F(UniverseScreenTest, ALeftClickOnAWorldEntersIt) {
  const Gesture gestures[] = {
      {"left click", INPUT_LBUTTON, 0, {2}},
      {"a small wobble", INPUT_LBUTTON, 3, {2}},
      {"a drag", INPUT_LBUTTON, 40, {}},
      {"right click", INPUT_RBUTTON, 0, {}},
  };
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.name);
    open_universe_gui();
    step();
    chosen.clear();
    float x, y;
    centre(2, x, y);
    float cx = map()->centerX;
    move(x, y);
    press(x, y, g.button);
    move(x + g.dragX, y, g.button);
    if (g.dragX > 20) move(x, y, g.button);  // back over the icon: still a drag
    release(x, y);
    step();
    EXPECT_EQ(chosen, g.chosen);
    if (g.dragX > 20) {
      EXPECT_NEAR(map()->centerX, cx, 1e-3f);  // panned away and back
    }
  }
}

TEST_F(UniverseScreenTest, DriversFindTheIconsByName) {
  struct Case {
    const char* name;
    int icon;  // -1: not found
  } cases[] = {{"world_0", 0}, {"world_2", 2}, {"world_3", -1}, {"world_", -1}, {"world_1x", -1}, {"world_-1", -1},
               {"resume", -1}};
  for (const Case& c : cases) {
    __m128 r = vzero();
    EXPECT_EQ(static_cast<KitScreen*>(cur_game_screen)->findElement(c.name, r), c.icon >= 0) << c.name;
    if (c.icon >= 0) {
      EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(r, map()->iconRect(c.icon))), 15) << c.name;
    }
  }
}

// After the engine regenerated the universe the screen shows its worlds: the
// old icons go, the new ones are framed.
TEST_F(UniverseScreenTest, ARegeneratedUniverseReplacesTheIcons) {
  float oldX, oldY;
  centre(1, oldX, oldY);
  given_icons.clear();
  given_icons.push(icon(300, 300, 14, 0xFFE0E040, "Dune"));
  given_icons.push(icon(340, 300, 14, 0xFF40E0E0, "Ember"));
  universe_screen->afterRestyle();
  step();
  ASSERT_EQ(map()->icons.size(), 2);
  EXPECT_STREQ(map()->icons[1].name.ptr(), "Ember");
  for (int i = 0; i < 2; i++) {
    float x, y;
    centre(i, x, y);
    EXPECT_TRUE(colour_near(at(int(x), int(y)), given_icons[i].colour.u, 12)) << i << " " << std::hex << at(int(x), int(y));
  }
  EXPECT_FALSE(colour_near(at(int(oldX), int(oldY)), 0xFF40B040u, 12)) << "Brine's icon is gone";
  savePng("universe-screen-regenerated.png");
}

TEST_F(UniverseScreenTest, ClickingBesideTheWorldsEntersNone) {
  move(2, 2);
  press(2, 2, INPUT_LBUTTON);
  release(2, 2);
  step();
  EXPECT_TRUE(chosen.empty());
}

}  // namespace
