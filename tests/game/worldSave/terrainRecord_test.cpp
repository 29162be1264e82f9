// The terrain record's building indices: translated through the saved names
// into the running tables, only for cells with a tile, all or nothing.
#include "windowlessInput.h"
#include "worldSaveFixture.h"

namespace {

// A name's place in the list becomes its index in the running table. Cells count tiles from 1,
// with 0 for no tile, but textures from 0: with tiles {"arch", "wall"}, tile 2 is "wall", while
// texture 0 is the first texture.
void set_tables(std::initializer_list<const char*> tiles, std::initializer_list<const char*> textures) {
  HeightmapRenderer::building_tiles.clear();
  HeightmapRenderer::building_textures.clear();
  for (const char* t : tiles) HeightmapRenderer::building_tiles.push().name = t;
  for (const char* t : textures) HeightmapRenderer::building_textures.push().name = t;
}

// Builds the whole word a test expects, so that one comparison covers it. The fixed orientation
// shows that a remap leaves the other fields alone, and the marks go into the top byte: 0x04
// becomes 0x04000000.
uint32_t cell_word(uint32_t tile, uint32_t top, uint32_t side, uint32_t marks) {
  BuildingCell c;
  c.orientation = 5;
  c.tile = tile;
  c.topTexture = top;
  c.sideTexture = side;
  return c.raw | marks << 24;
}

class TerrainRecordTest : public WorldSaveTest {
 protected:
  // Held on the heap because the layers alone take 7 MiB. Tests that count on cells without a tile
  // clear it first, since they set only a few cells.
  std::unique_ptr<EarthseaData> block{new EarthseaData};

  // The block's record saved with the tables of that moment.
  Bytes record() {
    // The names written are those in the building tables at the time of the call, so set_tables
    // has to come before it. The plain memory stream keeps the four layers in the record.
    MemOutputStream out;
    serialize(*block, out);
    return bytes_of(out);
  }
};

TEST_F(TerrainRecordTest, CellsTakeTheRunningTablesIndices) {
  memset(static_cast<void*>(block.get()), 0, sizeof(EarthseaData));
  set_tables({"arch", "wall"}, {"brick", "moss", "stone"});
  block->surface[10].building = cell_word(2, 0, 2, 0x04);  // wall, brick, stone
  block->surface[11].building = cell_word(0, 1, 1, 0);     // no tile: textures stay
  block->hmap[3] = 4.5f;
  Bytes saved = record();
  // After the layers come the tile names and then the texture names, each list with a 4-byte count
  // and each name with one length byte: "arch" takes 5 bytes and "brick" 6, which makes 35 bytes
  // in total.
  EXPECT_EQ(saved.size(), 7340032u + 4 + 5 + 5 + 4 + 6 + 5 + 6);

  // The same names in another order, with one more tile. "wall" moves from tile 2 to tile 1,
  // "brick" from texture 0 to 1 and "stone" from 2 to 0, so a load that kept the saved numbers
  // would show.
  set_tables({"wall", "tower", "arch"}, {"stone", "brick", "moss"});
  std::unique_ptr<EarthseaData> back(new EarthseaData);
  MemInputStream in(saved.data(), int(saved.size()));
  deserialize(*back, in);
  EXPECT_EQ(back->surface[10].building, cell_word(1, 1, 0, 0x04));
  EXPECT_EQ(back->surface[11].building, cell_word(0, 1, 1, 0));
  EXPECT_EQ(back->hmap[3], 4.5f);
  EXPECT_EQ(in.bytesLeft(), 0);
}

// A tile anywhere in the layer is found: in each of the four cells that share
// 48 bytes and each of the eight that share 96, at the ends of the runs a load
// tests together, at the last cell; with and without AVX2 where it is there.
TEST_F(TerrainRecordTest, ATileAtAnyCellIsRemappedAndChecked) {
  // The switch is global to the program, so its value is kept here and put back at the end.
  // Forcing it on where it was off could run instructions the processor lacks.
  const bool processorHasAvx2 = terrain_tiles_use_avx2;
  for (bool useAvx2 : {false, true}) {
    if (useAvx2 && !processorHasAvx2) continue;
    SCOPED_TRACE(useAvx2 ? "AVX2" : "SSE2");
    terrain_tiles_use_avx2 = useAvx2;
    // A surface cell has 12 bytes, so its building word lies at a different offset in each of the
    // eight cells of a 96-byte group. Modulo 8, the first nine cells give 1, 2, 3, 4, 6, 5, 7, 0
    // and 1, which covers the eight places.
    for (int cell : {1, 2, 3, 4, 6, 13, 15, 16, 17, 16383, 16384, 16389, 131074, HMAP_CELLS - 1}) {
      SCOPED_TRACE(cell);
      memset(static_cast<void*>(block.get()), 0, sizeof(EarthseaData));
      set_tables({"arch", "wall"}, {"brick", "moss", "stone"});
      block->surface[cell].building = cell_word(2, 0, 2, 0x04);  // wall, brick, stone
      Bytes saved = record();
      over_both_streams(saved, [&](InputStream& in) {
        // Changed only after the record was made, so that saved and running numbers differ. The
        // function runs once for each stream and therefore sets the tables itself.
        set_tables({"wall", "tower", "arch"}, {"stone", "brick", "moss"});
        std::unique_ptr<EarthseaData> back(new EarthseaData);
        deserialize(*back, in);
        EXPECT_EQ(back->surface[cell].building, cell_word(1, 1, 0, 0x04));
      });
      over_both_streams(saved, [&](InputStream& in) {
        // Without "wall" the saved tile 2 has no running index. The load has to fail after reading
        // the layer but before rewriting the cell.
        set_tables({"arch"}, {"brick", "moss", "stone"});
        std::unique_ptr<EarthseaData> back(new EarthseaData);
        try {
          deserialize(*back, in);
          ADD_FAILURE() << "loaded";
        } catch (const InputStream::Exception& e) {
          EXPECT_EQ(std::string(e.message), "Missing building tile");
        }
        EXPECT_EQ(back->surface[cell].building, cell_word(2, 0, 2, 0x04));  // the layer as read
      });
    }
  }
  terrain_tiles_use_avx2 = processorHasAvx2;
}

// Every byte of the four layers comes back where it was, whatever the stream;
// a record cut inside a layer fails where the stream ends.
TEST_F(TerrainRecordTest, EveryLayerLoadsAsSavedOverAnyStream) {
  uint32_t x = 12345;
  // The sequence starts from a fixed number and wraps at 32 bits, so a failing run can be repeated
  // with the same layer contents.
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  for (int i = 0; i < HMAP_CELLS; i++) {
    // Dropping 8 bits leaves a 24-bit integer, which a float holds exactly, so neighbouring values
    // are not rounded together.
    block->hmap[i] = float(next() >> 8);
    block->targetHmap[i] = float(next() >> 8);
    uint32_t water = next();
    memcpy(static_cast<void*>(&block->water[i]), &water, 4);
    memcpy(reinterpret_cast<char*>(&block->water[i]) + 4, &x, 4);
    block->surface[i].color = next();
    block->surface[i].topColor = next();
    block->surface[i].building = next() & ~cell_word(0x7F, 0, 0, 0);  // no tile: textures are not judged
  }
  // A few cells do have a tile, so the remap has work to do. Saving and loading use the same
  // tables, so these words must come back unchanged and the surface can be compared as plain
  // bytes.
  for (int cell : {0, 16, 100001, HMAP_CELLS - 1}) block->surface[cell].building = cell_word(1, 1, 0, 0x80);
  set_tables({"arch"}, {"brick", "moss"});
  Bytes saved = record();
  over_both_streams(saved, [&](InputStream& in) {
    std::unique_ptr<EarthseaData> back(new EarthseaData);
    deserialize(*back, in);
    EXPECT_EQ(memcmp(back->hmap, block->hmap, sizeof(float) * HMAP_CELLS), 0);
    EXPECT_EQ(memcmp(back->targetHmap, block->targetHmap, sizeof(float) * HMAP_CELLS), 0);
    EXPECT_EQ(memcmp(static_cast<const void*>(back->water), static_cast<const void*>(block->water),
                     sizeof(HeightmapData::Water) * HMAP_CELLS),
              0);
    EXPECT_EQ(memcmp(static_cast<const void*>(back->surface), static_cast<const void*>(block->surface),
                     sizeof(HeightmapData::Surface) * HMAP_CELLS),
              0);
    EXPECT_EQ(in.bytesLeft(), 0);
  });
  // The cuts fall at 4 MiB, at 12 bytes (the size of one surface cell) before the end of the
  // layers, and at their last byte.
  for (int cut : {4 << 20, 7340032 - 12, 7340032 - 1}) {
    SCOPED_TRACE(cut);
    Bytes shorter(saved.begin(), saved.begin() + cut);
    over_both_streams(shorter, [&](InputStream& in) {
      std::unique_ptr<EarthseaData> back(new EarthseaData);
      try {
        deserialize(*back, in);
        ADD_FAILURE() << "loaded";
      } catch (const InputStream::Exception& e) {
        EXPECT_EQ(std::string(e.message), "error reading file");
        // Both streams must report the cut itself as the position, not the start of the layer or
        // of the block being read.
        EXPECT_EQ(e.position, cut);
      }
    });
  }
}

TEST_F(TerrainRecordTest, UnknownOrOutOfRangeNamesAreRefusedBeforeAnyCellChanges) {
  struct Case {
    const char* name;
    uint32_t word;
    std::initializer_list<const char*> tiles, textures;
    const char* message;
  };
  // The record is saved with two tiles and one texture, so tiles 1 and 2 and texture 0 are known
  // to it. Tile 3 and side texture 1 are thus invalid in the record itself, while the "lacks"
  // cases use saved names that the running tables do not have.
  const Case cases[] = {
      {"tile beyond the saved names", cell_word(3, 0, 0, 0), {"arch", "wall"}, {"brick"}, "Invalid building tile"},
      {"tile the running table lacks", cell_word(1, 0, 0, 0), {"wall"}, {"brick"}, "Missing building tile"},
      {"texture beyond the saved names", cell_word(1, 0, 1, 0), {"arch", "wall"}, {"brick"},
       "Invalid building texture"},
      {"texture the running table lacks", cell_word(1, 0, 0, 0), {"arch"}, {"moss"}, "Missing building texture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(static_cast<void*>(block.get()), 0, sizeof(EarthseaData));
    set_tables({"arch", "wall"}, {"brick"});
    block->surface[0].building = cell_word(1, 0, 0, 0);
    block->surface[7].building = c.word;
    Bytes saved = record();
    set_tables(c.tiles, c.textures);
    std::unique_ptr<EarthseaData> back(new EarthseaData);
    MemInputStream in(saved.data(), int(saved.size()));
    try {
      deserialize(*back, in);
      ADD_FAILURE() << "loaded";
    } catch (const InputStream::Exception& e) {
      EXPECT_EQ(std::string(e.message), c.message);
      // A fault in the building indices carries no stream position, unlike a read past the end,
      // which reports where the stream stopped.
      EXPECT_EQ(e.position, -1);
    }
    EXPECT_EQ(back->surface[0].building, cell_word(1, 0, 0, 0));  // not remapped
  }
}

// Cells far apart in the layer: the first failing cell in layer order names
// the fault, and textures of cells without a tile are never judged.
TEST_F(TerrainRecordTest, TheFirstFailingCellGivesTheMessage) {
  struct Case {
    const char* name;
    uint32_t early, late;  // cells 5 and 200000
    const char* message;   // null: the record loads
  };
  // With the running tables set below, tile 1 is "arch" and known, but texture 1 is "moss" and
  // missing; tile 2 is "wall" and missing. Each word therefore has exactly one fault, and swapping
  // the two cells must swap the message.
  const uint32_t missingTexture = cell_word(1, 1, 0, 0), missingTile = cell_word(2, 0, 0, 0);
  const Case cases[] = {
      {"texture first", missingTexture, missingTile, "Missing building texture"},
      {"tile first", missingTile, missingTexture, "Missing building tile"},
      {"only the late cell", cell_word(1, 0, 0, 0), missingTile, "Missing building tile"},
      {"unknown textures without a tile", cell_word(0, 1, 1, 0), cell_word(1, 0, 0, 0), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(static_cast<void*>(block.get()), 0, sizeof(EarthseaData));
    set_tables({"arch", "wall"}, {"brick", "moss"});
    block->surface[5].building = c.early;
    block->surface[200000].building = c.late;
    Bytes saved = record();
    set_tables({"arch"}, {"brick"});
    std::unique_ptr<EarthseaData> back(new EarthseaData);
    MemInputStream in(saved.data(), int(saved.size()));
    const char* message = nullptr;
    try {
      deserialize(*back, in);
    } catch (const InputStream::Exception& e) {
      EXPECT_EQ(e.position, -1);
      message = e.message;
      EXPECT_STREQ(message, c.message);
    }
    if (!c.message) {
      EXPECT_EQ(message, nullptr);
    }
    EXPECT_EQ(back->surface[200000].building, c.late);  // read, and with the same tables, unchanged
  }
}

TEST_F(TerrainRecordTest, NameCountsAreBounded) {
  memset(static_cast<void*>(block.get()), 0, sizeof(EarthseaData));
  // The fixture has cleared the building tables, so this record is the layers followed by two zero
  // counts.
  Bytes saved = record();
  struct Case {
    Bytes names;
    const char* message;
  };
  // Tiles take the numbers 1 to 127, as 0 means none, and textures 0 to 127, hence the limits 127
  // and 128. A count of 100 passes the limit but has no bytes behind it. The last case needs a
  // valid tile count of 0 to reach the texture count.
  const Case cases[] = {
      {ByteWriter().u32(128).b, "building tile count 128 above 127"},
      {ByteWriter().u32(100).b, "building tile count 100 exceeds the 0 bytes left"},
      {ByteWriter().u32(0).u32(129).b, "building texture count 129 above 128"},
  };
  for (const Case& c : cases) {
    // Keeps the layers and replaces what follows them, so the load reaches the name counts before
    // it can fail.
    Bytes b(saved.begin(), saved.begin() + 7340032);
    b.insert(b.end(), c.names.begin(), c.names.end());
    MemInputStream in(b.data(), int(b.size()));
    try {
      deserialize(*block, in);
      ADD_FAILURE() << c.message;
    } catch (const InputStream::Exception& e) {
      EXPECT_EQ(std::string(e.message), c.message);
    }
  }
}

}  // namespace
