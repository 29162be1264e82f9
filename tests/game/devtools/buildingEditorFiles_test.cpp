// Scheme files written and read by the editor: names, messages, the bytes of a
// drawn scheme against the file format, and damaged or missing files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../buildings/schemeTables.h"
#include "buildingEditorFixture.h"
#include "freeCamera.h"
#include "misc/qy_paths.h"
#include "physfsScratch.h"
#include "schemeFileBytes.h"

namespace {

using Bytes = SchemeBytes;

// Points app_path at the scratch folder for the length of a test and sets up small tables, in
// which flat, wall and roof are tiles 0 to 2 and floor and brick textures 0 and 1.
class BuildingEditorFiles : public PhysfsScratch {
 protected:
  // Has to be at least as large as app_path, because SetUp copies sizeof app_path bytes into it.
  char savedAppPath[260];

  void SetUp() override {
    PhysfsScratch::SetUp();
    memcpy(savedAppPath, app_path, sizeof app_path);
    snprintf(app_path, sizeof app_path, "%s/", dir.c_str());
    set_building_tables({"flat", "wall", "roof"}, {"floor", "brick"});
  }
  void TearDown() override {
    memcpy(app_path, savedAppPath, sizeof app_path);
    PhysfsScratch::TearDown();
  }

  // A file that cannot be opened reads as no bytes, so a comparison fails with both contents shown
  // and nothing is thrown.
  Bytes read(const std::string& name) {
    std::ifstream f(dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // The name includes the buildings folder, which is created first because an ofstream does not
  // make folders. The temporary stream closes at the end of the statement, so the file is complete
  // on return.
  void write(const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir / "buildings");
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

// Cells (2, 3) wall with brick on top, (3, 3) roof turned "R1", the corner
// (3, 3) raised one step; as the file stores it.
Bytes drawn_scheme_file() {
  Bytes b;
  put32(b, 0x15072300);
  // Origin (2, 3), then 2 cells wide and 1 deep. Corners outnumber cells by one each way, so (2 +
  // 1) * (1 + 1) = 6 heights follow, row by row from z 3; the second of them is corner (3, 3).
  put32(b, 2), put32(b, 3), put32(b, 2), put32(b, 1);
  put32(b, 6);
  for (float h : {0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f}) put_float(b, h);
  put32(b, 2);
  // Tiles are stored as index + 1 from bit 3 and the top texture from bit 10: wall is 2 << 3 = 16
  // and brick 1 << 10 = 1024, together 1040. The roof below is 3 << 3 = 24 with orientation 5 in
  // the low bits, 29.
  put32(b, 2u << 3 | 1u << 10);
  put32(b, 3u << 3 | 5u);
  put_names(b, {"flat", "wall", "roof"});
  put_names(b, {"floor", "brick"});
  return b;
}

// The step in which the left button goes down: it counts as pressed and as held at once.
BuildingEditorButtons click() {
  BuildingEditorButtons b;
  b.lmbPressed = b.lmbHeld = true;
  return b;
}

TEST_F(BuildingEditorFiles, DrawnSchemeSavesAsTheFormatAndRoundTrips) {
  TestEditor e;
  e.curTile = 1, e.curTopTex = 1;
  e.hoverX = 2, e.hoverZ = 3, e.hoverValid = true;
  e.toolActions(click());
  e.curTile = 2, e.curTopTex = 0, e.curOrient = 5;
  // Only x changes; hoverZ is still 3 from the first click, so the roof goes beside the wall.
  e.hoverX = 3;
  e.toolActions(click());
  e.tool = EditHeight;
  e.hoverX = 3, e.hoverZ = 3;
  e.toolActions(click());
  e.tool = EditTiles;
  e.hoverX = 5, e.hoverZ = 6;  // an empty cell grows the scheme; saving trims it
  BuildingEditorButtons erase;
  erase.rmbHeld = erase.rmbPressed = true;
  e.toolActions(erase);

  e.saveScheme("drawn");
  EXPECT_STREQ(e.message.ptr(), "Saved to drawn.bld");
  EXPECT_STREQ(e.fileName.ptr(), "drawn.bld");
  EXPECT_TRUE(e.closeFileList);
  EXPECT_EQ(read("buildings/drawn.bld"), drawn_scheme_file());

  TestEditor again;
  again.loadScheme("drawn.bld");
  EXPECT_STREQ(again.message.ptr(), "Loaded drawn.bld\n");
  // Saving what was loaded under another name has to give the same bytes, so nothing is lost or
  // reordered on the way in.
  again.saveScheme("again.bld");
  EXPECT_EQ(read("buildings/again.bld"), drawn_scheme_file());
}

// A scheme with nothing in it, however it came to be, saves as the new one:
// at (0, 0), 0 x 0, one corner, and the same bytes at every save. Unedited, it
// saved 169 bytes of a 2 x 2 rectangle at (-1, -1), then 121 of 0 x 0.
TEST_F(BuildingEditorFiles, ASchemeWithNothingInItSavesTheSameBytesEveryTime) {
  Bytes empty;
  put32(empty, 0x15072300);
  put32(empty, 0), put32(empty, 0), put32(empty, 0), put32(empty, 0);
  // Even 0 x 0 cells have (0 + 1) * (0 + 1) = 1 corner, so one height is stored, followed by a
  // cell count of zero.
  put32(empty, 1);
  put_float(empty, 0.0f);
  put32(empty, 0);
  put_names(empty, {"flat", "wall", "roof"});
  put_names(empty, {"floor", "brick"});
  const struct {
    const char* what;
    void (*make)(TestEditor&);
  } cases[] = {
      {"unedited", [](TestEditor&) {}},
      {"a tile painted and erased",
       [](TestEditor& e) {
         e.hoverX = 5, e.hoverZ = 6, e.hoverValid = true;
         e.toolActions(click());
         TestEditor::advanceMs(1500);
         BuildingEditorButtons rmb;
         rmb.rmbPressed = rmb.rmbHeld = true;
         e.toolActions(rmb);
       }},
      {"started anew after drawing",
       [](TestEditor& e) {
         e.scheme->setCell(-3, 4, BuildingCell(tile_word(1)));
         e.startAnew();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestEditor e;
    c.make(e);
    // Saved repeatedly because a save trims the scheme: the first must not leave it in a state
    // that the next one writes differently.
    for (int save = 1; save <= 3; save++) {
      e.saveScheme("empty");
      EXPECT_EQ(read("buildings/empty.bld"), empty) << "save " << save;
    }
  }
}

TEST_F(BuildingEditorFiles, SaveNames) {
  struct Case {
    const char* name;
    const char* file;  // null: nothing may be written
    const char* message;
  };
  // The extension is added unless the name already ends in .bld in lower case. Backslashes, colons
  // and path parts that are exactly . or .. are refused, while names that merely begin with dots
  // are accepted.
  const Case cases[] = {
      {"house", "buildings/house.bld", "Saved to house.bld"},
      {"house.bld", "buildings/house.bld", "Saved to house.bld"},
      {"house.BLD", "buildings/house.BLD.bld", "Saved to house.BLD.bld"},
      {"bld", "buildings/bld.bld", "Saved to bld.bld"},
      {"../escape", nullptr, "Error saving building scheme file ../escape.bld"},
      {"a\\b", nullptr, "Error saving building scheme file a\\b.bld"},
      {"c:house", nullptr, "Error saving building scheme file c:house.bld"},
      {"sub/../escape", nullptr, "Error saving building scheme file sub/../escape.bld"},
      {"./house", nullptr, "Error saving building scheme file ./house.bld"},
      {"..house", "buildings/..house.bld", "Saved to ..house.bld"},
      {".house", "buildings/.house.bld", "Saved to .house.bld"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEditor e;
    e.scheme->setCell(1, 1, BuildingCell(tile_word(0)));
    e.saveScheme(c.name);
    EXPECT_STREQ(e.message.ptr(), c.message);
    // A success message is shown for 1 second, an error for 3.
    EXPECT_EQ(e.messageTime, c.file ? 1.0f : 3.0f);
    if (c.file) {
      EXPECT_TRUE(std::filesystem::exists(dir / c.file));
    }
  }
  // Where ../escape would end up if it were resolved from the buildings folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.bld"));
}

TEST_F(BuildingEditorFiles, MissingTileLoadsWithAWarningAndNoHistory) {
  Bytes file = drawn_scheme_file();
  write("buildings/old.bld", file);
  set_building_tables({"flat", "wall"}, {"floor", "brick"});  // "roof" is gone
  TestEditor e;
  // Gives the editor some history, so that the empty stack below shows that loading cleared it.
  e.pushUndo(ActionNoMerge);
  e.loadScheme("old.bld");
  EXPECT_STREQ(e.message.ptr(), "Loaded old.bld\nsome tiles/textures are not available");
  EXPECT_EQ(e.messageTime, 1.0f);
  EXPECT_TRUE(e.undoStack.empty());
  EXPECT_EQ(e.curUndo, 0);
  EXPECT_TRUE(e.rebuildWorld);
  // Tile numbers in a cell are one above the table index, so 1 is index 0.
  EXPECT_EQ(e.scheme->getCell(3, 3).tile, 1u) << "replaced by \"flat\"";
}

TEST_F(BuildingEditorFiles, DamagedOrMissingFilesKeepTheScheme) {
  Bytes truncated = drawn_scheme_file();
  // Five words and the corner count take 24 bytes, so 30 ends the file in the middle of the second
  // height.
  truncated.resize(30);
  Bytes huge = drawn_scheme_file();
  // Byte 20 follows the first five words. Lowest byte first, this makes the count 0x0FFFFFFF
  // instead of 6, far more corners than the file holds.
  huge[20] = 0xFF, huge[21] = 0xFF, huge[22] = 0xFF, huge[23] = 0x0F;  // corner count
  write("buildings/short.bld", truncated);
  write("buildings/huge.bld", huge);
  const char* names[] = {"short.bld", "huge.bld", "none.bld"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TestEditor e;
    e.scheme->setCell(9, 9, BuildingCell(tile_word(2)));
    e.pushUndo(ActionNoMerge);
    float camBefore = getx(freeCamPos);
    e.loadScheme(name);
    std::string message = e.message.ptr();
    // Finding the text at position 0 is a test for how the message begins; the reason after it is
    // left open.
    EXPECT_EQ(message.rfind(std::string("Error loading building scheme file ") + name + "\n", 0), 0u) << message;
    EXPECT_GT(message.size(), strlen("Error loading building scheme file \n") + strlen(name)) << "with a reason";
    EXPECT_EQ(e.messageTime, 3.0f);
    EXPECT_EQ(e.scheme->getCell(9, 9).raw, tile_word(2));
    // The scheme survives a failed load, but the undo history does not.
    EXPECT_TRUE(e.undoStack.empty());
    EXPECT_EQ(getx(freeCamPos), camBefore) << "the camera stays";
  }
}

TEST(BuildingEditorCamera, FitFramesTheSchemeFromAbove) {
  struct Case {
    int x, z, w, h;
    float top;
  };
  // The first scheme has its middle at (2, 1) and is viewed from 4 + 2 = 6 away at height 1.5. The
  // second has its middle at (-9.5, 8.5) and is viewed from 9 away at height 0, because its top
  // lies below zero.
  const Case cases[] = {{0, 0, 4, 2, 3.0f}, {-10, 5, 1, 7, -2.0f}};
  for (const Case& c : cases) {
    TestEditor e;
    e.scheme->reset(c.x, c.z, c.w, c.h);
    for (float& h : e.scheme->heights) h = c.top;
    freeCamHA = 0.7f;
    e.fitCamera();
    // Looks down at 60 degrees, while the heading stays as the user had it.
    EXPECT_FLOAT_EQ(freeCamVA, -3.14159265f / 3);
    EXPECT_FLOAT_EQ(freeCamHA, 0.7f);
    Matrix44 m;
    calc_free_cam_tm(&m, 0);
    // Stepping forward by max(w, h) + 2 reaches the middle, at half the top height (at least 0).
    __m128 reach = freeCamPos + m.r[2] * float(std::max(c.w, c.h) + 2);
    EXPECT_NEAR(getx(reach), c.x + c.w * 0.5f, 1e-4);
    EXPECT_NEAR(gety(reach), std::max(c.top, 0.0f) * 0.5f, 1e-4);
    EXPECT_NEAR(getz(reach), c.z + c.h * 0.5f, 1e-4);
    EXPECT_EQ(getw(freeCamPos), 1.0f);
    // The previous position is moved too, so that frames blending between the two do not sweep in
    // from the old place.
    EXPECT_EQ(getx(freeCamPosPrev), getx(freeCamPos));
  }
}

TEST(BuildingEditorMessage, FullForItsTimeThenFadesInHalfASecond) {
  struct Case {
    float time, alpha;
  };
  // Zero and above is fully opaque. Below zero the alpha is 1 + 2 * time, so -0.25 gives 0.5 and
  // -0.5 gives 0, and it stays at 0 however far the time runs on.
  const Case cases[] = {{1.0f, 1.0f}, {0.01f, 1.0f}, {0.0f, 1.0f}, {-0.25f, 0.5f}, {-0.5f, 0.0f}, {-99.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(building_editor_message_alpha(c.time), c.alpha) << c.time;
}

}  // namespace
