// The demo menu drawn headless before and after scripted input.
#include <string>

#include "demoScreen.h"
#include "distFont.h"
#include "gen/gameobjFuncTable.h"
#include "guiBehavior.h"
#include "guiProperty.h"
#include "kitProps.h"
#include "gui_frame.h"
#include "mainLoop.h"
#include "uiPrimitives.h"
#include "widgetKinds.h"

extern KitScreen* current_screen;

namespace {

InputEvent at_mouse(int type, float x, float y, int flags = 0, int key = 0, int ch = 0) {
  InputEvent e = {};
  e.type = type, e.x = x, e.y = y, e.flags = flags, e.key = key, e.ch = ch;
  return e;
}

class DemoFrames : public GuiFrameTest {
 protected:
  KitScreen* screen = nullptr;

  void SetUp() override {
    GuiFrameTest::SetUp();
    clear_behaviors();
    init_widget_kit();
    add_demo_sheets(common_style);
    demo_state = {};
    screen = build_demo_screen();
    screen->style = &common_style;
    current_screen = screen;
    // The GUI runtime's tooltip calls reach the kit as the module binds them.
    gameobj_func_table.show_tooltip = kit_show_tooltip;
    gameobj_func_table.hide_tooltip = kit_hide_tooltip;
    clear_input();
    mouse_over = true;
    mouse_blocked = false;
    frame_dt = 1;  // transitions finish within a frame
  }
  void TearDown() override {
    gameobj_func_table = GameObjFuncTable{};
    current_screen = nullptr;
    delete screen;
    common_style.clear();
    clear_behaviors();
    clear_input();
    GuiFrameTest::TearDown();
  }
  static KitScreen* drawn;
  void draw() {
    drawn = screen;
    render([] {
      gui_batch.clear();
      drawn->frame(gui_batch);
      start_dist_font_render();
      gui_batch.render();
      end_dist_font_render();
    });
  }
  __m128 rectOf(const char* name) { return screen->rootWidget()->find(name)->rect; }
  // The centre of a widget, or a point at fractions of its rect.
  void point(const char* name, float fx, float fy, float& x, float& y) {
    __m128 r = rectOf(name);
    x = getx(r) + (getz(r) - getx(r)) * fx, y = gety(r) + (getw(r) - gety(r)) * fy;
  }
  void move(float x, float y, int flags = 0) {
    queue_input_event(at_mouse(INPUT_MOUSE_MOVE, x, y, flags));
    mouse_pos[0] = x, mouse_pos[1] = y;
  }
  void click(const char* name, float fx = 0.5f, float fy = 0.5f) {
    float x, y;
    point(name, fx, fy, x, y);
    move(x, y);
    queue_input_event(at_mouse(INPUT_BUTTON_DOWN, x, y, INPUT_LBUTTON, 1));
    queue_input_event(at_mouse(INPUT_BUTTON_UP, x, y, 0, 1));
  }
  uint32_t pixel(const char* name, float fx, float fy) {
    float x, y;
    point(name, fx, fy, x, y);
    return at(int(x), int(y));
  }
  int litPixels(const char* name) {
    __m128 r = rectOf(name);
    int n = 0;
    for (int y = int(gety(r)); y < int(getw(r)); y++)
      for (int x = int(getx(r)); x < int(getz(r)); x++) n += (at(x, y) & 0xFF) > 0xC0;
    return n;
  }
};
KitScreen* DemoFrames::drawn = nullptr;

// Where the pen stands after the whole of t at size 16 from the left of a box
// at x = 0: asked past the text's end, the font answers with the end.
float text_width(const char* t, int len, float size = 16) {
  return default_font.getTextPos(len + 1, {0, 0, 1000, 20}, ALIGN_LEFT, size, t, len).x0;
}

// What a cut label should show, found the slow way: every start of whole
// characters tried with its dots.
std::string longest_fitting(const std::string& text, float width) {
  if (text_width(text.c_str(), int(text.size())) <= width) return text;
  size_t best = 0;
  for (size_t n = 1; n < text.size(); n++) {
    std::string cut = text.substr(0, n) + "...";
    if ((uint8_t(text[n]) & 0xC0) != 0x80 && text_width(cut.c_str(), int(cut.size())) <= width) best = n;
  }
  return text.substr(0, best) + "...";
}

TEST_F(DemoFrames, InputChangesWhatTheWidgetsShow) {
  draw();
  draw();  // the first frame lays out; the second draws settled values
  savePng("gui-demo.png");
  uint32_t playBefore = pixel("play", 0.1f, 0.5f), soundBefore = pixel("sound", 0.06f, 0.5f);
  uint32_t trackBefore = pixel("volume", 0.7f, 0.5f);
  int textBefore = litPixels("player");
  __m128 thumbBefore = rectOf("thumb");
  EXPECT_TRUE(colour_near(playBefore, 0xFF30507A)) << std::hex << playBefore;
  EXPECT_TRUE(get_gui_bool(screen->rootWidget()->find("mid"), GP_CHECKED));

  click("sound");
  click("high");
  float x, y;
  point("thumb", 0.5f, 0.5f, x, y);
  move(x, y);
  queue_input_event(at_mouse(INPUT_BUTTON_DOWN, x, y, INPUT_LBUTTON, 1));
  point("volume", 0.9f, 0.5f, x, y);
  move(x, y, INPUT_LBUTTON);
  queue_input_event(at_mouse(INPUT_BUTTON_UP, x, y, 0, 1));
  point("player", 0.5f, 0.5f, x, y);
  move(x, y);
  for (char c : {'b', 'o'}) queue_input_event(at_mouse(INPUT_KEY_DOWN, x, y, 0, c - 32, c));
  point("play", 0.5f, 0.5f, x, y);
  move(x, y);
  draw();
  draw();
  savePng("gui-demo-2.png");

  EXPECT_TRUE(demo_state.sound);
  EXPECT_EQ(demo_state.quality, 2);
  EXPECT_GT(demo_state.volume, 0.8);
  EXPECT_STREQ(demo_state.playerName.ptr(), "Annbo");
  EXPECT_TRUE(get_gui_bool(screen->rootWidget()->find("play"), GP_HOVERED));
  EXPECT_FALSE(get_gui_bool(screen->rootWidget()->find("mid"), GP_CHECKED));
  EXPECT_GT(getx(rectOf("thumb")), getx(thumbBefore) + 50);
  uint32_t playAfter = pixel("play", 0.1f, 0.5f), soundAfter = pixel("sound", 0.06f, 0.5f);
  EXPECT_TRUE(colour_near(playAfter, 0xFF5A90D0)) << std::hex << playAfter;
  EXPECT_FALSE(colour_near(soundAfter, soundBefore)) << std::hex << soundBefore << " " << soundAfter;
  EXPECT_FALSE(colour_near(pixel("volume", 0.7f, 0.5f), trackBefore));
  EXPECT_GT(litPixels("player"), textBefore);
  // The caret stands after the last character typed, not before it.
  Widget* player = screen->rootWidget()->find("player");
  float size = get_gui_float(player, KP_TEXT_SIZE) * player->uiScale;
  float caretX = getx(static_cast<TextInput*>(player)->caret()->rect) - getx(player->innerRect);
  EXPECT_NEAR(caretX, text_width("Annbo", 5, size), 1.0f);
}

TEST_F(DemoFrames, TooltipShowsOverTheQuitButton) {
  draw();
  float x, y;
  point("quit", 0.5f, 0.5f, x, y);
  move(x, y);
  draw();
  __m128 quit = rectOf("quit");
  // Below the button: the tooltip's pale box.
  uint32_t below = at(int(getx(quit)) + 6, int(getw(quit)) + 8);
  EXPECT_TRUE(colour_near(below, 0xFFF0E8C0, 24)) << std::hex << below;
  move(5, 5);
  draw();
  EXPECT_FALSE(colour_near(at(int(getx(quit)) + 6, int(getw(quit)) + 8), 0xFFF0E8C0, 24));
}

// A label cut to fit (as a radio button's text) shows its longest start that fits before "...", never
// half a character, at every box width; one that fits, or is not cut, shows its
// whole text.
TEST_F(DemoFrames, ACutLabelShowsTheLongestStartThatFitsBeforeDots) {
  ASSERT_NE(default_font.page, nullptr);
  const std::string texts[] = {"Explore, started 2026-12-13 21:47:17 in v0.45.0",
                               "\u00c5sa \u00d6deg\u00e5rd \u00c5ngstr\u00f6m \u00e4\u00f6\u00fc \u00e9\u00e8\u00ea",
                               "\u00e5\u00e5\u00e5\u00e5\u00e5\u00e5\u00e5\u00e5"};
  for (const std::string& text : texts) {
    const float whole = text_width(text.c_str(), int(text.size()));
    ASSERT_GT(whole, 40) << text;
    for (bool cut : {true, false}) {
      for (float width = 1; width < whole + 4; width += 0.75f) {
        SCOPED_TRACE(text + (cut ? " cut to " : " in ") + std::to_string(width));
        Label label(nullptr, nullptr, text.c_str());
        label.cutToFit = cut;
        label.innerRect = make_vec4(0, 0, width, 20);
        String shown = label.shownText(label.innerRect, 16);
        ASSERT_EQ(std::string(shown.ptr()), cut ? longest_fitting(text, width) : text);
      }
    }
  }
  // Nothing to cut: an empty text stays empty even in a box turned inside out.
  Label empty(nullptr, nullptr, "");
  empty.cutToFit = true;
  empty.innerRect = make_vec4(10, 0, 5, 20);
  EXPECT_STREQ(empty.shownText(empty.innerRect, 16).ptr(), "");
}

// A key's name wider than its box is drawn smaller to fit whole: the columns
// beside the box look as they do with a short name, whatever the name.
TEST_F(DemoFrames, AKeyBoxKeepsALongKeyNameInsideItself) {
  Widget* box = screen->rootWidget()->find("jump_key");
  auto beside = [&] {
    draw();
    __m128 r = rectOf("jump_key");
    std::vector<uint32_t> columns;
    for (int y = int(gety(r)); y < int(getw(r)); y++)
      for (int dx = 1; dx <= 24; dx++) {
        columns.push_back(at(int(getx(r)) - dx, y));
        columns.push_back(at(int(getz(r)) + dx, y));
      }
    return columns;
  };
  // The rows of the box where its text lights pixels.
  auto textRows = [&] {
    __m128 r = rectOf("jump_key");
    int first = -1, last = -1;
    for (int y = int(gety(r)); y < int(getw(r)); y++)
      for (int x = int(getx(r)); x < int(getz(r)); x++)
        if ((at(x, y) & 0xFF) > 0xC0) {
          if (first < 0) first = y;
          last = y;
        }
    return last - first;
  };
  box->text = "Left";  // the letters of the long names' height
  const std::vector<uint32_t> shortName = beside();
  const int shortRows = textRows();
  for (const char* name : {"Left Mouse Button", "Right Mouse Button Right Mouse Button"}) {
    box->text = name;
    EXPECT_EQ(beside(), shortName) << name;
    // Whole, in smaller letters: a cut name would keep the full height.
    EXPECT_LT(textRows(), shortRows) << name;
  }
}

}  // namespace
