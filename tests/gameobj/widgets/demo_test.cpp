// The demo menu drawn headless before and after scripted input.
#include "demoScreen.h"
#include "distFont.h"
#include "guiBehavior.h"
#include "guiProperty.h"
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
    clear_input();
    mouse_over = true;
    mouse_blocked = false;
    time_dt = 1;  // transitions finish within a frame
  }
  void TearDown() override {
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

}  // namespace
