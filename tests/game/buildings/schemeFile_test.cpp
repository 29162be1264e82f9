// The scheme file: its exact bytes, round trips through reordered and shrunken
// tables, and the rejection of damaged files without touching the scheme.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "misc/qy_memStreams.h"
#include "physfsScratch.h"
#include "schemeTables.h"

namespace {

// Several tests patch this file by offset: version at 0, x 4, z 8, w 12, h 16, height count 20,
// heights from 24, cell count 48, cells 52 and 56, tile count 60, texture count 69, 85 bytes in
// all. Numbers are little-endian and each name follows a length byte. The first cell, 0x40D, holds
// orientation 5 in bits 0 to 2, tile field 1 from bit 3 and top texture 1 from bit 10. Tile field
// 0 means no tile, so field 1 is stored name 0.
const std::vector<uint8_t> TWO_CELL_FILE = {
    0x00, 0x23, 0x07, 0x15,  1, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,  1, 0, 0, 0,  // version, x, z, w, h
    6, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0x3F,  0, 0, 0x80, 0x3F,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0x40,
    2, 0, 0, 0,  0x0D, 0x04, 0, 0,  0, 0, 0, 0x01,  // cells
    1, 0, 0, 0,  4, 'w', 'a', 'l', 'l',  // tiles
    2, 0, 0, 0,  5, 'b', 'r', 'i', 'c', 'k',  5, 'f', 'l', 'o', 'o', 'r',  // textures
};

std::vector<uint8_t> saved(const BuildingScheme& s) {
  MemOutputStream out;
  s.save(out);
  return std::vector<uint8_t>(out.bytes.begin(), out.bytes.end());
}

bool load_bytes(BuildingScheme& s, const std::vector<uint8_t>& bytes) {
  MemInputStream in(bytes.data(), int(bytes.size()));
  return s.load(in);
}

// Copies in the host's byte order, which matches the file's only on a little-endian machine. The
// range is not checked, so at + 4 must not exceed the size.
void put_i32(std::vector<uint8_t>& b, int at, int32_t v) { memcpy(b.data() + at, &v, 4); }

TEST(SchemeFile, WritesTheExactBytesOfTheWholeTables) {
  set_building_tables({"wall"}, {"brick", "floor"});
  EXPECT_EQ(saved(two_cell_scheme()), TWO_CELL_FILE);
}

TEST(SchemeFile, RoundTripIsEqual) {
  set_building_tables({"wall"}, {"brick", "floor"});
  BuildingScheme loaded;
  // The file holds no scheme name and expect_same_scheme does not compare it, so this shows that a
  // load leaves the name as it was.
  loaded.name = "kept";
  EXPECT_TRUE(load_bytes(loaded, TWO_CELL_FILE));
  expect_same_scheme(loaded, two_cell_scheme());
  EXPECT_STREQ(loaded.name.ptr(), "kept");
}

TEST(SchemeFile, IndicesFollowTheNamesIntoReorderedTables) {
  set_building_tables({"roof", "wall"}, {"floor", "stone", "brick"});
  BuildingScheme loaded;
  EXPECT_TRUE(load_bytes(loaded, TWO_CELL_FILE));
  // "wall" now stands at table index 1; the cell's field is one higher because 0 is kept for no
  // tile.
  EXPECT_EQ(loaded.cells[0].tile, 2u);
  EXPECT_EQ(loaded.cells[0].topTexture, 0u);   // "floor"
  EXPECT_EQ(loaded.cells[0].sideTexture, 2u);  // "brick"
  EXPECT_EQ(loaded.cells[0].orientation, 5u);
  EXPECT_EQ(loaded.cells[1].raw, BUILDING_SELECTED);
}

TEST(SchemeFile, MissingNamesFallBackAndWarn) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> tiles, textures;
    uint32_t tile, top, side;
  };
  // A missing tile turns into "flat" and a missing texture into "floor"; without those the first
  // table entry is used. In the first case "flat" has index 1, so the tile field becomes 2. In the
  // second "brick" is gone and the side takes "floor" at 0.
  const Case cases[] = {
      {"tile missing, flat present", {"roof", "flat"}, {"brick", "floor"}, 2, 1, 0},
      {"texture missing, floor present", {"wall"}, {"floor", "stone"}, 1, 0, 0},
      {"no fallbacks either", {"roof"}, {"stone"}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    set_building_tables(c.tiles, c.textures);
    BuildingScheme loaded;
    EXPECT_FALSE(load_bytes(loaded, TWO_CELL_FILE)) << c.what;
    EXPECT_EQ(loaded.cells[0].tile, c.tile) << c.what;
    EXPECT_EQ(loaded.cells[0].topTexture, c.top) << c.what;
    EXPECT_EQ(loaded.cells[0].sideTexture, c.side) << c.what;
  }
  // A stored tile index at or beyond the end of the stored names is missing too.
  set_building_tables({"wall", "flat"}, {"brick", "floor"});
  for (int past : {1, 4}) {
    std::vector<uint8_t> bytes = TWO_CELL_FILE;
    // Offset 52 is the first cell. Adding past << 3 raises its tile field from 1 to 2 or 5,
    // meaning index 1 or 4 where just one name is stored. The field 2 expected below is that of
    // the fallback "flat".
    put_i32(bytes, 52, 0x40D + (past << 3));
    BuildingScheme loaded;
    EXPECT_FALSE(load_bytes(loaded, bytes)) << past;
    EXPECT_EQ(loaded.cells[0].tile, 2u) << past;
  }
}

TEST(SchemeFile, TilelessCellsKeepEveryBit) {
  set_building_tables({"wall"}, {"brick"});
  std::vector<uint8_t> bytes = TWO_CELL_FILE;
  // Offset 56 is the second cell, whose tile field stays 0, so its texture numbers must not be
  // remapped. The load's result is not checked, since the first cell uses "floor", which the table
  // lacks.
  put_i32(bytes, 56, 0x7F << 17 | 0x55 << 10 | 3);  // texture fields beyond the stored names
  BuildingScheme loaded;
  load_bytes(loaded, bytes);
  EXPECT_EQ(loaded.cells[1].raw, uint32_t(0x7F << 17 | 0x55 << 10 | 3));
}

// The two-cell scheme is 2 wide and 1 deep: these rectangles touch the
// world's edges from inside.
TEST(SchemeFile, RectanglesUpToTheWorldsEdgeLoad) {
  set_building_tables({"wall"}, {"brick", "floor"});
  const struct {
    // The far edge x + w may equal HMAP_SIZE but not pass it: with w = 2 the last x is HMAP_SIZE -
    // 2, and with h = 1 the last z is HMAP_SIZE - 1.
    int32_t x, z;
  } cases[] = {{-HMAP_SIZE, -HMAP_SIZE}, {HMAP_SIZE - 2, HMAP_SIZE - 1}, {-HMAP_SIZE, HMAP_SIZE - 1}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = TWO_CELL_FILE;
    put_i32(bytes, 4, c.x);
    put_i32(bytes, 8, c.z);
    BuildingScheme loaded;
    EXPECT_TRUE(load_bytes(loaded, bytes)) << c.x << "," << c.z;
    EXPECT_EQ(loaded.x, c.x);
    EXPECT_EQ(loaded.z, c.z);
  }
}

TEST(SchemeFile, DamagedFilesFailAndLeaveTheSchemeAlone) {
  set_building_tables({"wall"}, {"brick", "floor"});
  struct Case {
    const char* what;
    int at;  // -1: cut the file to `value` bytes instead
    int32_t value;
    const char* message;
    int position;
  };
  // The positions also fix the order of the checks. A count is held against the bytes left before
  // it is held against the size, and the rectangle is judged at 60, after the cells and before the
  // names. So a huge width is reported as a count mismatch at 24. From 64 on, 21 bytes remain and
  // a name takes at least its length byte, hence 22 names cannot fit.
  const Case cases[] = {
      {"wrong version", 0, 0x15072301, "Unknown/unsupported building scheme version", 4},
      {"negative width", 12, -1, "negative building scheme size", 20},
      {"negative depth", 16, -1, "negative building scheme size", 20},
      {"height count disagrees", 20, 5, "building scheme count does not match its size", 24},
      {"cell count disagrees", 48, 3, "building scheme count does not match its size", 52},
      {"negative count", 20, -6, "negative count in building scheme", 24},
      {"count beyond the bytes", 48, 0x40000000, "building scheme count beyond the end of the file", 52},
      {"tile names beyond the bytes", 60, 1000, "building scheme count beyond the end of the file", 64},
      {"tile names one byte past the end", 60, 22, "building scheme count beyond the end of the file", 64},
      {"huge size", 12, 0x7FFFFFFF, "building scheme count does not match its size", 24},
      {"x whose far edge overflows", 4, 0x7FFFFFFF, "building scheme rectangle outside the world", 60},
      {"x far before the world", 4, INT32_MIN, "building scheme rectangle outside the world", 60},
      {"x one before the world", 4, -HMAP_SIZE - 1, "building scheme rectangle outside the world", 60},
      {"x one past the world", 4, HMAP_SIZE - 1, "building scheme rectangle outside the world", 60},
      {"z one before the world", 8, -HMAP_SIZE - 1, "building scheme rectangle outside the world", 60},
      {"z one past the world", 8, HMAP_SIZE, "building scheme rectangle outside the world", 60},
      {"cut in a height", -1, 30, nullptr, -1},
      {"cut in a name", -1, 80, nullptr, -1},
      {"cut before the texture count", -1, 69, nullptr, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = TWO_CELL_FILE;
    if (c.at < 0)
      bytes.resize(size_t(c.value));
    else
      put_i32(bytes, c.at, c.value);
    BuildingScheme s;
    // Place, size and contents differ from the file's, so a load that fails after storing some of
    // its fields shows up in the comparison with the copy.
    s.reset(-7, 9, 1, 1);
    s.cells[0] = BuildingCell(0x8);
    BuildingScheme before(s);
    try {
      load_bytes(s, bytes);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const InputStream::Exception& e) {
      if (c.message) {
        EXPECT_STREQ(e.message, c.message) << c.what;
        EXPECT_EQ(e.position, c.position) << c.what;
      }
    }
    expect_same_scheme(s, before);
  }
}

class SchemeFiles : public PhysfsScratch {
 protected:
  std::vector<uint8_t> file(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(SchemeFiles, PathFormsReportTheirTexts) {
  set_building_tables({"wall"}, {"brick", "floor"});
  std::filesystem::create_directories(dir / "buildings");
  std::ofstream(dir / "buildings/hut.bld") << "old";  // saved over the file where it lies
  ASSERT_TRUE(two_cell_scheme().save("buildings/hut.bld"));
  EXPECT_EQ(file("buildings/hut.bld"), TWO_CELL_FILE);

  String error("stale");
  BuildingScheme s;
  EXPECT_TRUE(s.load("buildings/hut.bld", &error));
  EXPECT_STREQ(error.ptr(), "");
  expect_same_scheme(s, two_cell_scheme());

  EXPECT_FALSE(s.load("buildings/none.bld", &error));
  EXPECT_STREQ(error.ptr(), "Can't open file");

  set_building_tables({"flat"}, {"brick", "floor"});
  // Missing names are no failure in this form: it returns true and reports them in the text, where
  // the stream form returns false.
  EXPECT_TRUE(s.load("buildings/hut.bld", &error));
  EXPECT_STREQ(error.ptr(), "some tiles/textures are not available");

  std::ofstream(dir / "buildings/bad.bld", std::ios::binary) << "QQQQ";
  EXPECT_FALSE(s.load("buildings/bad.bld", nullptr));
  EXPECT_FALSE(s.load("buildings/bad.bld", &error));
  EXPECT_STREQ(error.ptr(), "Unknown/unsupported building scheme version");
}

TEST_F(SchemeFiles, AFailedSaveKeepsTheOldFile) {
  set_building_tables({"wall"}, {"brick", "floor"});
  std::filesystem::create_directories(dir / "buildings");
  std::ofstream(dir / "buildings/hut.bld") << "old";
  ASSERT_TRUE(two_cell_scheme().save("buildings/hut.bld"));
  // A name's length is stored in one byte, so 256 letters cannot be written and the save fails.
  // The earlier file must survive and no temporary file may stay behind.
  set_building_tables({std::string(256, 'x').c_str()}, {});
  EXPECT_FALSE(two_cell_scheme().save("buildings/hut.bld"));
  EXPECT_EQ(file("buildings/hut.bld"), TWO_CELL_FILE);
  EXPECT_FALSE(std::filesystem::exists(dir / "buildings/hut.bld.tmp"));
}

}  // namespace
