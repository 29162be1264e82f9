/*
 * Checks the font from its image file to the screen: glyph boxes found at load, text measuring and
 * wrapping, the state stack, and text, rectangles and images drawn immediately or through a batch.
 * Measuring tests fill the glyph table by hand and need no device. Frame tests write their own
 * font image, draw through a callback and compare the result with a small software renderer that
 * reads the same texels. Plain globals carry the image, batch and texture to the callbacks, which
 * take no arguments.
 */
#include "fontDraw.h"

#include <physfs.h>

#include <cstdio>
#include <vector>

#include "d3d_render.h"
#include "font_frame.h"
#include "dynVB.h"
#include "imageFiles.h"

namespace {

// A bottom-up font image with cells of cw x ch texels; `set` makes texel
// (x, y) of the cell of byte c opaque white, y counted from the cell's top.
struct FontImage {
  int width, height;
  std::vector<uint32_t> pixels;
  FontImage(int w, int h) : width(w), height(h), pixels(size_t(w * h)) {}
  // In a 64 x 32 image 'A' (65) is in column 1, row 4, so set('A', 1, 0) gives px = 5 and
  // rowFromTop = 8, stored in row 31 - 8 = 23 from the bottom.
  void set(int c, int x, int y) {
    int cw = width / 16, ch = height / 16;
    int px = (c % 16) * cw + x, rowFromTop = (c / 16) * ch + y;
    pixels[size_t((height - 1 - rowFromTop) * width + px)] = 0xFFFFFFFF;
  }
  void save(const char* name) const {
    // save_tga takes the top row first, but pixels has it last. Starting at the last row with a
    // negative pitch hands the rows over in the expected order, and loading then gives the same
    // layout as pixels.
    ASSERT_TRUE(save_tga(name, pixels.data() + size_t(width * (height - 1)), width, height, -width * 4));
  }
};

FontImage* test_font_image;

// A 64 x 32 font image (cells of 4 x 2) written as "font.tga" and loaded by
// init_font: the boxes come through the file's bottom-first rows.
class TinyFont : public FontFrameTest {
 protected:
  // The texels set are the outermost ones of each glyph, as only the width of a box follows the
  // ink; its height stays that of the cell. 'I' (73) is in column 9, so its one texel at x = 3
  // gives the box 39 to 40, while 255 has ink at both sides and keeps the full width of 4.
  void writeFont() override {
    FontImage img(64, 32);
    img.set('A', 1, 0);
    img.set('A', 2, 1);
    img.set('I', 3, 1);
    img.set(0, 0, 0);
    img.set(255, 0, 1);
    img.set(255, 3, 0);
    img.save("font.tga");
  }
};

TEST_F(TinyFont, GlyphBoxes) {
  EXPECT_EQ(font_cell_ht, 2);
  struct Case {
    int c;
    FontGlyph box;
  };
  // 'A' = 65: column 1, row 4 from the top, so rows 22..24 from the bottom;
  // empty cells are cw / 2 + 1 wide.
  const Case cases[] = {{'A', {5, 22, 7, 24}}, {'I', {39, 22, 40, 24}}, {0, {0, 30, 1, 32}},
                        {255, {60, 0, 64, 2}},  {' ', {0, 26, 3, 28}},  {'B', {8, 22, 11, 24}}};
  for (const Case& c : cases) {
    const FontGlyph& b = font_glyphs[c.c];
    EXPECT_EQ((std::vector<int>{b.x0, b.y0, b.x1, b.y1}), (std::vector<int>{c.box.x0, c.box.y0, c.box.x1, c.box.y1}))
        << c.c;
  }
}

using FontFiles = Dx9Test;

// Uses the plain device fixture, since the set-up of FontFrameTest would write a valid font and
// call init_font itself.
TEST_F(FontFiles, MissingOrMisshapenFontIsFatal) {
  // An earlier test may have left a font in the scratch directory, and the load must find none.
  remove((scratch_dir() + "font.tga").c_str());
  EXPECT_EXIT(init_font(), ::testing::ExitedWithCode(100), "can't load font.tga");
  // 64 divides by 16 but 100 does not, so the width alone breaks the grid.
  std::vector<uint32_t> odd(100 * 64);
  ASSERT_TRUE(PHYSFS_setWriteDir(scratch_dir().c_str()));
  ASSERT_TRUE(save_tga("font.tga", odd.data(), 100, 64, 400));
  EXPECT_EXIT(init_font(), ::testing::ExitedWithCode(100), "expected 16x16 font grid in font.tga, got 100x64 image");
}

// 256 x 128: cells of 16 x 8; the scale follows the back-buffer height.
class WideFont : public FontFrameTest {
 protected:
  void writeFont() override {
    std::vector<uint32_t> blank(256 * 128);
    ASSERT_TRUE(save_tga("font.tga", blank.data(), 256, 128, 256 * 4));
  }
};

TEST_F(WideFont, ScaleAfterResize) {
  EXPECT_EQ(font_cell_ht, 8);
  EXPECT_EQ(font_scale, 1);
  scene_calls.onAfterResize = update_font_scale;
  ASSERT_TRUE(resize_d3d(1280, 720, false, true));
  EXPECT_EQ(font_scale, 3);
  EXPECT_NE(test_log().find("font scale: 3"), std::string::npos);
  ASSERT_TRUE(resize_d3d(320, 200, false, true));
  EXPECT_EQ(font_scale, 1);
  scene_calls.onAfterResize = nullptr;
}

// Works on hand-made glyph boxes, so expected sizes are simple sums: a glyph advances by its width
// plus 1, times the scale. The font state and cell height are saved and put back because they are
// globals.
class TextSize : public ::testing::Test {
 protected:
  FontState saved;
  int cellHt = 0;
  void SetUp() override {
    saved = get_font_state();
    cellHt = font_cell_ht;
    for (int c = 0; c < 256; c++) font_glyphs[c] = {0, 0, 4, 8};  // advance 5 per scale
    font_glyphs['i'] = {0, 0, 1, 8};                               // advance 2
    font_cell_ht = 8;
  }
  void TearDown() override {
    set_font_state(saved);
    font_cell_ht = cellHt;
  }
};

TEST_F(TextSize, Table) {
  struct Case {
    const char* text;
    int len, scale, lineSpacing, charSpacing;
    int width, height;
  };
  // "ab\ncde" at scale 2 with line spacing 3 is 3 * 5 * 2 = 30 wide and 2 * 16 + 3 = 35 high, so
  // the spacing is not scaled. Character spacing also follows the last glyph: "ab" with 2 gives 2
  // * 7 = 14. A closing newline adds its line spacing but no empty line, hence 8 + 4 = 12 for
  // "abc\n". With an explicit length a zero byte is measured like a glyph.
  const Case cases[] = {
      {"", -1, 1, 0, 0, 0, 0},
      {nullptr, 5, 1, 0, 0, 0, 0},
      {"ab", -1, 1, 0, 0, 10, 8},
      {"ab", -1, 3, 0, 0, 30, 24},
      {"ai", -1, 1, 0, 0, 7, 8},
      {"ab", -1, 1, 0, 2, 14, 8},
      {"ab\ncde", -1, 1, 0, 0, 15, 16},
      {"ab\ncde", -1, 2, 3, 0, 30, 35},
      {"abc\n", -1, 1, 4, 0, 15, 12},
      {"\n\n", -1, 1, 0, 0, 0, 16},
      {"abcdef", 2, 1, 0, 0, 10, 8},
      {"a\0b", 3, 1, 0, 0, 15, 8},
      {" ", -1, 1, 0, 1, 6, 8},
  };
  for (const Case& c : cases) {
    set_font_state({c.lineSpacing, c.charSpacing, c.scale});
    // Start from -1 so that a result of 0 shows the outputs were really written, even for null
    // text.
    int w = -1, h = -1;
    calc_text_size(c.text, c.len, w, h);
    EXPECT_EQ(w, c.width) << (c.text ? c.text : "(null)");
    EXPECT_EQ(h, c.height) << (c.text ? c.text : "(null)");
  }
}

// A line as wide as the limit (each glyph 5 wide, 'i' 2) stays whole; one
// pixel less breaks it at its last space, or inside a word with none; one
// more changes nothing.
TEST_F(TextSize, WrapsOnlyWhatIsWiderThanTheLimit) {
  set_font_state({0, 0, 1});
  struct Case {
    const char* text;
    int maxWidth;
    const char* wrapped;
  };
  // "ab cd" is five advances of 5, so it fits 25 and breaks at 24, the newline replacing the
  // space. "abcde" has no space, so a newline is inserted and the text grows by one character. "ai
  // ai" measures 7 + 5 + 7 = 19, which shows that real glyph widths are summed.
  const Case cases[] = {
      {"ab cd", 25, "ab cd"},         {"ab cd", 24, "ab\ncd"},          {"ab cd", 26, "ab cd"},
      {"abcde", 25, "abcde"},         {"abcde", 24, "abcd\ne"},         {"abcde", 26, "abcde"},
      {"ab cd ef", 25, "ab cd\nef"},  {"ab cd ef", 24, "ab\ncd\nef"},   {"ab cd ef", 26, "ab cd\nef"},
      {"ai ai", 19, "ai ai"},         {"ai ai", 18, "ai\nai"},          {"ai ai", 20, "ai ai"},
  };
  for (const Case& c : cases) {
    DynArray<char> wrapped;
    wrap_text(c.text, c.maxWidth, wrapped);
    EXPECT_STREQ(wrapped.data, c.wrapped) << '"' << c.text << "\" in " << c.maxWidth;
  }
}

// The glyph quads (every second element, after its shadow) of a batched text,
// as pixel boxes x0, y0, x1, y1.
std::vector<std::vector<int>> glyph_boxes(RenderBatch& b) {
  std::vector<std::vector<int>> out;
  int n = 0;
  for (RenderBatch::Element* e = b.groups.empty() ? nullptr : b.groups[0].first; e; e = e->next, n++) {
    EXPECT_EQ(e->bytes, FONT_QUAD_BYTES);
    EXPECT_EQ(e->primCount, 2);
    const auto* v = reinterpret_cast<const font_vertex*>(e->vertices());
    if (n % 2) out.push_back({v[0].x, v[0].y, v[2].x, v[2].y});
  }
  return out;
}

TEST_F(TextSize, TwoLinesCentredAroundY) {
  set_font_state({0, 0, 1});
  RenderBatch b;
  batch_text(b, "ab\ncd", -1, 50, 100, 0, 0, 0xFFFFFFFF);
  ASSERT_EQ(b.groups.size(), 1);
  const BatchRect r = b.groups[0].rect;
  // Each line is 10 wide and both together 16 high, so centring on (50, 100) gives 45 to 55 and 92
  // to 108. The rectangle includes the gap after the last glyph, which is why it ends at 55 and
  // the last quad at 54. Y grows upwards, so the first line has the higher y.
  EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}), (std::vector<float>{45, 92, 55, 108}));
  const std::vector<std::vector<int>> want = {{45, 100, 49, 108}, {50, 100, 54, 108}, {45, 92, 49, 100}, {50, 92, 54, 100}};
  EXPECT_EQ(glyph_boxes(b), want);
}

TEST_F(TextSize, LengthRules) {
  set_font_state({0, 0, 1});
  struct Case {
    const char* text;
    int len, glyphs;
  };
  // Length 0 draws nothing and -1 stops at the zero byte. An explicit length reads past that byte,
  // but it makes no quad, just as a space makes none: "a\0b" with length 3 gives 2 glyphs.
  const Case cases[] = {{"abc", 0, 0}, {"a\0b", -1, 1}, {"a\0b", 3, 2}, {"a b", -1, 2}, {nullptr, 4, 0}};
  for (const Case& c : cases) {
    RenderBatch b;
    batch_text(b, c.text, c.len, 0, 0, -1, -1, 0xFFFFFFFF);
    EXPECT_EQ(glyph_boxes(b).size(), size_t(c.glyphs)) << (c.text ? c.text : "(null)") << " " << c.len;
  }
}

TEST_F(TextSize, StateStack) {
  set_font_state({1, 2, 3});
  push_font_state();
  set_font_state({4, 5, 6});
  push_font_state();
  // This change is never pushed, so the next pop discards it and brings back 6.
  font_scale = 9;
  pop_font_state();
  EXPECT_EQ(font_scale, 6);
  pop_font_state();
  EXPECT_EQ(font_line_spacing, 1);
  EXPECT_EQ(font_char_spacing, 2);
  EXPECT_EQ(font_scale, 3);
  EXPECT_EXIT(pop_font_state(), ::testing::ExitedWithCode(100), "failed ASSERT\\(num>0\\)");
}

// The font of the frame tests: 'A' a 5 x 6 block inside its 8 x 8 cell, 'B' a
// checker board over the whole cell.
class FontFrame : public FontFrameTest {
 protected:
  void writeFont() override {
    // Static because test_font_image still points at it after writeFont returns, when the
    // reference looks up texels. Later tests set the same texels again, which changes nothing.
    static FontImage img(128, 128);
    test_font_image = &img;
    for (int y = 1; y < 7; y++)
      for (int x = 1; x < 6; x++) img.set('A', x, y);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        if ((x + y) % 2 == 0) img.set('B', x, y);
    img.save("font.tga");
  }
};

// v counts from the bottom, as the glyph boxes do, so it indexes the stored rows directly.
uint32_t font_glyph_texel(int u, int v) { return test_font_image->pixels[size_t(v * test_font_image->width + u)]; }

// The reference: each quad's pixels take the texel under them (or white when
// untextured) times the colour, alpha-tested and blended over what is there.
struct RefQuad {
  // The bounds are half-open, with y counted upwards: x0 and y0 are covered, x1 and y1 are not.
  int x0, y0, x1, y1;
  uint32_t colour;
  int u0, v0;  // -1: untextured
};

// Quads are drawn in list order and each blends over the earlier ones, so a shadow has to come
// before its glyph.
std::vector<uint32_t> reference(const std::vector<RefQuad>& quads, int scale) {
  const int W = 64, H = 48;
  std::vector<uint32_t> img(size_t(W * H), 0xFF808080);
  for (const RefQuad& q : quads)
    for (int y = q.y0; y < q.y1; y++)
      for (int x = q.x0; x < q.x1; x++) {
        if (x < 0 || y < 0 || x >= W || y >= H) continue;
        uint32_t texel = 0xFFFFFFFF;
        // Each texel covers scale x scale pixels: at scale 2, the pixels x0 and x0 + 1 both read
        // column u0.
        if (q.u0 >= 0) texel = font_glyph_texel(q.u0 + (x - q.x0) / scale, q.v0 + (y - q.y0) / scale);
        // Adding 127 before dividing by 255 rounds to the nearest value. A shadow of alpha 127
        // over grey 128 gives (128 * 128 + 127) / 255 = 64.
        uint32_t a = ((texel >> 24) * (q.colour >> 24) + 127) / 255;
        if (a < 1) continue;
        uint32_t& d = img[size_t(y * W + x)];
        uint32_t out = 0xFF000000;
        for (int sh = 0; sh < 24; sh += 8) {
          uint32_t s = ((q.colour >> sh & 255) * (texel >> sh & 255) + 127) / 255;
          out |= ((s * a + (d >> sh & 255) * (255 - a) + 127) / 255) << sh;
        }
        d = out;
      }
  return img;
}

// A difference of up to 2 per channel allows for the device's own rounding in blending. The loop
// stops after 8 bad pixels so that a wrong frame does not flood the log.
void expect_frame(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  int bad = 0;
  for (size_t i = 0; i < got.size() && bad < 8; i++)
    for (int sh = 0; sh < 32; sh += 8) {
      int d = int(got[i] >> sh & 255) - int(want[i] >> sh & 255);
      if (d > 2 || d < -2) {
        ADD_FAILURE() << "pixel " << i % 64 << "," << i / 64 << std::hex << " got " << got[i] << " want " << want[i];
        bad++;
        break;
      }
    }
}

void draw_line_of_text() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_text();
  font_scale = 2;
  draw_text("AB", -1, 4, 10, -1, -1, 0xFFFF2000);
  // Empty text must leave no mark; the reference has no quad for it.
  draw_text("", -1, 0, 0, -1, -1, 0xFFFFFFFF);
  end_draw_text();
}

// "AB" at (4, 10), scale 2: A's box is 5 x 8 texels from (9, 88) (column 1 of
// row 4 of the grid), B's 8 x 8 from (16, 88); A advances 2 x 6.
std::vector<RefQuad> text_quads() {
  // Each shadow is the glyph's quad moved one pixel right and one down, in black at about half
  // alpha. The v of 88 is 128 - 5 * 8, the bottom of row 4, and B starts at 4 + 12 = 16.
  return {{5, 9, 15, 25, 0x7F000000, 9, 88},
          {4, 10, 14, 26, 0xFFFF2000, 9, 88},
          {17, 9, 33, 25, 0x7F000000, 16, 88},
          {16, 10, 32, 26, 0xFFFF2000, 16, 88}};
}

TEST_F(FontFrame, TextLineMatchesTheReference) {
  EXPECT_EQ(font_cell_ht, 8);
  EXPECT_EQ((std::vector<int>{font_glyphs['A'].x0, font_glyphs['A'].x1, font_glyphs['B'].x0, font_glyphs['B'].x1}),
            (std::vector<int>{9, 14, 16, 24}));
  render(draw_line_of_text);
  expect_frame(frame, reference(text_quads(), 2));
  EXPECT_EQ(font_scale, 2);
}

RenderBatch* test_batch;

void draw_batch() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  test_batch->render();
}

TEST_F(FontFrame, BatchedTextMatchesTheImmediateForm) {
  RenderBatch batch;
  test_batch = &batch;
  font_scale = 2;
  batch_text(batch, "AB", -1, 4, 10, -1, -1, 0xFFFF2000);
  ASSERT_EQ(batch.groups.size(), 1);
  const BatchRect r = batch.groups[0].rect;
  // The width is the two advances, (5 + 1) * 2 = 12 and (8 + 1) * 2 = 18. The shadow is not
  // counted: it reaches down to y = 9, but the rectangle starts at 10.
  EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}), (std::vector<float>{4, 10, 4 + 12 + 18, 26}));
  render(draw_batch);
  expect_frame(frame, reference(text_quads(), 2));
}

void draw_shapes() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_text();
  draw_rect(2, 3, 10, 7, 0xFF00FF00);
  // Half transparent, so pixels shared by two edges show: (20, 20) belongs to the left and the
  // bottom edge and is blended twice. The far edges lie at x = 30 and y = 40 themselves, not one
  // pixel before.
  draw_box(20, 20, 30, 40, 0x800000FF);
  end_draw_text();
}

TEST_F(FontFrame, RectAndBox) {
  render(draw_shapes);
  expect_frame(frame, reference({{2, 3, 10, 7, 0xFF00FF00, -1, -1},
                                 {20, 20, 21, 40, 0x800000FF, -1, -1},
                                 {30, 20, 31, 40, 0x800000FF, -1, -1},
                                 {20, 20, 31, 21, 0x800000FF, -1, -1},
                                 {21, 40, 30, 41, 0x800000FF, -1, -1}},
                                1));
}

Texture* test_image;

// Red steps by 60 per column and green by 120 per row, so the eight texels all differ and a
// flipped or shifted image cannot match.
uint32_t image_texel(int u, int v) { return 0xFF000000u | uint32_t(u * 60) << 16 | uint32_t(v * 120) << 8 | 0x40u; }

void draw_image() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_image(test_image, 4, 2);
  draw_image_quad(8, 8, 16, 12, 0xFFFFFFFF, 0, 0, 4, 2);
  end_draw_image();
}

using ImageFrame = FontFrameTest;

// A 4 x 2 image drawn at twice its size: each texel covers 2 x 2 pixels, its
// locked row 0 at the bottom, as the font's rows are.
TEST_F(ImageFrame, TexelsTwiceTheirSize) {
  test_image = create_texture(4, 2, TEXFMT_A8R8G8B8, 1);
  int pitch = 0;
  auto* rows = static_cast<uint8_t*>(lock_texture(test_image, pitch, 0));
  ASSERT_NE(rows, nullptr);
  // Rows are addressed through the pitch of the lock, which may be larger than 4 * 4 bytes.
  for (int v = 0; v < 2; v++)
    for (int u = 0; u < 4; u++) reinterpret_cast<uint32_t*>(rows + v * pitch)[u] = image_texel(u, v);
  unlock_texture(test_image, 0);
  render(draw_image);
  release_texture(test_image);
  std::vector<RefQuad> none;
  std::vector<uint32_t> want = reference(none, 1);
  // Pixel (11, 9), for example, must show texel ((11 - 8) / 2, (9 - 8) / 2) = (1, 0).
  for (int y = 8; y < 12; y++)
    for (int x = 8; x < 16; x++) want[size_t(y * 64 + x)] = image_texel((x - 8) / 2, (y - 8) / 2);
  expect_frame(frame, want);
}

}  // namespace
