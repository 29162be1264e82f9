/*
 * Tests distance-field fonts and icons from descriptor to vertices: loading, UTF-8 decoding, text
 * measuring and placing, and the quads put into a RenderBatch. A tiny hand-written font and icon
 * list keep the expected numbers small enough to work out on paper. The fixture writes the files
 * but loads nothing, so a test can first replace a descriptor or set up the shaders. Without
 * shaders a loaded font has no batch state of its own, which is why the rendering tests pass one
 * in.
 */
#include "distFont.h"

#include <fstream>

#include "dds_files.h"
#include "dx9_fixture.h"
#include "textures.h"

namespace {

// The temporary stream closes at the end of the statement, so the file is complete when a loader
// opens it.
void write_binary(const std::string& name, const std::vector<uint8_t>& f) {
  std::ofstream(scratch_dir() + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

// An 8-bit luminance page. Its texels are just make_dds's counting bytes, as the tests look at
// sizes and coordinates and not at the picture.
void write_l8(const std::string& name, int w, int h) {
  DdsSpec s;
  s.pfFlags = 0x20000, s.bits = 8, s.width = w, s.height = h, s.masks[0] = 0xff;
  write_binary(name, make_dds(s));
}

// Design size 10, spread 2, line height 12 on a 64 x 64 page: 'a' 'b' 'c' form
// one run, space another, then U+FFFD (when wanted); kerning a-b -1, a-c -2, b-a 0.5.
std::string font_text(bool replacement = true) {
  std::string s =
      "info face=\"Test\" size=10 spread=2\n"
      "common lineHeight=12 base=0 scaleW=64 scaleH=64\n"
      "page id=0 file=\"pg\"\n";
  // The count has to match the lines that follow, so it changes along with the optional U+FFFD
  // line.
  s += replacement ? "chars count=5\n" : "chars count=4\n";
  // The order of these lines fixes the glyph indices: a, b, c are 0 to 2, space is 3 and U+FFFD is
  // 4. A yoffset of 8 puts the quad's top 8 above the baseline, and the height of 10 takes it 2
  // below.
  s += "char id=97 x=0 y=0 width=8 height=10 xoffset=0 yoffset=8 xadvance=6\n"
       "char id=98 x=8 y=0 width=8 height=10 xoffset=0 yoffset=8 xadvance=7\n"
       "char id=99 x=16 y=0 width=8 height=10 xoffset=1 yoffset=8 xadvance=6\n"
       "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=3\n";
  if (replacement) s += "char id=65533 x=24 y=16 width=8 height=10 xoffset=0 yoffset=8 xadvance=5\n";
  // Pairs with the same first character stand together, so they form one kerning group.
  s += "kernings count=3\n"
       "kerning first=97 second=98 amount=-1\n"
       "kerning first=97 second=99 amount=-2\n"
       "kerning first=98 second=97 amount=0.5\n";
  return s;
}

// After the name come the original width and height, then x, y, width and height in the atlas,
// then the two offsets. The test of rotated icons uses "cross": 8 x 8 at (16, 0) with offsets -4
// and 4.
const char kIcons[] =
    "info file=\"atlas\" scaleW=64 scaleH=64 spread=6\n"
    "icons count=2\n"
    "icon \"circle\" 32 24 0 0 16 16 -4 4\n"
    "icon \"cross\" 30 20 16 0 8 8 -4 4\n";

// Holds one font, one icon set and one batch per test; the helpers load the font and fetch the
// only element drawn.
class DistFontTest : public Dx9Test {
 protected:
  DistFont font;
  DistIcons icons;
  RenderBatch batch;

  void SetUp() override {
    Dx9Test::SetUp();
    write_l8("pg.dds", 64, 64);
    write_l8("atlas.dds", 64, 64);
    write_text_file("f.fnt", font_text());
    write_text_file("i.lst", kIcons);
  }
  // The batch goes first because its groups point to batch states, then the font and icons, then
  // the shared shaders and textures, and the base fixture last.
  void TearDown() override {
    batch.clear();
    font.clear();
    icons.clear();
    close_dist_fonts();
    free_all_textures();
    Dx9Test::TearDown();
  }
  // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
  void loadFont() { ASSERT_TRUE(font.load("f.fnt")); }
  // The single element of the batch's single group.
  RenderBatch::Element& element() {
    EXPECT_EQ(batch.groups.size(), 1);
    return *batch.groups[0].first;
  }
};

TEST_F(DistFontTest, LoadsRunsAndKerningGroupsInFileOrder) {
  loadFont();
  ASSERT_EQ(font.runs.size(), 3);
  EXPECT_EQ(font.runs[0].first, 97);
  // The end is exclusive: 97 to 100 covers a, b and c, so 'd', which is 100, has no glyph. The
  // base is the index of the run's first glyph, which makes it 3 for the space.
  EXPECT_EQ(font.runs[0].end, 100);
  EXPECT_EQ(font.runs[0].base, 0);
  EXPECT_EQ(font.runs[1].first, 32);
  EXPECT_EQ(font.runs[1].base, 3);
  EXPECT_EQ(font.runs[2].first, 0xFFFD);
  ASSERT_EQ(font.kernFirsts.size(), 2);
  EXPECT_EQ(font.kernFirsts[0].first, 97);
  EXPECT_EQ(font.kernFirsts[0].count, 2);
  // The group of b starts at 2, after the two pairs of a.
  EXPECT_EQ(font.kernFirsts[1].index, 2);
  EXPECT_FLOAT_EQ(font.getKerning(97, 99), -2);
  EXPECT_FLOAT_EQ(font.getKerning(98, 97), 0.5f);
  // A pair that is not listed has no kerning, and c starts no group at all.
  EXPECT_FLOAT_EQ(font.getKerning(99, 97), 0);
  ASSERT_NE(font.getGlyph('b'), nullptr);
  EXPECT_FLOAT_EQ(font.getGlyph('b')->u, 8.0f / 64);
  EXPECT_EQ(font.getGlyph('d'), nullptr);
  EXPECT_EQ(font.size, 10);
  EXPECT_EQ(font.spread, 2);
  EXPECT_EQ(font.lineHeight, 12);
  // The page is the descriptor's name with ".dds"; no shader yet, so no state.
  ASSERT_NE(font.page, nullptr);
  EXPECT_STREQ(texture_cache[0].name, "pg.dds");
  EXPECT_EQ(font.state, nullptr);
}

TEST_F(DistFontTest, StateMadeWhenTheShadersExist) {
  std::ifstream in(DATA_DIR "/distfont.sh", std::ios::binary);
  write_text_file("distfont.sh", std::string(std::istreambuf_iterator<char>(in), {}));
  std::ifstream in2(DATA_DIR "/disticon.sh", std::ios::binary);
  write_text_file("disticon.sh", std::string(std::istreambuf_iterator<char>(in2), {}));
  // The shaders have to be made before the load, since it is the load that makes the state; the
  // test above gets a null state without them.
  init_dist_fonts();
  init_dist_icons();
  loadFont();
  ASSERT_TRUE(icons.load("i.lst"));
  ASSERT_NE(font.state, nullptr);
  EXPECT_EQ(font.state->stride, 28);
  EXPECT_EQ(font.state->texture, font.page);
  EXPECT_EQ(font.state->shader, dist_font_shader);
  ASSERT_NE(icons.state, nullptr);
  EXPECT_EQ(icons.state->stride, 40);
  EXPECT_EQ(icons.state->shader, dist_icon_shader);
}

TEST_F(DistFontTest, BadDescriptorsFail) {
  std::string good = font_text();
  // Changes the first match in a copy of the good text. The searched string must be there, or
  // std::string::replace throws.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
    int glyphs;  // kept after the failure
    float firstAdvance;
  } cases[] = {
      {"short glyph line", replace("xoffset=0 yoffset=8 xadvance=7", "xoffset=0 yoffset=8"), 5, 6},
      {"base not 0", replace("base=0", "base=1"), 0, 0},
      {"negative glyph count", replace("chars count=5", "chars count=-1"), 0, 0},
      {"glyph count past the file", replace("chars count=5", "chars count=40"), 0, 0},
      {"kerning count past the file", replace("kernings count=3", "kernings count=4000000"), 5, 6},
      {"negative kerning count", replace("kernings count=3", "kernings count=-3"), 5, 6},
      {"long face name", "info face=\"" + std::string(300, 'x') + "\" size=10 spread=2\n" + good, 0, 0},
      {"missing page", replace("file=\"pg\"", "file=\"nopage\""), 5, 6},
      {"truncated", good.substr(0, good.find("kernings")), 5, 6},
  };
  // The same font is loaded again and again, so a row expecting 0 glyphs also shows that those of
  // the row before are gone. Failures before the glyph table leave none; later ones, even a short
  // glyph line, leave all five.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_text_file("bad.fnt", c.text);
    EXPECT_FALSE(font.load("bad.fnt"));
    EXPECT_EQ(font.glyphs.size(), c.glyphs);
    if (c.glyphs) {
      EXPECT_FLOAT_EQ(font.glyphs[0].xadvance, c.firstAdvance);
    } else {
      // The capacity has to be 0 as well: a refused count leaves no storage behind.
      EXPECT_EQ(font.glyphs.cap, 0);
    }
  }
  // A missing descriptor leaves the font as it was.
  loadFont();
  EXPECT_FALSE(font.load("missing.fnt"));
  EXPECT_EQ(font.glyphs.size(), 5);
  EXPECT_NE(font.page, nullptr);
}

// In contrast to the font's glyphs, only icons whose lines were read in full are kept: when the
// second line is cut short, one remains. A count larger than the number of lines is refused with
// none kept.
TEST_F(DistFontTest, BadIconListsFail) {
  std::string good = kIcons;
  struct Case {
    const char* what;
    std::string text;
    int icons;
  } cases[] = {
      {"negative count", "info file=\"atlas\" scaleW=64 scaleH=64 spread=6\nicons count=-2\n", 0},
      {"count past the file", "info file=\"atlas\" scaleW=64 scaleH=64 spread=6\nicons count=10\n" +
                                  good.substr(good.find("icon \"")), 0},
      {"short icon line", good.substr(0, good.rfind(" 8 8 -4 4")) + "\n", 1},
      {"long name", good.substr(0, good.find("icon \"")) + "icon \"" + std::string(300, 'n') + "\" 1 1 1 1 1 1 1 1\n", 0},
      {"missing atlas", "info file=\"none\" scaleW=64 scaleH=64 spread=6\nicons count=0\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_text_file("bad.lst", c.text);
    EXPECT_FALSE(icons.load("bad.lst"));
    EXPECT_EQ(icons.icons.size(), c.icons);
  }
}

// Returns the bytes used and stores the code, or -1 for a bad sequence. A byte that does not
// continue the sequence is left for the next call: C3 28 uses one byte, and 28 then decodes by
// itself. Overlong forms, surrogates and codes above 10FFFF are well formed in their bytes and are
// used up whole. For a good one, E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
TEST(DecodeUtf8, Table) {
  struct Case {
    const char* bytes;
    int len;
    int code, used;
  } cases[] = {
      {"A", 1, 'A', 1},
      {"", 0, -1, 0},
      {"\xC3\x28", 2, -1, 1},
      {"\x28", 1, 0x28, 1},
      {"\xC3\xA9", 2, 0xE9, 2},
      {"\xC3", 1, -1, 1},
      {"\xC0\x80", 2, -1, 2},
      {"\xE2\x82\xAC", 3, 0x20AC, 3},
      {"\xE2\x82", 2, -1, 2},
      {"\xE2\x28\xAC", 3, -1, 1},
      {"\xE2\x82\x28", 3, -1, 2},
      {"\xE0\x9F\xBF", 3, -1, 3},
      {"\xED\xA0\x80", 3, -1, 3},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
      {"\xF0\x9F\x98", 3, -1, 3},
      {"\xF0\x9F\x28\x80", 4, -1, 2},
      {"\xF0\x9F\x98\x28", 4, -1, 3},
      {"\xF0\x8F\xBF\xBF", 4, -1, 4},
      {"\xF4\x90\x80\x80", 4, -1, 4},
      {"\x80", 1, -1, 1},
      {"\xF8\x88\x80\x80", 4, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Neither -1 nor an expected code, so the test sees that the function stores a result even for
    // empty input.
    int code = 7;
    EXPECT_EQ(decode_utf8_char(c.bytes, c.len, &code), c.used);
    EXPECT_EQ(code, c.code);
  }
}

// In "a b" the pen goes 6 + 3 = 9 without kerning, so b ends at 17 and the box at 15. A line feed
// moves the baseline down by the line height of 12. Text without visible glyphs gives a zero box,
// not one shrunk below nothing.
TEST_F(DistFontTest, TextBoxShrunkBySpread) {
  loadFont();
  struct Case {
    const char* text;
    DistRect box;
    int glyphs;
  } cases[] = {
      // a at 0, b kerned to 5: (0, -8, 13, 2) shrunk by 2.
      {"ab", {2, -6, 11, 0}, 2},
      // The space advances but is not counted.
      {"a b", {2, -6, 15, 0}, 2},
      {"", {0, 0, 0, 0}, 0},
      {" ", {0, 0, 0, 0}, 0},
      {"ab\na", {2, -6, 11, 12}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at -1 so that a count of 0 has to be written by the call.
    int n = -1;
    DistRect b = font.calcTextBox(c.text, -1, &n);
    EXPECT_FLOAT_EQ(b.x0, c.box.x0);
    EXPECT_FLOAT_EQ(b.y0, c.box.y0);
    EXPECT_FLOAT_EQ(b.x1, c.box.x1);
    EXPECT_FLOAT_EQ(b.y1, c.box.y1);
    EXPECT_EQ(n, c.glyphs);
  }
}

// Text "ab" at size 20 (k = 2) has the box (4, -12, 22, 0); in the rectangle
// (100, 50, 300, 150) the origin runs 96 / 187 / 278 across and 62 / 106 / 150 down.
TEST_F(DistFontTest, NineAlignments) {
  loadFont();
  const DistRect rect{100, 50, 300, 150};
  // The low two bits of align choose across (1 left, 2 right, 0 and 3 centre), the next two down
  // (4 top, 8 bottom, 0 and 12 middle). The box is what gets aligned, not the origin: left is 100
  // - 4 = 96, right 300 - 22 = 278, top 50 + 12 = 62.
  struct Case {
    int align;
    float x, y;
  } cases[] = {
      {0, 187, 106}, {1, 96, 106},  {2, 278, 106}, {3, 187, 106}, {4, 187, 62},
      {5, 96, 62},   {6, 278, 62},  {8, 187, 150}, {9, 96, 150},  {10, 278, 150},
      {12, 187, 106}, {15, 187, 106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    DistRect p = font.getTextPos(0, rect, c.align, 20, "ab", -1);
    EXPECT_FLOAT_EQ(p.x0, c.x);
    EXPECT_FLOAT_EQ(p.y0, c.y);
  }
}

// "ab\na": the whole box is 18 wide at k = 2, the second line 8, so with
// align 0 the second line starts 5 to the right of the first.
TEST_F(DistFontTest, LinesCentredOnlyWithAlignZero) {
  loadFont();
  const DistRect rect{100, 50, 300, 150};
  // What matters is that the two across bits are zero, so 4 centres its lines as 0 does. With 3
  // the whole box is centred but its lines stay flush left: both start at 187.
  struct Case {
    int align;
    float firstX, secondX;
  } cases[] = {{0, 187, 192}, {4, 187, 192}, {3, 187, 187}, {1, 96, 96}, {2, 278, 278}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    DistRect first = font.getTextPos(0, rect, c.align, 20, "ab\na", -1);
    // Positions count from 1 and the line feed takes one, so 4 is the a on the second line.
    DistRect second = font.getTextPos(4, rect, c.align, 20, "ab\na", -1);
    EXPECT_FLOAT_EQ(first.x0, c.firstX);
    EXPECT_FLOAT_EQ(second.x0, c.secondX);
    EXPECT_FLOAT_EQ(second.y0 - first.y0, 24);
  }
}

TEST_F(DistFontTest, TextPositions) {
  loadFont();
  const DistRect rect{100, 50, 300, 150};
  // The result is the pen position in x0 and y0 and the advance in x1. Both 0 and 1 mean the first
  // character, an index past the end gives the pen after the text with no advance, and -1 gives
  // the line's start one line height higher, 62 - 24 = 38.
  struct Case {
    int index;
    DistRect pos;
  } cases[] = {
      {-1, {96, 38, 0, 0}},
      {0, {96, 62, 12, 0}},
      {1, {96, 62, 12, 0}},
      {2, {108, 62, 12, 0}},  // b kerned by -1: advance (7 - 1) x 2
      {5, {120, 62, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    DistRect p = font.getTextPos(c.index, rect, 5, 20, "ab", -1);
    EXPECT_FLOAT_EQ(p.x0, c.pos.x0);
    EXPECT_FLOAT_EQ(p.y0, c.pos.y0);
    EXPECT_FLOAT_EQ(p.x1, c.pos.x1);
    EXPECT_FLOAT_EQ(p.y1, 0);
  }
  // A line feed at or past the index returns the end of its line.
  DistRect lf = font.getTextPos(3, rect, 5, 20, "ab\na", -1);
  EXPECT_FLOAT_EQ(lf.x1, 0);
  EXPECT_FLOAT_EQ(lf.y0, 62);
}

// Align 5 is top left, so the origin is the (96, 62) of the tests above.
TEST_F(DistFontTest, GlyphQuadsWrittenIntoTheBatch) {
  loadFont();
  DistFontBatchState own(nullptr, nullptr, 28, nullptr);
  font.renderText(batch, {100, 50, 300, 150}, 5, 0xFF112233, 20, "ab", -1, 0, 0, 2, 4, 0x88000000, &own);
  RenderBatch::Element& e = element();
  EXPECT_EQ(batch.groups[0].state, &own);
  // Two glyphs of six vertices at 28 bytes each; the second glyph therefore starts at v[6].
  ASSERT_EQ(e.bytes, 2 * 168);
  EXPECT_EQ(e.primCount, 4);
  // Box (4, -12, 22, 0) at origin (96, 62), grown by spread x k = 4.
  EXPECT_FLOAT_EQ(e.rect.x0, 96);
  EXPECT_FLOAT_EQ(e.rect.y0, 46);
  EXPECT_FLOAT_EQ(e.rect.x1, 122);
  EXPECT_FLOAT_EQ(e.rect.y1, 66);
  auto* v = reinterpret_cast<DistTextVertex*>(e.vertices());
  // b: pen 108, xoffset 0 + kern -1 -> x0 = 106; y0 = 62 - 16.
  const DistTextVertex& b0 = v[6];
  EXPECT_FLOAT_EQ(b0.x, 106);
  EXPECT_FLOAT_EQ(b0.y, 46);
  // The quad is the full 8 x 10 glyph at k = 2: 106 + 16 across and 46 + 20 down.
  EXPECT_FLOAT_EQ(v[8].x, 122);
  EXPECT_FLOAT_EQ(v[8].y, 66);
  EXPECT_FLOAT_EQ(b0.u, 8.0f / 64);
  EXPECT_FLOAT_EQ(v[8].u, 16.0f / 64);
  EXPECT_FLOAT_EQ(v[8].v, 10.0f / 64);
  EXPECT_EQ(b0.color.u, 0xFF112233u);
  EXPECT_EQ(b0.color2.u, 0x88000000u);
  // Triangles (x0 y0, x1 y0, x1 y1) and (x0 y0, x1 y1, x0 y1).
  EXPECT_FLOAT_EQ(v[7].x, 122);
  EXPECT_FLOAT_EQ(v[7].y, 46);
  EXPECT_FLOAT_EQ(v[11].x, 106);
  EXPECT_FLOAT_EQ(v[11].y, 66);
}

// At size 20 (k = 2, spread 4 px) on a 64 x 64 page; the icon set's spread is 6.
TEST_F(DistFontTest, PackedParametersOfTheStartUpScreens) {
  loadFont();
  ASSERT_TRUE(icons.load("i.lst"));
  DistFontBatchState own(nullptr, nullptr, 28, nullptr);
  struct Case {
    float p2;
    uint32_t packed;
  } texts[] = {{0, 0x70806630}, {2, 0x70666630}};
  for (const Case& c : texts) {
    // Cleared before each drawing because element() expects a single group and returns its first
    // element.
    batch.clear();
    font.renderText(batch, {0, 0, 100, 100}, 0, 0xFFFFFFFF, 20, "a", -1, 0, c.p2, 2, 4, 0x88000000, &own);
    EXPECT_EQ(reinterpret_cast<DistTextVertex*>(element().vertices())[0].params.u, c.packed) << c.p2;
  }
  batch.clear();
  const float pos[4] = {10, 10, 1, 0};
  icons.renderIcon(batch, pos, 1, 0, 0, 0, 1, 5, 0x88000000, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, &own);
  auto* iv = reinterpret_cast<DistIconVertex*>(element().vertices());
  EXPECT_EQ(iv[0].params.u, 0x75800040u);
  EXPECT_EQ(iv[0].c1.u, 0x88000000u);
  // Vertex 3 opens the second triangle, so the colours have to be repeated on both.
  EXPECT_EQ(iv[3].c2.u, 0x00FF0000u);
  EXPECT_EQ(iv[3].c5.u, 0xFF000000u);
}

TEST_F(DistFontTest, IconRotatedByNinetyDegrees) {
  ASSERT_TRUE(icons.load("i.lst"));
  DistFontBatchState own(nullptr, nullptr, 40, nullptr);
  // cross: 8 x 8 at (16, 0), offsets (-4, 4): local corners +-8 at size 2.
  const float pos[4] = {100, 50, 0, 1};
  icons.renderIcon(batch, pos, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, &own);
  RenderBatch::Element& e = element();
  EXPECT_EQ(e.bytes, 240);
  EXPECT_EQ(e.primCount, 2);
  auto* v = reinterpret_cast<DistIconVertex*>(e.vertices());
  struct Corner {
    int vertex;
    float x, y, u, v;
  } corners[] = {
      {0, 108, 42, 16.0f / 64, 0}, {1, 108, 58, 24.0f / 64, 0}, {2, 92, 58, 24.0f / 64, 8.0f / 64},
      {3, 108, 42, 16.0f / 64, 0}, {4, 92, 58, 24.0f / 64, 8.0f / 64}, {5, 92, 42, 16.0f / 64, 8.0f / 64},
  };
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.vertex);
    EXPECT_FLOAT_EQ(v[c.vertex].x, c.x);
    EXPECT_FLOAT_EQ(v[c.vertex].y, c.y);
    EXPECT_FLOAT_EQ(v[c.vertex].u, c.u);
    EXPECT_FLOAT_EQ(v[c.vertex].v, c.v);
  }
  // Bounds grown by the spread in atlas pixels, unscaled.
  EXPECT_FLOAT_EQ(e.rect.x0, 86);
  EXPECT_FLOAT_EQ(e.rect.y0, 36);
  EXPECT_FLOAT_EQ(e.rect.x1, 114);
  EXPECT_FLOAT_EQ(e.rect.y1, 64);
  // An index outside the list adds nothing.
  icons.renderIcon(batch, pos, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, &own);
  icons.renderIcon(batch, pos, 2, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, &own);
  EXPECT_EQ(e.next, nullptr);
}

// The id is the place in the list, and the whole name has to match, so a prefix finds nothing.
// Sizes asked for an id outside the list are 0, which lets a failed lookup's -1 be passed on.
TEST_F(DistFontTest, IconLookupIsCaseSensitive) {
  ASSERT_TRUE(icons.load("i.lst"));
  EXPECT_EQ(icons.getIconId("cross"), 1);
  EXPECT_EQ(icons.getIconId("Cross"), -1);
  EXPECT_EQ(icons.getIconId("cros"), -1);
  EXPECT_FLOAT_EQ(icons.getOrgW(0), 32);
  EXPECT_FLOAT_EQ(icons.getOrgH(1), 20);
  EXPECT_FLOAT_EQ(icons.getOrgW(2), 0);
  EXPECT_FLOAT_EQ(icons.getOrgH(-1), 0);
}

// The element is still added, with no bytes and no primitives, so code walking the batch has to
// cope with a count of 0.
TEST_F(DistFontTest, EmptyTextAddsAnEmptyElement) {
  loadFont();
  DistFontBatchState own(nullptr, nullptr, 28, nullptr);
  font.renderText(batch, {0, 0, 10, 10}, 0, 0xFFFFFFFF, 10, "", -1, 0, 0, 0, 0, 0, &own);
  EXPECT_EQ(element().bytes, 0);
  EXPECT_EQ(element().primCount, 0);
}

// The rectangle starts at 2 to cancel the spread of 2, which puts the origin at 0 and makes b's x
// the sum of the advances: 6 + 5 = 11 with U+FFFD, 6 without. Kerning a-b would have made the
// latter 5.
TEST_F(DistFontTest, MissingGlyphsFallBack) {
  DistFontBatchState own(nullptr, nullptr, 28, nullptr);
  struct Case {
    bool replacement;
    int glyphs;
    float bX;  // x0 of b's quad at size 10, left-aligned from x 0
  } cases[] = {
      // a, then the euro sign drawn as U+FFFD (advance 5), then b unkerned.
      {true, 3, 11},
      // No U+FFFD: the euro draws nothing and does not advance, and breaks a-b kerning.
      {false, 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    write_text_file("f.fnt", font_text(c.replacement));
    loadFont();
    batch.clear();
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xAC escape.
    font.renderText(batch, {2, 0, 100, 100}, 1, 0, 10, "a\xE2\x82\xAC" "b", -1, 0, 0, 0, 0, 0, &own);
    RenderBatch::Element& e = element();
    ASSERT_EQ(e.bytes, c.glyphs * 168);
    // The first vertex of the last quad, which is b in both rows.
    EXPECT_FLOAT_EQ(reinterpret_cast<DistTextVertex*>(e.vertices())[(c.glyphs - 1) * 6].x, c.bX);
  }
}

}  // namespace
