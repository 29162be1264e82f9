/*
 * Checks which DDS headers check_dds accepts and what layout it reports, using files built in
 * memory by make_dds, so nothing is read from disk. The small builders dxt and rgb give a starting
 * spec and with changes a field or two of a copy, which lets a table row show what it is about.
 * Later tests compare the level count and dds_level_size with sizes worked out by hand.
 */
#include "dds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dds_files.h"

namespace {

// The format counts only for accepted rows; refused ones carry D3DFMT_UNKNOWN as a filler that is
// not compared.
struct AcceptCase {
  const char* what;
  DdsSpec spec;
  bool accepted;
  D3DFORMAT format;
};

// Copies the four characters in memory order, so "DXT1" reads as 0x31545844 on a little-endian
// machine, the value dds_spec_level_bytes tests for 8-byte blocks.
DdsSpec dxt(const char* code) {
  DdsSpec s;
  s.pfFlags = 0x4;
  memcpy(&s.fourcc, code, 4);
  return s;
}

// The alpha flag and the alpha mask go together here; the "alpha mask missing" row breaks that
// pairing on purpose.
DdsSpec rgb(uint32_t bits, bool alpha) {
  DdsSpec s;
  s.pfFlags = 0x40 | (alpha ? 0x1 : 0);
  s.bits = bits;
  s.masks[0] = 0xff0000, s.masks[1] = 0xff00, s.masks[2] = 0xff, s.masks[3] = alpha ? 0xff000000 : 0;
  return s;
}

// Works on its own copy, so a shared spec such as lum stays unchanged between rows. The plain
// function pointer takes only lambdas without captures.
DdsSpec with(DdsSpec s, void (*change)(DdsSpec&)) {
  change(s);
  return s;
}

TEST(Dds, AcceptanceTable) {
  DdsSpec lum;
  lum.pfFlags = 0x20000, lum.bits = 8;
  // The oversized row sets dataBytes to 0, or make_dds would allocate 2^20 x 16 x 4 bytes, 64 MiB.
  // The "texels missing" row is one byte short of the 4096 its level needs.
  const AcceptCase cases[] = {
      {"DXT1", dxt("DXT1"), true, D3DFMT_DXT1},
      {"DXT3", dxt("DXT3"), true, D3DFMT_DXT3},
      {"DXT5", dxt("DXT5"), true, D3DFMT_DXT5},
      {"DXT2 refused", dxt("DXT2"), false, D3DFMT_UNKNOWN},
      {"ATI2 refused", dxt("ATI2"), false, D3DFMT_UNKNOWN},
      {"RGB 32 with alpha", rgb(32, true), true, D3DFMT_A8R8G8B8},
      {"RGB 32 without alpha", rgb(32, false), true, D3DFMT_X8R8G8B8},
      {"RGB 24 refused", rgb(24, false), false, D3DFMT_UNKNOWN},
      {"RGB other masks", with(rgb(32, false), [](DdsSpec& s) { s.masks[0] = 0xff; }), false, D3DFMT_UNKNOWN},
      {"alpha mask missing", with(rgb(32, true), [](DdsSpec& s) { s.masks[3] = 0; }), false, D3DFMT_UNKNOWN},
      {"luminance 8", lum, true, D3DFMT_L8},
      {"luminance 16", with(lum, [](DdsSpec& s) { s.bits = 16; }), false, D3DFMT_UNKNOWN},
      {"no pixel-format kind", with(lum, [](DdsSpec& s) { s.pfFlags = 0; }), false, D3DFMT_UNKNOWN},
      {"PITCH and LINEARSIZE", with(dxt("DXT1"), [](DdsSpec& s) { s.flags |= 0x8 | 0x80000; }), false,
       D3DFMT_UNKNOWN},
      {"LINEARSIZE alone", with(dxt("DXT1"), [](DdsSpec& s) { s.flags |= 0x80000, s.pitch = 64 * 4 * 8 / 4; }),
       true, D3DFMT_DXT1},
      {"flags without WIDTH", with(dxt("DXT1"), [](DdsSpec& s) { s.flags &= ~0x4u; }), false, D3DFMT_UNKNOWN},
      {"cube map", with(dxt("DXT1"), [](DdsSpec& s) { s.caps2 = 0x200 | 0xfc00; }), false, D3DFMT_UNKNOWN},
      {"volume", with(rgb(32, true), [](DdsSpec& s) { s.caps2 = 0x200000; }), false, D3DFMT_UNKNOWN},
      {"caps without TEXTURE", with(dxt("DXT5"), [](DdsSpec& s) { s.caps = 0; }), false, D3DFMT_UNKNOWN},
      {"header size 128", with(dxt("DXT5"), [](DdsSpec& s) { s.headerSize = 128; }), false, D3DFMT_UNKNOWN},
      {"pixel-format size 24", with(dxt("DXT5"), [](DdsSpec& s) { s.pfSize = 24; }), false, D3DFMT_UNKNOWN},
      {"magic", with(dxt("DXT5"), [](DdsSpec& s) { s.magic = 0x20534443; }), false, D3DFMT_UNKNOWN},
      {"side too large", with(rgb(32, true), [](DdsSpec& s) { s.width = 1 << 20, s.dataBytes = 0; }), false,
       D3DFMT_UNKNOWN},
      {"texels missing", with(rgb(32, true), [](DdsSpec& s) { s.dataBytes = 64 * 16 * 4 - 1; }), false,
       D3DFMT_UNKNOWN},
  };
  for (const AcceptCase& c : cases) {
    std::vector<uint8_t> file = make_dds(c.spec);
    DdsLayout d{};
    EXPECT_EQ(check_dds(file.data(), int(file.size()), d), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(d.format, c.format) << c.what;
    }
  }
}

// The header takes 128 bytes with the magic, so 127 is the largest size that must fail. The buffer
// itself is complete; only the size passed is short.
TEST(Dds, ShortFilesAreRefused) {
  std::vector<uint8_t> file = make_dds(rgb(32, true));
  DdsLayout d{};
  EXPECT_FALSE(check_dds(file.data(), 127, d));
  EXPECT_FALSE(check_dds(file.data(), 0, d));
}

struct LevelCase {
  int width, height, fileLevels;
  int levels;
  std::vector<int> sizes;
};

// A level needs both sides to be at least 4: 256 x 64 goes down to 16 x 4, five levels, though its
// header says nine. The 64 x 64 row ends at the header's count instead.
TEST(Dds, BlockFormatsStopAtFourByFour) {
  const LevelCase cases[] = {
      {256, 64, 9, 5, {8192, 2048, 512, 128, 32}},
      {256, 256, 9, 7, {32768, 8192, 2048, 512, 128, 32, 8}},
      {4, 4, 3, 1, {8}},
      {64, 64, 2, 2, {2048, 512}},
  };
  for (const LevelCase& c : cases) {
    DdsSpec s = dxt("DXT1");
    s.width = c.width, s.height = c.height, s.mips = c.fileLevels, s.caps |= 0x400000;
    s.dataBytes = -1;
    std::vector<uint8_t> file = make_dds(s);
    DdsLayout d{};
    ASSERT_TRUE(check_dds(file.data(), int(file.size()), d)) << c.width << "x" << c.height;
    EXPECT_EQ(d.levels, c.levels) << c.width << "x" << c.height;
    for (int l = 0; l < c.levels; l++) EXPECT_EQ(dds_level_size(d, l), c.sizes[size_t(l)]) << l;
    // The first index past the last level gives 0.
    EXPECT_EQ(dds_level_size(d, c.levels), 0);
  }
}

TEST(Dds, UncompressedLevelsAndPitchFlag) {
  DdsSpec s = rgb(32, false);
  s.width = 8, s.height = 4, s.mips = 3, s.caps |= 0x400000, s.dataBytes = -1;
  std::vector<uint8_t> file = make_dds(s);
  DdsLayout d{};
  ASSERT_TRUE(check_dds(file.data(), int(file.size()), d));
  EXPECT_EQ(d.levels, 3);
  // 8 x 4, 4 x 2 and 2 x 1 texels of 4 bytes: the four-texel limit does not hold for uncompressed
  // levels.
  EXPECT_EQ(dds_level_size(d, 0), 128);
  EXPECT_EQ(dds_level_size(d, 1), 32);
  EXPECT_EQ(dds_level_size(d, 2), 8);
  // Without MIPMAP in the caps the count is ignored.
  s.caps = 0x1000;
  file = make_dds(s);
  ASSERT_TRUE(check_dds(file.data(), int(file.size()), d));
  EXPECT_EQ(d.levels, 1);
}

}  // namespace
