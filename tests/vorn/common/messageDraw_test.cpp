#include "messageDraw.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "d3d_render.h"
#include "fontDraw.h"
#include "font_frame.h"
#include "imageFiles.h"
#include "misc/qy_messages.h"
#include "window.h"

namespace {

int bar_top = 0;  // rows of the screen's top left to the developer overlay's menu bar

void draw_messages() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_text();
  draw_error_message(bar_top);
  draw_visual_log();
  end_draw_text();
}

using MessageFrame = FontFrameTest;

TEST_F(MessageFrame, ErrorBarOnlyWithAMessage) {
  font_scale = 3;
  set_error_message(nullptr);
  visual_log("a line");
  render(draw_messages);
  EXPECT_EQ(at(10, 47), 0xFF808080u);
  EXPECT_EQ(font_scale, 3);
  EXPECT_EQ(error_bar_height, 0);
  // Each of this font's glyphs advances 10 pixels: a line holds four between
  // the margins of the 64-pixel screen.
  set_error_message("bad\nbad");
  render(draw_messages);
  // Two lines of 16 at scale 2 and a cell of 8 above and below them reach the
  // bottom of a 48-pixel screen.
  EXPECT_TRUE(near_colour(at(10, 47), 0xFF6B1A1A)) << std::hex << at(10, 47);
  EXPECT_TRUE(near_colour(at(63, 0), 0xFF6B1A1A)) << std::hex << at(63, 0);
  EXPECT_GE(error_bar_height, 48);
  EXPECT_EQ(font_scale, 3);
  // One line: the strip ends 32 pixels down (row 16 of the read-back, which
  // counts from the bottom), the rest is left to the menus.
  set_error_message("bad");
  render(draw_messages);
  EXPECT_EQ(error_bar_height, 32);
  EXPECT_TRUE(near_colour(at(10, 16), 0xFF6B1A1A)) << std::hex << at(10, 16);
  EXPECT_EQ(at(10, 14), 0xFF808080u);
  set_error_message(nullptr);
  clear_visual_log();
  render(draw_messages);
  EXPECT_EQ(error_bar_height, 0);
}

// 'A' fills its whole 8 x 8 cell (column 1, row 4 of a top-first picture,
// which save_tga stores bottom row first); every other glyph is empty.
class MessagePlaces : public FontFrameTest {
 protected:
  void writeFont() override {
    std::vector<uint32_t> img(128 * 128);
    for (int y = 32; y < 40; y++)
      for (int x = 8; x < 16; x++) img[size_t(y * 128 + x)] = 0xFFFFFFFF;
    ASSERT_TRUE(save_tga("font.tga", img.data(), 128, 128, 128 * 4));
  }
};

struct Probe {
  int x, y;
  uint32_t argb;
};

TEST_F(MessagePlaces, VisualLogNewestLowest) {
  visual_log("A");
  visual_log("A");
  ASSERT_EQ(visual_log_lines.size(), 2);
  render(draw_messages);
  clear_visual_log();
  // Scale 2, cells of 8: the newest line's glyph covers (16, 16)-(32, 32), the
  // older one stands 16 higher; shadows are one pixel right and down.
  const Probe probes[] = {{16, 16, 0xFFFFFFFF}, {31, 31, 0xFFFFFFFF}, {20, 36, 0xFFFFFFFF}, {31, 47, 0xFFFFFFFF},
                          {32, 20, 0xFF404040}, {20, 14, 0xFF808080}, {33, 20, 0xFF808080}, {15, 20, 0xFF808080}};
  for (const Probe& p : probes) EXPECT_TRUE(near_colour(at(p.x, p.y), p.argb)) << p.x << "," << p.y << std::hex << " " << at(p.x, p.y);
}

TEST_F(MessagePlaces, ErrorTextHangsBelowTheTop) {
  set_error_message("A");
  render(draw_messages);
  set_error_message(nullptr);
  // Centred on x 32 (an advance of 18, so from 23), top-aligned one cell (8)
  // below the top: the glyph covers (23, 24)-(39, 40), over the strip.
  const Probe probes[] = {{23, 24, 0xFFFFEE00}, {38, 39, 0xFFFFEE00}, {30, 30, 0xFFFFEE00},
                          {22, 30, 0xFF6B1A1A}, {30, 41, 0xFF6B1A1A}, {39, 30, 0xFF360D0D}};
  for (const Probe& p : probes) EXPECT_TRUE(near_colour(at(p.x, p.y), p.argb)) << p.x << "," << p.y << std::hex << " " << at(p.x, p.y);
}

// Below the overlay's menu bar, 8 rows high here, the strip and its text
// stand 8 rows lower: the strip from row 8 to 40 of the top-first screen
// (rows 8 to 40 of the read-back, which counts from the bottom), the glyph
// from 16 to 32; the menu bar's rows keep the picture under them.
TEST_F(MessagePlaces, BelowTheOverlaysMenuBar) {
  set_error_message("A");
  bar_top = 8;
  render(draw_messages);
  bar_top = 0;
  set_error_message(nullptr);
  EXPECT_EQ(error_bar_height, 40);
  const Probe probes[] = {{23, 16, 0xFFFFEE00}, {38, 31, 0xFFFFEE00}, {30, 9, 0xFF6B1A1A}, {30, 39, 0xFF6B1A1A},
                          {30, 41, 0xFF808080}, {5, 47, 0xFF808080},  {5, 7, 0xFF808080}};
  for (const Probe& p : probes) EXPECT_TRUE(near_colour(at(p.x, p.y), p.argb)) << p.x << "," << p.y << std::hex << " " << at(p.x, p.y);
}

// A 640 x 360 screen, read back top row first.
class SmallScreenBar : public MessagePlaces {
 protected:
  static constexpr int SW = 640, SH = 360;
  std::vector<uint32_t> shown;

  void SetUp() override {
    MessagePlaces::SetUp();
    resize_window(window, SW, SH);
    ASSERT_TRUE(resize_d3d(SW, SH, false, true));
  }
  void show(const std::string& message, int top) {
    set_error_message(message.c_str());
    bar_top = top;
    shown = render_and_read_back(draw_messages, SW, SH);
    bar_top = 0;
    set_error_message(nullptr);
  }
  bool yellow(int x, int y) const { return near_colour(shown[size_t(y * SW + x)], 0xFFFFEE00); }
  // The yellow pixels, and the rows and columns they span.
  int glyphPixels(int& x0, int& x1, int& y1) const {
    int n = 0;
    x0 = SW, x1 = -1, y1 = -1;
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++)
        if (yellow(x, y)) n++, x0 = std::min(x0, x), x1 = std::max(x1, x), y1 = std::max(y1, y);
    return n;
  }
};

std::string repeated(const char* text, int times) {
  std::string s;
  for (int i = 0; i < times; i++) s += text;
  return s;
}

// Wider than the screen, a message is broken into lines between the words,
// and inside a word wider than a line (a long path): every glyph (16 x 16 at
// the bar's scale) is drawn whole, a cell (8) or more from either side, over
// the strip, below the overlay's menu bar too.
TEST_F(SmallScreenBar, ALongMessageWrapsInsideTheScreen) {
  const struct {
    const char* what;
    std::string message;
    int top;
  } cases[] = {
      {"words", "AAAAAAA AA:\n" + repeated("AAAA AAAAAA ", 16), 0},
      {"words below the menu bar", "AAAAAAA AA:\n" + repeated("AAAA AAAAAA ", 16), 20},
      {"one long word", "AAAA:\n" + repeated("A", 90), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.message, c.top);
    int x0, x1, y1;
    int glyphs = int(std::count(c.message.begin(), c.message.end(), 'A'));
    EXPECT_EQ(glyphPixels(x0, x1, y1), glyphs * 16 * 16);
    EXPECT_GE(x0, 8);
    EXPECT_LT(x1, SW - 8);
    EXPECT_LT(y1, error_bar_height);
    EXPECT_TRUE(near_colour(shown[size_t((error_bar_height - 1) * SW + 1)], 0xFF6B1A1A));
    EXPECT_FALSE(yellow(x0, c.top + 7)) << "the text starts a cell below the strip's top";
  }
}

// A menu's control 70 rows down: of five lines the bar draws the three that
// fit whole above it, and ends there; the next frame's bar has no limit.
TEST_F(SmallScreenBar, StopsAtTheLimitWithTheLinesThatFitWhole) {
  error_bar_limit = 70;
  show("A\nA\nA\nA\nA", 0);
  EXPECT_EQ(error_bar_limit, INT_MAX);
  EXPECT_EQ(error_bar_height, 70);
  int x0, x1, y1;
  EXPECT_EQ(glyphPixels(x0, x1, y1), 3 * 16 * 16);
  EXPECT_LT(y1, 70);
  EXPECT_TRUE(near_colour(shown[size_t(69 * SW + 1)], 0xFF6B1A1A));
  EXPECT_EQ(shown[size_t(70 * SW + 1)], 0xFF808080u);
  show("A\nA\nA\nA\nA", 0);
  EXPECT_EQ(glyphPixels(x0, x1, y1), 5 * 16 * 16);
}

}  // namespace
