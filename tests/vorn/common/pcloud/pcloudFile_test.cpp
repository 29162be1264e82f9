/*
 * Checks how a point cloud is read from and written to its binary format, with one hand-laid byte
 * array as the reference. Tests load those bytes, rearrange or damage them, or build small files
 * field by field, then compare the cloud or its saved bytes. A file's brush bytes index its own
 * name list, while in memory they index the global brush list, so the fixture fills that list
 * before a test and empties it afterwards.
 */
#include "pcloud_fixtures.h"

namespace {

// A file laid out from the format's table: two points with a position and a
// brush, brush names "moss" and "bark", a root with a float parameter and a
// child node "top" with one parameter of each type (ints, floats, strings, as
// the writer groups them). Offsets of the fields are noted where the failure
// table below points at them.
const uint8_t golden[] = {
    0x00, 0x08, 0x02, 0x16,                          // 0: version
    0x02, 0x00, 0x00, 0x00,                          // 4: two points
    0x0D, 0x00,                                      // 8: stride 13
    0x02, 0x02,                                      // 10: two channels, two brush names
    'p', 'o', 's', 'i', 0x00, 0x00,                  // 12: posi at 0
    'b', 'r', 's', 'h', 0x0C, 0x00,                  // 18: brsh at 12
    4, 'm', 'o', 's', 's', 4, 'b', 'a', 'r', 'k',    // 24: file brushes 0 and 1
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,  // 34: point 0 at (1, 2, 3),
    0x00, 0x00, 0x40, 0x40, 0x00,                    //     file brush 0
    0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F,  // 47: point 1 at (-1, 0.5, 0),
    0x00, 0x00, 0x00, 0x00, 0x01,                    //     file brush 1
    0x02, 0x00,                                      // 60: two nodes
    0x01, 'f', 0x00, 0x00, 0x40, 0x3F,               // 62: root: sparsity 0.75
    8, 's', 'p', 'a', 'r', 's', 'i', 't', 'y',
    3, 't', 'o', 'p',                                // 77: node "top"
    0x00, 0x00,                                      // 81: parent 0
    0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,  // 83: rows 0-3
    0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xA0, 0x40, 0, 0, 0, 0,  // translation (1, 5, 0)
    0x03,                                            // 131: three parameters
    'i', 0x07, 0x00, 0x00, 0x00, 5, 'c', 'o', 'u', 'n', 't',
    'f', 0x00, 0x00, 0x20, 0x40, 6, 'l', 'e', 'n', 'g', 't', 'h',
    's', 0x03, 0x00, 'o', 'a', 'k', 4, 'k', 'i', 'n', 'd',  // 155: string "oak"
};
const std::string golden_file(reinterpret_cast<const char*>(golden), sizeof golden);

class PointCloudFile : public ::testing::Test {
 protected:
  // The order differs from the file's, where moss is 0 and bark is 1, so a load that copied brush
  // bytes unchanged would fail. Stone is the fallback for brushes that can't be resolved.
  void SetUp() override { set_brush_names({"bark", "moss", "stone"}); }
  void TearDown() override { brush_names.clear(); }
};

TEST_F(PointCloudFile, GoldenFileReadsAndSavesByteForByte) {
  PointCloud c;
  load_bytes(c, golden_file);
  ASSERT_EQ(c.numPoints, 2);
  EXPECT_EQ(c.stride, 13);
  EXPECT_EQ(c.posiCh, 0);
  EXPECT_EQ(c.brshCh, 12);
  EXPECT_EQ(c.normCh, -1);
  EXPECT_EQ(getx(c.position(1)), -1.0f);
  EXPECT_EQ(gety(c.position(1)), 0.5f);
  EXPECT_EQ(c.rec(0)[12], 1);  // moss
  EXPECT_EQ(c.rec(1)[12], 0);  // bark
  ASSERT_EQ(c.nodes.size(), 2);
  EXPECT_STREQ(c.nodes[0].name, "root");
  EXPECT_EQ(c.nodes[0].parent, -1);
  EXPECT_EQ(c.getFloat(0, "sparsity", 1), 0.75f);
  const PointCloud::Node& top = c.nodes[1];
  EXPECT_STREQ(top.name, "top");
  EXPECT_EQ(top.parent, 0);
  // The file holds three floats per matrix row, 48 bytes in all. The reader supplies the fourth
  // column: 0 for the first three rows and 1 for the translation.
  EXPECT_EQ(getw(top.matrix.r[2]), 0.0f);
  EXPECT_EQ(getw(top.matrix.r[3]), 1.0f);
  EXPECT_EQ(gety(top.matrix.r[3]), 5.0f);
  EXPECT_EQ(c.getFloat(1, "count", 0), 7.0f);
  EXPECT_EQ(c.getFloat(1, "length", 0), 2.5f);
  ASSERT_EQ(top.stringParams.size(), 1);
  EXPECT_STREQ(top.stringParams[0].value, "oak");
  // Equality depends on brush names being written in order of first use: moss, then bark. Stone is
  // in the global list but no point uses it, so it must not appear.
  EXPECT_EQ(save_bytes(c), golden_file);
}

TEST_F(PointCloudFile, ParametersComeBackGroupedByType) {
  // The child's parameters in the order string, float, int.
  std::string f = golden_file.substr(0, 132);
  // The golden parameters start at 132 (int, 11 bytes), 143 (float, 12 bytes) and 155 (string, 11
  // bytes). Appending them in reverse keeps the total size, and the count byte at 131 stays right.
  f += std::string(reinterpret_cast<const char*>(golden) + 155, 11);
  f += std::string(reinterpret_cast<const char*>(golden) + 143, 12);
  f += std::string(reinterpret_cast<const char*>(golden) + 132, 11);
  ASSERT_EQ(f.size(), golden_file.size());
  PointCloud c;
  load_bytes(c, f);
  EXPECT_EQ(save_bytes(c), golden_file);
}

// Saving lists just the brushes in use, numbered by first appearance: global 7 becomes file brush
// 0 and global 2 becomes 1, so 7, 2, 7, 200 is written as 0, 1, 0, 255. The 255 can't clash with a
// file brush, because a file holds at most 255 names, numbered 0 to 254.
TEST_F(PointCloudFile, SaveCompactsBrushesWithoutTouchingTheCloud) {
  set_brush_names({"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "stone"});
  PointCloud c;
  c.addChannel(CH_brsh, 1);
  c.updateCommonChannelOffsets();
  c.numPoints = 4;
  c.data.resize(4);
  const uint8_t bytes[4] = {7, 2, 7, 200};  // 200 is past the global list
  memcpy(c.data.data, bytes, 4);
  std::string f = save_bytes(c);
  std::string expect = Bytes().u32(PCLOUD_VERSION).u32(4).u16(1).u8(1).u8(2).raw("brsh").u16(0)
                           .str("b7").str("b2").u8(0).u8(1).u8(0).u8(255).u16(0).b;
  EXPECT_EQ(f, expect);
  EXPECT_EQ(memcmp(c.data.data, bytes, 4), 0);
  PointCloud back;
  load_bytes(back, f);
  EXPECT_EQ(back.data[0], 7);
  EXPECT_EQ(back.data[1], 2);
  EXPECT_EQ(back.data[3], 8);  // 255 reads back as "stone"
}

// Names are matched ignoring case. An unknown name and a byte past the file's list are treated
// alike: both become stone, or 0 when the global list has no stone.
TEST_F(PointCloudFile, BrushBytesMapToTheGlobalList) {
  // File names "nope" (not global) and "MOSS"; bytes 0, 1 and 5 (past B).
  auto file = Bytes().u32(PCLOUD_VERSION).u32(3).u16(1).u8(1).u8(2).raw("brsh").u16(0).str("nope").str("MOSS")
                  .u8(0).u8(1).u8(5).u16(0).b;
  struct Case {
    std::vector<const char*> global;
    std::vector<int> expect;
  };
  const Case cases[] = {
      {{"bark", "moss", "stone"}, {2, 1, 2}},  // unknown -> stone
      {{"bark", "moss"}, {0, 1, 0}},           // no stone -> 0
      {{}, {0, 0, 0}},                         // empty list -> 0
  };
  for (const Case& k : cases) {
    brush_names.clear();
    for (const char* n : k.global) brush_names.push(String(n));
    PointCloud c;
    load_bytes(c, file);
    for (int i = 0; i < 3; i++) EXPECT_EQ(c.data[i], k.expect[size_t(i)]) << k.global.size() << " names, point " << i;
  }
}

TEST_F(PointCloudFile, BrushNamesWithoutBrushChannelAreIgnored) {
  auto file = Bytes().u32(PCLOUD_VERSION).u32(1).u16(1).u8(1).u8(1).raw("glow").u16(0).str("moss").u8(9).u16(0).b;
  PointCloud c;
  load_bytes(c, file);
  EXPECT_EQ(c.data[0], 9);
  EXPECT_EQ(c.nodes.size(), 0);
  EXPECT_EQ(c.getFloat(0, "sparsity", 1.5f), 1.5f);
  std::string saved = save_bytes(c);
  EXPECT_EQ(saved[11], 0);  // B = 0
}

// Overwrites bytes in a copy of the golden file, starting at the given offset. The size never
// changes, so the offset plus the number of bytes must stay within the file.
std::string patched(size_t at, std::initializer_list<uint8_t> bytes) {
  std::string f = golden_file;
  for (uint8_t b : bytes) f[at++] = char(b);
  return f;
}

// Every damaged file ends in a stream exception with a clear text and the
// position it names, and the cloud keeps what it held before.
TEST_F(PointCloudFile, DamagedFilesAreRefused) {
  // With stride 0 any number of points takes no bytes, so an end-of-data check alone couldn't
  // refuse the count of 5.
  std::string noChannels = Bytes().u32(PCLOUD_VERSION).u32(5).u16(0).u8(0).u8(0).b;
  // Node 1 names 2 as its parent and node 2 names 1. Both are in range, so only following the
  // chain finds the fault. The first parent field is at 17: 12 bytes of header, 2 of node count, 1
  // of root parameter count and 2 for the name.
  std::string cycle = Bytes().u32(PCLOUD_VERSION).u32(0).u16(0).u8(0).u8(0).u16(3).u8(0)
                          .str("a").u16(2).raw(std::string(48, '\0')).u8(0)
                          .str("b").u16(1).raw(std::string(48, '\0')).u8(0).b;
  struct Case {
    const char* what;
    std::string file;
    const char* message;
    int position;
  };
  // Positions give the field or block at fault, or the place where reading stopped. 0x03E8 is 1000
  // points, or 13000 bytes at stride 13. Moving posi to 4 makes it end at 16, past 13. An unknown
  // parameter type is reported at 156, just after its byte, and a bad string length at 158, after
  // its two bytes.
  const Case cases[] = {
      {"version", patched(0, {0x01}), "Invalid pcloud file version", -1},
      {"param type", patched(155, {'x'}), "Unknown node param type", 156},
      {"count past int", patched(4, {0xFF, 0xFF, 0xFF, 0xFF}), "Point count 4294967295 out of range", 4},
      {"points past end", patched(4, {0xE8, 0x03}), "Point data runs past the end of the data", 34},
      {"zero stride", noChannels, "Points without any channel bytes", 4},
      {"channel start", patched(22, {13}), "Channel 'brsh' starts past the point record", 18},
      {"channel end", patched(16, {4}), "Channel 'posi' ends past the point record", 12},
      {"node count", patched(60, {0xFF, 0xFF}), "Node list runs past the end of the data", 62},
      {"parent range", patched(81, {5}), "Node parent out of range", 81},
      {"parent below -1", patched(81, {0xFE, 0xFF}), "Node parent out of range", 81},
      {"self parent", patched(81, {1}), "Node parents form a cycle", 81},
      {"parent cycle", cycle, "Node parents form a cycle", 17},
      {"string length", patched(156, {0xFF, 0xFF}), "String parameter runs past the end of the data", 158},
      {"truncated", golden_file.substr(0, 140), "error reading file", 140},
      {"truncated nodes", golden_file.substr(0, 100), "Node list runs past the end of the data", 62},
  };
  for (const Case& k : cases) {
    PointCloud c;
    load_bytes(c, golden_file);
    try {
      load_bytes(c, k.file);
      ADD_FAILURE() << k.what << ": loaded";
    } catch (const InputStream::Exception& e) {
      EXPECT_STREQ(e.message, k.message) << k.what;
      EXPECT_EQ(e.position, k.position) << k.what;
    }
    EXPECT_EQ(c.numPoints, 2) << k.what;
    EXPECT_EQ(c.data.size(), 26) << k.what;
    EXPECT_EQ(c.nodes.size(), 2) << k.what;
  }
}

// Names, parameters and brushes are limited by a one-byte length or count and string values by a
// two-byte length, so 256 and 65536 are the first values that don't fit.
TEST_F(PointCloudFile, SaveRefusesWhatTheFormatCannotHold) {
  auto longName = [](PointCloud& c) { c.nodes.resize(2), c.nodes[1].name = String(std::string(256, 'n').c_str()); };
  auto manyParams = [](PointCloud& c) { c.nodes.resize(1), c.nodes[0].intParams.resize(256); };
  auto badParent = [](PointCloud& c) { c.nodes.resize(2), c.nodes[1].parent = 2; };
  auto longString = [](PointCloud& c) {
    c.nodes.resize(1);
    c.nodes[0].stringParams.resize(1);
    c.nodes[0].stringParams[0].value = String(std::string(65536, 's').c_str());
  };
  // Pushing the channel directly skips addChannel, so the stride stays 0 and the channel lies
  // outside the record.
  auto badChannel = [](PointCloud& c) { c.channels.push(PointCloud::Channel{CH_size, 0}); };
  auto allBrushes = [](PointCloud& c) {
    brush_names.clear();
    for (int i = 0; i < 256; i++) brush_names.push(String(std::to_string(i).c_str()));
    c.addChannel(CH_brsh, 1);
    c.updateCommonChannelOffsets();
    c.numPoints = 256;
    c.data.resize(256);
    for (int i = 0; i < 256; i++) c.data[i] = uint8_t(i);
  };
  struct Case {
    void (*make)(PointCloud&);
    const char* message;
  };
  const Case cases[] = {
      {longName, "Node name longer than 255 bytes"},
      {manyParams, "More than 255 parameters in a node"},
      {badParent, "Node parent out of range"},
      {longString, "String parameter longer than 65535 bytes"},
      {badChannel, "Channel outside the point record"},
      {allBrushes, "More than 255 brushes used"},
  };
  for (const Case& k : cases) {
    PointCloud c;
    k.make(c);
    MemOutputStream out;
    try {
      c.save(out);
      ADD_FAILURE() << k.message << ": saved";
    } catch (const OutputStream::Exception& e) {
      EXPECT_STREQ(e.message, k.message);
    }
    // These limits are checked before the first byte is written, so a refused save leaves no
    // partial output.
    EXPECT_EQ(out.bytes.size(), 0) << k.message;
  }
}

// What `load_world` does: clouds in the middle of another stream.
TEST_F(PointCloudFile, CloudsSitInsideOtherStreams) {
  // Loading starts at the stream's current position and must stop exactly after the node list, or
  // the second cloud would begin at a wrong byte.
  std::string f = "HEAD" + golden_file + golden_file + "TAIL";
  MemInputStream in(f.data(), int(f.size()));
  in.seek(4);
  PointCloud a, b;
  a.load(in);
  b.load(in);
  EXPECT_EQ(in.tell(), int(f.size()) - 4);
  EXPECT_EQ(save_bytes(b), golden_file);
}

TEST_F(PointCloudFile, ChannelsAndNodesInMemory) {
  PointCloud c;
  build_cloud(c, {{1, 2, 3, 0.5f}, {4, 5, 6, 0.25f}}, false);
  int off = c.addChannel(fourcc("wind"), 3);
  // posi, norm, colr and size take 12 + 4 + 4 + 4 = 24 bytes, so the new channel starts there and
  // the stride grows by 3.
  EXPECT_EQ(off, 24);
  EXPECT_EQ(c.stride, 27);
  EXPECT_EQ(getx(c.position(1)), 4.0f);  // records moved to their new places
  EXPECT_EQ(c.sizeOf(1), 0.25f);
  EXPECT_EQ(c.getChannel(fourcc("wind")), 24);
  EXPECT_EQ(c.getChannel(CH_glow), -1);
  // Offset 12 is where norm lies; the cached size offset goes from 20 to 12.
  c.channels.push(PointCloud::Channel{CH_size, 12});  // a later duplicate wins
  c.updateCommonChannelOffsets();
  EXPECT_EQ(c.sizeCh, 12);
  c.nodes.resize(2);
  c.nodes[1].name = "leaf";
  EXPECT_EQ(c.getNode("leaf"), 1);
  // Node names are case-sensitive, unlike brush names.
  EXPECT_EQ(c.getNode("Leaf"), -1);
  EXPECT_EQ(c.getNode(""), 0);
  // Node 2 is one past the end, so the default comes back.
  EXPECT_EQ(c.getFloat(2, "x", 3), 3.0f);
}

}  // namespace
