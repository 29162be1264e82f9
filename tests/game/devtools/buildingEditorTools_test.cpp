// The tools on a scheme: mirrored edits, height steps, painting, turning, the
// selection buttons, copy and paste.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "buildingEditorFixture.h"
#include "buildingEditorOrient.h"

namespace {

using Calls = std::vector<std::tuple<int, int, int>>;

// A press sets the held flag too, as in the first step of a real click. Paste is driven by
// released() instead, which sets no held flag.
BuildingEditorButtons lmb_pressed() {
  BuildingEditorButtons b;
  b.lmbPressed = b.lmbHeld = true;
  return b;
}
BuildingEditorButtons rmb_pressed() {
  BuildingEditorButtons b;
  b.rmbPressed = b.rmbHeld = true;
  return b;
}
BuildingEditorButtons released() {
  BuildingEditorButtons b;
  b.lmbReleased = true;
  return b;
}

// Sets the hover directly, so the tool tests depend on neither a ray nor a terrain.
void hover(TestEditor& e, int x, int z) {
  e.hoverX = x, e.hoverZ = z, e.hoverValid = true;
}

TEST(BuildingEditorOrient, TablesAreRowsOfTheFlipMatrix) {
  // Four turns lead back to the start, as in 0, 5, 6, 3, 0, and a flip adds 4 modulo 8.
  const int rotate[8] = {5, 4, 1, 0, 7, 6, 3, 2}, flip[8] = {4, 5, 6, 7, 0, 1, 2, 3};
  // Even codes keep the listed mirror values; odd ones compose after the code.
  const int mirror[4][4] = {{0, 2, 4, 6}, {4, 6, 0, 2}, {2, 0, 6, 4}, {6, 4, 2, 0}};
  for (int code = 0; code < 8; code++) {
    EXPECT_EQ(orient_rotate(code), rotate[code]);
    EXPECT_EQ(orient_flip(code), flip[code]);
    for (int kind = 0; kind < 4; kind++) {
      // Column code / 2 holds the even codes only: kind 1 and code 2 read mirror[1][1], which is
      // 6. The odd codes are covered by the undo check below and the single value after the loop.
      if (code % 2 == 0) {
        EXPECT_EQ(orient_mirror(kind, code), mirror[kind][code / 2]) << kind << " " << code;
      }
      int twice = orient_mirror(kind, orient_mirror(kind, code));
      EXPECT_EQ(twice, code) << "a mirror undoes itself";
    }
  }
  // Pins one odd code by value, since a mirror that left odd codes unchanged would also undo
  // itself.
  EXPECT_EQ(orient_mirror(1, 5), 7);
  EXPECT_STREQ(orient_names[5], "R1");
  EXPECT_STREQ(orient_names[7], "FA");
}

// The callback gets the image's place and its kind: 0 for the original, 1 mirrored in x, 2 in z
// and 3 in both. An image that falls on a place already visited is left out, so no edit is applied
// twice.
TEST(BuildingEditorTools, MirrorImagesOfCornersAndCells) {
  struct Case {
    const char* name;
    bool cell, mx, mz;
    int axisX, axisZ, x, z;
    Calls calls;
  };
  // Axes are stored doubled, so 6 is the corner line x 3 and 7 the centre of cell 3. A corner maps
  // to axis - x, as 6 - 1 = 5, and a cell to axis - x - 1, as 7 - 1 - 1 = 5, because a cell is
  // named by its lower corner.
  const Case cases[] = {
      {"no mirror", false, false, false, 0, 0, 4, 2, {{4, 2, 0}}},
      {"corner in x", false, true, false, 6, 0, 1, 2, {{1, 2, 0}, {5, 2, 1}}},
      {"corner on the x axis", false, true, false, 6, 0, 3, 2, {{3, 2, 0}}},
      {"corner in both", false, true, true, 6, 4, 1, 0, {{1, 0, 0}, {5, 0, 1}, {5, 4, 3}, {1, 4, 2}}},
      {"corner on the z axis", false, true, true, 6, 4, 1, 2, {{1, 2, 0}, {5, 2, 1}}},
      {"cell in x", true, true, false, 7, 0, 1, 0, {{1, 0, 0}, {5, 0, 1}}},
      {"cell on the centre line", true, true, false, 7, 0, 3, 0, {{3, 0, 0}}},
      {"cell on a corner line", true, true, false, 6, 0, 2, 0, {{2, 0, 0}, {3, 0, 1}}},
      {"cell in z", true, false, true, 0, 9, 0, 0, {{0, 0, 0}, {0, 8, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEditor e;
    e.mirrorX = c.mx, e.mirrorZ = c.mz, e.mirrorAxisX = c.axisX, e.mirrorAxisZ = c.axisZ;
    Calls calls;
    auto record = [&](int x, int z, int kind) { calls.push_back({x, z, kind}); };
    if (c.cell)
      e.applyAtCell(c.x, c.z, record);
    else
      e.applyAtCorner(c.x, c.z, record);
    // Comparing whole lists checks the order and the absence of repeats as well as the places:
    // with both mirrors the kinds come as 0, 1, 3, 2.
    EXPECT_EQ(calls, c.calls);
  }
}

TEST(BuildingEditorTools, HeightAxisAtACornerRaisesTheMirroredCorner) {
  TestEditor e;
  e.tool = EditHeight;
  hover(e, 3, 0);
  BuildingEditorButtons axis = lmb_pressed();
  // With the mirror key held, the click turns the mirror on and puts its axis through the hovered
  // corner, 2 * 3 = 6, instead of raising anything.
  axis.xMirrorHeld = true;
  e.toolActions(axis);
  EXPECT_TRUE(e.mirrorX);
  EXPECT_EQ(e.mirrorAxisX, 6);
  EXPECT_TRUE(e.undoStack.empty()) << "setting an axis is no edit";

  hover(e, 1, 0);
  e.toolActions(lmb_pressed());
  EXPECT_EQ(e.scheme->getHeight(1, 0), 0.25f);
  EXPECT_EQ(e.scheme->getHeight(5, 0), 0.25f);
  EXPECT_EQ(e.scheme->getHeight(3, 0), 0.0f);
  EXPECT_TRUE(e.rebuildWorld);
  hover(e, 3, 0);
  e.toolActions(lmb_pressed());
  // The image of corner 3 is 6 - 3 = 3, the same corner; stepping it for both would give 0.5.
  EXPECT_EQ(e.scheme->getHeight(3, 0), 0.25f) << "a corner on the axis is raised once";
}

TEST(BuildingEditorTools, HeightStepsSnapToTheGrid) {
  struct Case {
    float from;
    bool raise;
    float steps, to;
  };
  // The steps are per unit of height. The height goes to the nearest step first and then moves by
  // one: 0.3 * 4 = 1.2 counts as 1, so raising gives 2 / 4 = 0.5 and lowering 0 / 4 = 0. In the
  // same way -0.1 counts as 0 and is lowered to -0.25.
  const Case cases[] = {
      {0.3f, true, 4, 0.5f}, {0.3f, false, 4, 0.0f}, {0.0f, true, 4, 0.25f},
      {-0.1f, false, 4, -0.25f}, {1.0f, true, 2, 1.5f}, {0.7f, false, 10, 0.6f},
  };
  for (const Case& c : cases) {
    TestEditor e;
    e.tool = EditHeight;
    e.heightSteps = c.steps;
    e.scheme->setHeight(2, 2, c.from);
    hover(e, 2, 2);
    e.toolActions(c.raise ? lmb_pressed() : rmb_pressed());
    // Compared with a tolerance because values such as 0.6 have no exact float.
    EXPECT_FLOAT_EQ(e.scheme->getHeight(2, 2), c.to) << c.from << (c.raise ? " raised" : " lowered");
  }
}

TEST(BuildingEditorTools, HeightEditOnASelectionStepsEveryCornerOfIt) {
  TestEditor e;
  e.tool = EditHeight;
  e.scheme->setCell(0, 0, BuildingCell(BUILDING_SELECTED));
  e.scheme->setCell(1, 0, BuildingCell(tile_word(0)));
  // The hover is far from the selection on purpose: it has to be valid for the click to act, but
  // its own corner must stay at 0.
  hover(e, 9, 9);
  e.toolActions(lmb_pressed());
  // Corners 0 and 1 belong to the selected cell and rise, even where the unselected neighbour
  // shares them. Corner 2 belongs to the neighbour alone and stays.
  for (int x = 0; x <= 2; x++)
    for (int z = 0; z <= 1; z++) EXPECT_EQ(e.scheme->getHeight(x, z), x < 2 ? 0.25f : 0.0f) << x << "," << z;
  EXPECT_EQ(e.scheme->getHeight(9, 9), 0.0f);
}

TEST(BuildingEditorTools, RaisedCornerMovesTheCursorUnlessBehindTheCamera) {
  TestEditor e;
  e.tool = EditHeight;
  e.view.width = 200, e.view.height = 100;
  // This matrix scales x and y by 0.1 and keeps w at 1, so the expected pixels can be worked out
  // by hand.
  e.view.clipTm = Matrix44(make_vec4(0.1f, 0, 0, 0), make_vec4(0, 0.1f, 0, 0), make_vec4(0, 0, 0, 0),
                           make_vec4(0, 0, 0, 1));
  hover(e, 5, 0);
  e.toolActions(lmb_pressed());
  ASSERT_TRUE(e.moveCursor);
  // The cursor follows the corner at its new height: (0.5 + 1) / 2 * 200 = 150 across, and (1 -
  // 0.025) / 2 * 100 = 48.75 down, cut to 48. The old height 0 would give 50.
  EXPECT_EQ(e.cursorX, 150);  // x 0.5 in clip space
  EXPECT_EQ(e.cursorY, 48);  // y 0.025 up from the middle

  TestEditor behind;
  behind.tool = EditHeight;
  behind.view = e.view;
  // A negative w puts the corner behind the camera, where the division by w would give a
  // meaningless pixel. The cursor stays put, but the height edit still counts.
  behind.view.clipTm.r[3] = make_vec4(0, 0, 0, -1);
  hover(behind, 5, 0);
  behind.toolActions(lmb_pressed());
  EXPECT_FALSE(behind.moveCursor);
  EXPECT_EQ(behind.scheme->getHeight(5, 0), 0.25f);

  TestEditor flying;
  flying.tool = EditHeight;
  flying.view = e.view;
  // The view is the one that moved the cursor above, so camera mode alone is what holds it still
  // here.
  flying.cameraMode = true;
  hover(flying, 5, 0);
  flying.toolActions(lmb_pressed());
  EXPECT_FALSE(flying.moveCursor);
}

TEST(BuildingEditorTools, TileAxisAtACellPaintsMirroredOrientations) {
  TestEditor e;
  e.tool = EditTiles;
  hover(e, 3, 0);
  BuildingEditorButtons axis = lmb_pressed();
  axis.xMirrorHeld = true;
  e.toolActions(axis);
  EXPECT_EQ(e.mirrorAxisX, 7);

  e.curTile = 4, e.curTopTex = 9, e.curSideTex = 100, e.curOrient = 5;
  hover(e, 1, 0);
  e.toolActions(lmb_pressed());
  EXPECT_EQ(e.scheme->getCell(1, 0).raw, tile_word(4, 9, 100, 5));
  // Cell 1 has its image at 7 - 1 - 1 = 5, and its orientation is mirrored along with its place:
  // code 5 becomes 7.
  EXPECT_EQ(e.scheme->getCell(5, 0).raw, tile_word(4, 9, 100, orient_mirror(1, 5)));
  EXPECT_EQ(e.scheme->getCell(3, 0).raw, 0u);
  EXPECT_EQ(e.scheme->getCell(2, 0).raw, 0u);

  // The right button clears the tile bits only.
  e.scheme->setCell(3, 0, BuildingCell(tile_word(2, 5, 6, 3) | 0x80000000u));
  hover(e, 3, 0);
  e.toolActions(rmb_pressed());
  // The tile field starts at bit 3 and holds the index plus one, so that 0 can mean no tile. Tile
  // 2 is therefore 3u << 3, and taking it away leaves the textures, the orientation and the top
  // bit.
  EXPECT_EQ(e.scheme->getCell(3, 0).raw, (tile_word(2, 5, 6, 3) - (3u << 3)) | 0x80000000u);
}

TEST(BuildingEditorTools, PaintingASelectedCellFillsTheSelection) {
  TestEditor e;
  // With this axis, cell 1 would have its image at 21 - 1 - 1 = 19, the cell checked at the end.
  e.mirrorX = true, e.mirrorAxisX = 21;
  for (int x = 0; x < 3; x++) e.scheme->setCell(x, 0, BuildingCell(BUILDING_SELECTED | 0x40000000u));
  e.curTile = 1;
  hover(e, 1, 0);
  e.toolActions(lmb_pressed());
  // The fill replaces the tile, texture and orientation bits and keeps the selection and the other
  // flag.
  for (int x = 0; x < 3; x++) EXPECT_EQ(e.scheme->getCell(x, 0).raw, BUILDING_SELECTED | 0x40000000u | tile_word(1));
  EXPECT_EQ(e.scheme->getCell(19, 0).raw, 0u) << "no mirroring while filling";
}

TEST(BuildingEditorTools, RotateAndFlipTurnTheHoveredCellAndItsImages) {
  TestEditor e;
  e.mirrorX = true, e.mirrorAxisX = 7;
  e.scheme->setCell(1, 0, BuildingCell(tile_word(3, 1, 2, 0)));
  hover(e, 1, 0);
  BuildingEditorButtons rotate;
  rotate.rotateReleased = true;
  e.toolActions(rotate);
  EXPECT_EQ(e.scheme->getCell(1, 0).raw, tile_word(3, 1, 2, 5));
  // The image takes the mirror of the hovered cell's new code, 7, and is not turned on its own,
  // which would have made 0 into 5. Its tile bits stay 0, so it still counts as empty.
  EXPECT_EQ(e.scheme->getCell(5, 0).raw, uint32_t(orient_mirror(1, 5))) << "an empty image gets the orientation";
  BuildingEditorButtons flip;
  flip.flipReleased = true;
  e.toolActions(flip);
  // The flip works on the code the rotation left: 5 becomes 1.
  EXPECT_EQ(e.scheme->getCell(1, 0).raw, tile_word(3, 1, 2, orient_flip(5)));
}

TEST(BuildingEditorTools, PickTileTakesTheHoveredCellsLook) {
  TestEditor e;
  e.scheme->setCell(2, 2, BuildingCell(tile_word(12, 34, 56, 3)));
  hover(e, 2, 2);
  e.pickTile();
  EXPECT_EQ(e.curTile, 12);
  EXPECT_EQ(e.curTopTex, 34);
  EXPECT_EQ(e.curSideTex, 56);
  EXPECT_EQ(e.curOrient, 3);
  hover(e, 3, 3);
  e.pickTile();
  // An empty cell's tile field is 0, which stands for no index, so the earlier choice has to
  // survive.
  EXPECT_EQ(e.curTile, 12) << "an empty cell picks nothing";
}

TEST(BuildingEditorTools, FlattenGivesTheSelectionTheHoveredHeight) {
  TestEditor e;
  e.tool = EditHeight;
  e.scheme->setCell(0, 0, BuildingCell(tile_word(0) | BUILDING_SELECTED));
  e.scheme->setHeight(0, 0, 2.0f);
  e.scheme->setHeight(5, 5, 1.25f);
  // The height comes from a corner outside the selection, so the four corners must change to 1.25
  // from 2 and 0 alike.
  hover(e, 5, 5);
  e.flatten();
  for (int x = 0; x <= 1; x++)
    for (int z = 0; z <= 1; z++) EXPECT_EQ(e.scheme->getHeight(x, z), 1.25f);
  // Four corners are written, but they form a single undo step.
  EXPECT_EQ(e.undoStack.size(), 1);
}

TEST(BuildingEditorTools, SelectionStrokesAndRectangles) {
  TestEditor e;
  e.tool = Select;
  hover(e, 2, 3);
  e.toolActions(lmb_pressed());
  // Selecting does not need a tile: the flag goes on an empty cell and nothing else is set.
  EXPECT_EQ(e.scheme->getCell(2, 3).raw, BUILDING_SELECTED);
  EXPECT_EQ(e.lastClickX, 2);
  EXPECT_EQ(e.lastClickZ, 3);
  BuildingEditorButtons shift = lmb_pressed();
  shift.turboHeld = true;
  hover(e, 0, 4);
  e.toolActions(shift);
  // With turboHeld the click selects the rectangle from the last click (2, 3) to the hover (0, 4),
  // both ends included: 3 by 2 cells.
  EXPECT_EQ(e.countSelected(), 6);
  hover(e, 1, 3);
  e.toolActions(rmb_pressed());
  EXPECT_EQ(e.countSelected(), 5);
  EXPECT_EQ(e.undoStack.size(), 1) << "selection edits merge";
}

TEST(BuildingEditorTools, SelectAllOrNone) {
  TestEditor e;
  e.selectAllNone();
  EXPECT_EQ(e.countSelected(), 0) << "an empty scheme changes nothing";
  for (int x = 0; x < 3; x++) e.scheme->setCell(x, 0, BuildingCell(tile_word(0)));
  e.scheme->setCell(4, 0, BuildingCell(0x80000000u));
  e.scheme->setCell(1, 0, BuildingCell(tile_word(0) | BUILDING_SELECTED));
  // One of three tiled cells is selected at this point. A partial selection is completed first,
  // and only the next call, finding all of them selected, clears it.
  e.selectAllNone();
  EXPECT_EQ(e.countSelected(), 3) << "cells without a tile stay unselected";
  e.selectAllNone();
  EXPECT_EQ(e.countSelected(), 0);
  EXPECT_EQ(e.scheme->getCell(4, 0).raw, 0x80000000u);
}

TEST(BuildingEditorTools, InvertSelectionTogglesTiledCellsOnly) {
  TestEditor e;
  e.scheme->setCell(0, 0, BuildingCell(tile_word(0) | BUILDING_SELECTED));
  e.scheme->setCell(1, 0, BuildingCell(tile_word(0)));
  e.scheme->setCell(2, 0, BuildingCell(BUILDING_SELECTED));
  e.invertSelection();
  EXPECT_EQ(e.scheme->getCell(0, 0).raw, tile_word(0));
  EXPECT_EQ(e.scheme->getCell(1, 0).raw, tile_word(0) | BUILDING_SELECTED);
  // A selected cell without a tile is passed over, so it keeps its flag instead of losing it.
  EXPECT_EQ(e.scheme->getCell(2, 0).raw, BUILDING_SELECTED);
}

TEST(BuildingEditorTools, SelectSimilarGrowsOneRing) {
  TestEditor e;
  // The cells differ in orientation only, which does not count as a difference here, whereas the
  // side texture of the cell at (2, 1) does.
  for (int x = 0; x < 5; x++) e.scheme->setCell(x, 0, BuildingCell(tile_word(2, 3, 4, x % 8)));
  e.scheme->setCell(2, 1, BuildingCell(tile_word(2, 3, 5)));  // another side texture
  e.scheme->setCell(2, 0, BuildingCell(e.scheme->getCell(2, 0).raw | BUILDING_SELECTED));
  e.selectSimilar();
  // One call reaches only the direct neighbours of what was selected at its start: from cell 2 to
  // cells 1 and 3.
  for (int x = 0; x < 5; x++)
    EXPECT_EQ((e.scheme->getCell(x, 0).raw & BUILDING_SELECTED) != 0, x >= 1 && x <= 3) << x;
  EXPECT_EQ(e.scheme->getCell(2, 1).raw & BUILDING_SELECTED, 0u);
  // The mark is used while the search runs and has to be gone afterwards, or it would stay in the
  // scheme's words.
  for (BuildingCell c : e.scheme->cells) EXPECT_EQ(c.raw & BUILDING_SIMILAR_MARK, 0u);
  e.selectSimilar();
  // The second ring adds cells 0 and 4. The cell at (2, 1) is still left out, or the count would
  // be 6.
  EXPECT_EQ(e.countSelected(), 5);
}

// Selects the 5 x 3 block of cells at (10..14, 20..22), each word naming its place.
void select_block(TestEditor& e) {
  for (int z = 20; z < 23; z++)
    for (int x = 10; x < 15; x++) {
      e.scheme->setCell(x, z, BuildingCell(tile_word(x, z) | BUILDING_SELECTED));
      // Heights name their place as well: corner (10, 20) holds 30, which the copy test looks for
      // again.
      e.scheme->setHeight(x, z, float(x + z));
    }
  // A tiled but unselected cell far away, so the copied size shows whether the selection or the
  // whole scheme was measured.
  e.scheme->setCell(30, 30, BuildingCell(tile_word(1)));
}

TEST(BuildingEditorTools, CopyCentresTheBufferAndPasteLandsAtTheCorner) {
  TestEditor e;
  select_block(e);
  // A leftover turn from an earlier paste; copying has to reset it to 0.
  e.pasteOrient = 3;
  e.copySelected();
  ASSERT_NE(e.copyBuffer, nullptr);
  EXPECT_STREQ(e.message.ptr(), "Copied to buffer");
  EXPECT_EQ(e.pasteOrient, 0);
  // The buffer starts at minus half its size, rounded toward zero: -(5 / 2) = -2 and -(3 / 2) =
  // -1. Its cell (0, 0) is then the middle of the block, (12, 21).
  EXPECT_EQ(e.copyBuffer->x, -2);
  EXPECT_EQ(e.copyBuffer->z, -1);
  EXPECT_EQ(e.copyBuffer->w, 5);
  EXPECT_EQ(e.copyBuffer->h, 3);
  EXPECT_EQ(e.copyBuffer->getCell(0, 0).raw, tile_word(12, 21) | BUILDING_SELECTED);
  EXPECT_EQ(e.copyBuffer->getHeight(-2, -1), 30.0f);

  e.tool = Paste;
  hover(e, 7, 7);
  // The paste happens on the release of the button. Buffer cell (-2, -1) lands at (7 - 2, 7 - 1) =
  // (5, 6), and the heights move by the same amount.
  e.toolActions(released());
  EXPECT_EQ(e.scheme->getCell(7, 7).raw, tile_word(12, 21)) << "the pasted word keeps the target's flag byte";
  EXPECT_EQ(e.scheme->getCell(5, 6).raw, tile_word(10, 20));
  EXPECT_EQ(e.scheme->getCell(9, 8).raw, tile_word(14, 22));
  EXPECT_EQ(e.scheme->getHeight(5, 6), 30.0f);
  EXPECT_EQ(e.undoStack.size(), 1);
}

TEST(BuildingEditorTools, CopyAndPasteWithoutDataSayWhy) {
  TestEditor e;
  e.copySelected();
  EXPECT_STREQ(e.message.ptr(), "No selection to copy");
  EXPECT_EQ(e.copyBuffer, nullptr);
  e.tool = Paste;
  hover(e, 0, 0);
  e.toolActions(released());
  EXPECT_STREQ(e.message.ptr(), "No data in the buffer");
  // A refused paste must not leave an undo step behind.
  EXPECT_TRUE(e.undoStack.empty());
}

TEST(BuildingEditorTools, MirroredOneCellPaste) {
  TestEditor e;
  e.scheme->setCell(0, 0, BuildingCell(tile_word(6) | BUILDING_SELECTED));
  e.copySelected();
  // Empties the scheme but not the copy buffer, so whatever is found afterwards came from the
  // paste.
  e.scheme->reset(0, 0, 0, 0);
  e.tool = Paste;
  e.mirrorX = true, e.mirrorAxisX = 10;
  hover(e, 2, 0);
  e.toolActions(released());
  EXPECT_EQ(e.scheme->getCell(2, 0).raw, tile_word(6));
  // The image lies at 10 - 2 - 1 = 7, and mirror kind 1 turns orientation 0 into 4.
  EXPECT_EQ(e.scheme->getCell(7, 0).raw, tile_word(6, 0, 0, 4));
  int used = 0;
  for (BuildingCell c : e.scheme->cells) used += BuildingScheme::isUsed(c);
  // Counts the whole scheme, so a cell pasted to a wrong place would show up too.
  EXPECT_EQ(used, 2);
}

TEST(BuildingEditorTools, MirroredPasteIsAReflectionForSwappingCodes) {
  TestEditor e;
  e.scheme->setCell(0, 0, BuildingCell(tile_word(1) | BUILDING_SELECTED));
  e.scheme->setCell(1, 0, BuildingCell(tile_word(2) | BUILDING_SELECTED));
  e.copySelected();  // cells at x -1 and 0
  e.scheme->reset(0, 0, 0, 0);
  e.tool = Paste;
  // An odd code swaps x and z, so the turned buffer no longer lies along the mirrored direction.
  // The image must be the reflection of the cells as they were laid, not of the buffer before the
  // turn.
  e.pasteOrient = 5;  // "R1"
  e.mirrorX = true, e.mirrorAxisX = 20;
  hover(e, 4, 4);
  e.toolActions(released());
  int placed = 0;
  // Walks the half left of the axis at x 10 and compares each tiled cell with the one at 20 - x -
  // 1, whichever way the turn laid the pair.
  for (int z = e.scheme->z; z < e.scheme->z + e.scheme->h; z++)
    for (int x = e.scheme->x; x < 10; x++) {
      BuildingCell c = e.scheme->getCell(x, z);
      if (!c.tile) continue;
      placed++;
      BuildingCell image = e.scheme->getCell(20 - x - 1, z);
      EXPECT_EQ(image.tile, c.tile) << x << "," << z;
      EXPECT_EQ(int(image.orientation), orient_mirror(1, c.orientation)) << x << "," << z;
    }
  // Without this count the loop would also pass if it met no tiles.
  EXPECT_EQ(placed, 2);
  // Cell 15 is the image of cell 4, as 20 - 4 - 1 = 15; the pasted code 5 mirrors to 7.
  EXPECT_EQ(e.scheme->getCell(15, 4).orientation, 7u);
}

// With the paste tool, rotate and flip turn the pending paste instead of the hovered cell: 0
// becomes 5 and then 1. They also ask for a rebuild, so the preview can show the new orientation.
TEST(BuildingEditorTools, PasteTurnsTheBufferWithRotateAndFlip) {
  TestEditor e;
  e.tool = Paste;
  hover(e, 0, 0);
  BuildingEditorButtons rotate;
  rotate.rotateReleased = true;
  e.toolActions(rotate);
  EXPECT_EQ(e.pasteOrient, 5);
  BuildingEditorButtons flip;
  flip.flipReleased = true;
  e.toolActions(flip);
  EXPECT_EQ(e.pasteOrient, orient_flip(5));
  EXPECT_TRUE(e.rebuildWorld);
}

// A wall painted at (2, 3) with edits that leave the building as it was
// before or after it: the first undo takes the wall away and the second finds
// nothing more. A click held over the wall into the next second recorded a
// second step, the same as the present, and the first undo seemed to do nothing.
TEST(BuildingEditorTools, EachUndoTakesBackOneEditThatChangedTheBuilding) {
  using Edits = void (*)(TestEditor&);
  const struct {
    const char* what;
    Edits before, after;
  } cases[] = {
      {"the click held into the next second", nullptr,
       [](TestEditor& e) {
         // The pause takes the repeated click out of the span in which edits merge into one step;
         // the click then paints the same tile over itself.
         e.advanceMs(1200);
         e.toolActions(lmb_pressed());
       }},
      {"\"Start anew\" on an empty scheme", [](TestEditor& e) { e.startAnew(); }, nullptr},
      {"the selection buttons with nothing to select",
       [](TestEditor& e) {
         e.selectAllNone();
         e.invertSelection();
         e.selectSimilar();
       },
       nullptr},
      {"an empty cell erased and turned", nullptr,
       [](TestEditor& e) {
         hover(e, 6, 6);
         e.toolActions(rmb_pressed());
         BuildingEditorButtons rotate;
         rotate.rotateReleased = true;
         e.toolActions(rotate);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestEditor e;
    e.curTile = 1;
    if (c.before) c.before(e);
    // Keeps the wall from merging with the edits before it, so that it has a step of its own.
    e.advanceMs(1200);
    hover(e, 2, 3);
    e.toolActions(lmb_pressed());
    if (c.after) c.after(e);
    e.undo();
    EXPECT_STREQ(e.message.ptr(), "Undo");
    EXPECT_EQ(e.scheme->getCell(2, 3).tile, 0u) << "the wall taken back";
    e.undo();
    EXPECT_STREQ(e.message.ptr(), "No more undo");
    // The undo that found nothing must leave the redo in place as well.
    e.redo();
    EXPECT_EQ(e.scheme->getCell(2, 3).raw, tile_word(1)) << "and brought back";
  }
}

// Undone, the wall can be brought back after an edit that changed nothing:
// that edit dropped the redo branch.
TEST(BuildingEditorTools, AnEditThatChangesNothingKeepsTheRedo) {
  TestEditor e;
  e.curTile = 1;
  hover(e, 2, 3);
  e.toolActions(lmb_pressed());
  e.undo();
  // The undo has left the scheme empty, so starting anew has nothing to remove and must record no
  // step.
  e.startAnew();
  e.redo();
  EXPECT_STREQ(e.message.ptr(), "Redo");
  EXPECT_EQ(e.scheme->getCell(2, 3).raw, tile_word(1));
}

TEST(BuildingEditorTools, NothingHappensWithoutAHover) {
  TestEditor e;
  e.hoverValid = false;
  e.toolActions(lmb_pressed());
  EXPECT_TRUE(e.undoStack.empty());
  // The scheme must not even grow: a width of 0 shows that no cell or corner was touched.
  EXPECT_EQ(e.scheme->w, 0);
}

}  // namespace
