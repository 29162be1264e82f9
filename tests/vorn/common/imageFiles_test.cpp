/*
 * Checks image reading and writing through real files in the scratch directory: PNG and TGA round
 * trips, refusal of formats and damaged files, screenshot names, and a screenshot of a presented
 * frame. The loaders return 32-bit pixels with the bottom row first, while the writers are given
 * the top row first, so the comparisons flip y. Several results are visible only in the log, which
 * the fixture clears before each of its tests.
 */
#include "imageFiles.h"

#include <physfs.h>
#include <png.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "d3d_render.h"
#include "dx9_fixture.h"

namespace {

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_dir();
    ASSERT_TRUE(PHYSFS_setWriteDir(scratch_dir().c_str()));
    clear_test_log();
  }
};

// Pixel (x, y) of a test picture, rows counted from the top.
uint32_t picture(int x, int y) { return 0x80000000u | uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | uint32_t(x + y); }

TEST_F(ImageFiles, PngRgbaBottomRowFirst) {
  const int w = 5, h = 3;
  uint8_t rgba[h][w][4];
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c = picture(x, y);
      // The picture packs alpha in the top byte, then red, green and blue, whereas PNG wants the
      // bytes as red, green, blue, alpha.
      rgba[y][x][0] = uint8_t(c >> 16), rgba[y][x][1] = uint8_t(c >> 8), rgba[y][x][2] = uint8_t(c), rgba[y][x][3] = uint8_t(c >> 24);
    }
  ASSERT_TRUE(write_png("rgba.png", w, h, 4, rgba, w * 4));
  int width = 0, height = 0;
  DynArray<uint32_t> pixels;
  ASSERT_TRUE(load_png("rgba.png", width, height, pixels));
  ASSERT_EQ(width, w);
  ASSERT_EQ(height, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) EXPECT_EQ(pixels[y * w + x], picture(x, h - 1 - y)) << x << "," << y;
}

TEST_F(ImageFiles, PngGreyIsOpaqueRgb) {
  const uint8_t grey[2][3] = {{0, 100, 200}, {50, 150, 255}};
  ASSERT_TRUE(write_png("grey.png", 3, 2, 1, grey, 3));
  int width = 0, height = 0;
  DynArray<uint32_t> pixels;
  ASSERT_TRUE(load_png("grey.png", width, height, pixels));
  ASSERT_EQ(pixels.size(), 6);
  // Index 0 is the first pixel of the lower row, 50 = 0x32, repeated in the three colour channels.
  // Index 4 is the middle of the upper row, 100 = 0x64.
  EXPECT_EQ(pixels[0], 0xFF323232u);  // bottom row first
  EXPECT_EQ(pixels[2], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[4], 0xFF646464u);
}

TEST_F(ImageFiles, Png16BitRefused) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2, image.height = 2, image.format = PNG_FORMAT_LINEAR_Y;
  const uint16_t grey[4] = {0, 1000, 20000, 65535};
  // The linear format with no conversion to 8 bits makes libpng write 16 bits per channel. The
  // source is grey, yet the log line expected below names 3 channels, so it describes the pixels
  // after expansion to RGB.
  ASSERT_TRUE(png_image_write_to_file(&image, (scratch_dir() + "deep.png").c_str(), 0, grey, 0, nullptr));
  int width = 0, height = 0;
  DynArray<uint32_t> pixels;
  EXPECT_FALSE(load_png("deep.png", width, height, pixels));
  EXPECT_NE(test_log().find("PNG bits: 16  channels: 3  color type: 2"), std::string::npos) << test_log();
}

TEST_F(ImageFiles, PngDamagedOrMissing) {
  int width = 0, height = 0;
  DynArray<uint32_t> pixels;
  EXPECT_FALSE(load_png("nothing.png", width, height, pixels));
  const uint8_t rgb[2][2][3] = {};
  ASSERT_TRUE(write_png("cut.png", 2, 2, 3, rgb, 6));
  std::string bytes = read_binary_file(scratch_dir() + "cut.png");
  // Half the file still begins like a PNG but stops before its closing chunk, so the failure comes
  // while reading, not at opening.
  write_text_file("cut.png", bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(load_png("cut.png", width, height, pixels));
}

TEST_F(ImageFiles, TgaSavedThenLoadedHasRowsReversed) {
  // Rows are 12 bytes of pixels and 4 of padding filled with 0xEE. The file size of 18 + 48 bytes
  // checked below shows that the padding is left out.
  const int w = 3, h = 4, pitch = w * 4 + 4;
  std::vector<uint8_t> rows(size_t(pitch * h), 0xEE);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) reinterpret_cast<uint32_t*>(rows.data() + y * pitch)[x] = picture(x, y);
  ASSERT_TRUE(save_tga("pic.tga", rows.data(), w, h, pitch));
  std::string file = read_binary_file(scratch_dir() + "pic.tga");
  ASSERT_EQ(file.size(), size_t(18 + w * h * 4));
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[16], 32);
  EXPECT_EQ(file[17], 8);
  int width = 0, height = 0;
  DynArray<uint32_t> pixels;
  ASSERT_TRUE(load_tga("pic.tga", width, height, pixels));
  ASSERT_EQ(width, w);
  ASSERT_EQ(height, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) EXPECT_EQ(pixels[y * w + x], picture(x, h - 1 - y));
}

// Sizes are stored low byte first, so 65535 fills both bytes with 0xFF. The fields not set stay
// zero.
std::string tga_header(int type, int w, int h, int depth) {
  std::string s(18, '\0');
  s[2] = char(type), s[12] = char(w), s[13] = char(w >> 8), s[14] = char(h), s[15] = char(h >> 8), s[16] = char(depth);
  return s;
}

TEST_F(ImageFiles, TgaRefusals) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each entry breaks one rule: the run-length and 24-bit files do hold enough bytes for their one
  // pixel. "short pixels" has 15 of the 16 bytes needed. 65535 * 65535 * 4 does not fit 32 bits
  // and would wrap to -524284 in an int, which a plain comparison with the file size would let
  // through.
  const Case cases[] = {
      {"run-length", tga_header(10, 1, 1, 32) + std::string(4, 'x')},
      {"24 bits", tga_header(2, 1, 1, 24) + std::string(3, 'x')},
      {"zero width", tga_header(2, 0, 1, 32)},
      {"zero height", tga_header(2, 1, 0, 32)},
      {"short pixels", tga_header(2, 2, 2, 32) + std::string(15, 'x')},
      {"huge size, few bytes", tga_header(2, 65535, 65535, 32) + std::string(16, 'x')},
      {"short header", std::string(10, '\0')},
  };
  for (const Case& c : cases) {
    write_text_file("bad.tga", c.bytes);
    int width = 0, height = 0;
    DynArray<uint32_t> pixels;
    EXPECT_FALSE(load_tga("bad.tga", width, height, pixels)) << c.what;
  }
  int width = 0, height = 0;
  DynArray<uint32_t> pixels;
  EXPECT_FALSE(load_tga("absent.tga", width, height, pixels));
}

TEST(ScreenshotFiles, NamesFromTheLocalTime) {
  struct tm t {};
  // struct tm counts years from 1900 and months from 0, so month 0 must come out as 01.
  t.tm_year = 2026 - 1900, t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 3, t.tm_min = 4, t.tm_sec = 5;
  EXPECT_STREQ(screenshot_name(&t).buf, "shots/shot2026_01_02_03_04_05.png");
  EXPECT_STREQ(screenshot_name(nullptr).buf, "shots/shot.png");
}

TEST_F(ImageFiles, ShotsOfTheSameSecondGetNumberedNames) {
  // PhysicsFS does not create missing directories when it opens a file for writing.
  PHYSFS_mkdir("shots");
  const char* taken[] = {"shots/shot2026_01_02_03_04_05.png", "shots/shot2026_01_02_03_04_05_2.png",
                         "shots/shot2026_01_02_03_04_05_3.png"};
  // Each name is asked for before it is created, so every round finds one more file in the way:
  // first none, then the plain name, then _2. Once the numbers up to 99 are used, _99 is returned
  // again.
  for (const char* name : taken) {
    EXPECT_STREQ(unused_screenshot_name(taken[0]).buf, name);
    write_text_file(name, "x");
  }
  EXPECT_STREQ(unused_screenshot_name("shots/shot.png").buf, "shots/shot.png");
  for (int n = 4; n <= 99; n++) write_text_file("shots/shot2026_01_02_03_04_05_" + std::to_string(n) + ".png", "x");
  EXPECT_STREQ(unused_screenshot_name(taken[0]).buf, "shots/shot2026_01_02_03_04_05_99.png") << "all taken";
}

TEST(ScreenshotFiles, ChannelsSwappedAndOpaque) {
  // Two rows of two pixels, two bytes of padding after each row.
  uint8_t rows[2][10] = {{1, 2, 3, 4, 5, 6, 7, 0, 0xEE, 0xEE}, {9, 10, 11, 255, 13, 14, 15, 128, 0xEE, 0xEE}};
  // The pitch of 10 is two pixels of 4 bytes plus 2 of padding. Bytes 1, 2, 3, 4 become 3, 2, 1,
  // 255, and the 0xEE bytes must stay as they are.
  screenshot_to_rgba(&rows[0][0], 2, 2, 10);
  const uint8_t want[2][10] = {{3, 2, 1, 255, 7, 6, 5, 255, 0xEE, 0xEE},
                               {11, 10, 9, 255, 15, 14, 13, 255, 0xEE, 0xEE}};
  EXPECT_EQ(memcmp(rows, want, sizeof rows), 0);
}

using Screenshot = Dx9Test;

// Translucent: the file must still be opaque.
void draw_translucent() {
  set_back_buffer_target();
  clear_view_color(0x40204080);
}

TEST_F(Screenshot, FrontBufferAsOpaqueRgb) {
  ASSERT_TRUE(PHYSFS_setWriteDir(scratch_dir().c_str()));
  scene_calls.onRender = draw_translucent;
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  take_screenshot();
  std::string log = test_log();
  size_t at = log.find("screenshot captured to 'shots/shot");
  ASSERT_NE(at, std::string::npos) << log;
  // Cuts out the text between the two quotes around the file name in the log line.
  size_t start = log.find('\'', at) + 1;
  std::string name = log.substr(start, log.find('\'', start) - start);
  // The time of the shot is not known here, so only the length is compared with a name of the same
  // form.
  EXPECT_EQ(name.size(), std::string("shots/shot2026_01_01_00_00_00.png").size()) << name;
  int width = 0, height = 0;
  DynArray<uint32_t> pixels;
  ASSERT_TRUE(load_png(name.c_str(), width, height, pixels));
  EXPECT_EQ(width, W);
  EXPECT_EQ(height, H);
  // The clear colour's alpha of 0x40 becomes 0xFF while red, green and blue stay the same. The
  // first and last pixels stand for opposite corners of the frame.
  EXPECT_EQ(pixels[0], 0xFF204080u);
  EXPECT_EQ(pixels[W * H - 1], 0xFF204080u);
}

}  // namespace
