// The four tools, the selection buttons and copy. Every edit that changes the
// building records an undo step, and every edit grows the scheme wherever it writes; reads outside see 0. The
// mirror images of an edit come from applyAtCorner and applyAtCell, so a tool
// only says what happens to one position and its mirror kind.
#include <cmath>

#include "buildingEditor.h"
#include "buildingEditorOrient.h"

static bool has_tile(BuildingCell c) { return (c.raw & BUILDING_TILE_MASK) != 0; }
static bool is_selected(BuildingCell c) { return (c.raw & BUILDING_SELECTED) != 0; }

// The same position is not edited twice when it lies on an axis.
static void apply_mirrored(int x, int z, int mx, int mz, const BuildingEditor::Edit& edit) {
  edit(x, z, 0);
  // Kinds match orient_mirror: 1 is mirrored in x, 2 in z, 3 in both. With both axes on and the
  // position on neither, the edit runs four times.
  if (mx != x) {
    edit(mx, z, 1);
    if (mz != z) edit(mx, mz, 3);
  }
  if (mz != z) edit(x, mz, 2);
}

// The axes are stored doubled, so one subtraction mirrors a corner: with the axis at x = 5 stored
// as 10, corner 3 goes to 7.
void BuildingEditor::applyAtCorner(int x, int z, const Edit& edit) const {
  apply_mirrored(x, z, mirrorX ? mirrorAxisX - x : x, mirrorZ ? mirrorAxisZ - z : z, edit);
}

// A cell is named by its lower corner, hence the further 1: with axis 10, cell 3 spans 3 to 4 and
// its image spans 6 to 7, which is cell 6. With axis 11, the centre of cell 5, cell 5 maps to
// itself.
void BuildingEditor::applyAtCell(int x, int z, const Edit& edit) const {
  apply_mirrored(x, z, mirrorX ? mirrorAxisX - x - 1 : x, mirrorZ ? mirrorAxisZ - z - 1 : z, edit);
}

bool BuildingEditor::forEachSelectionCorner(const Edit& edit) const {
  const BuildingScheme& s = *scheme;
  bool any = false;
  // Corners run one past the last cell, so both loops include the end. A corner shared by several
  // selected cells is passed on once, which matters to stepHeight, as it adds to the height it
  // finds. The kind is 0 throughout: the mirrors do not apply to a selection.
  for (int z = s.z; z <= s.z + s.h; z++)
    for (int x = s.x; x <= s.x + s.w; x++)
      if (is_selected(s.getCell(x, z)) || is_selected(s.getCell(x - 1, z)) || is_selected(s.getCell(x - 1, z - 1)) ||
          is_selected(s.getCell(x, z - 1))) {
        edit(x, z, 0);
        any = true;
      }
  return any;
}

int BuildingEditor::countSelected() const {
  int n = 0;
  for (BuildingCell c : scheme->cells) n += is_selected(c);
  return n;
}

bool project_to_screen(const BuildingEditorView& view, __m128 point, int& sx, int& sy) {
  __m128 p = transform4(point, view.clipTm);
  float w = getw(p);
  // A point behind the camera has no place on the screen; sx and sy keep their old values.
  if (w <= 0.0f) return false;
  float px = getx(p) / w, py = gety(p) / w;
  sx = int(px * float(view.width) * 0.5f + float(view.width) * 0.5f);
  // Screen y runs downwards, so the sign is turned: at height 720, py = 1 gives 0 and py = -1
  // gives 720.
  sy = int(float(view.height) * 0.5f - py * float(view.height) * 0.5f);
  return true;
}

void BuildingEditor::stepHeight(int x, int z, int kind, bool raise) {
  float old = scheme->getHeight(x, z);
  float step = raise ? 1.0f / heightSteps : -1.0f / heightSteps;
  // Rounding puts the height back on the grid of 1 / heightSteps. With heightSteps = 4, raising
  // 0.3 gives 0.55, or 2.2 steps, which becomes 2 steps and a height of 0.5.
  float h = std::nearbyint((old + step) * heightSteps) / heightSteps;
  scheme->setHeight(x, z, h);
  // Only the hovered corner itself takes the mouse cursor along, so the cursor stays on it as it
  // moves; mirror images and the other corners of a selection do not.
  if (kind != 0 || x != hoverX || z != hoverZ || cameraMode) return;
  moveCursor = project_to_screen(view, make_vec4(float(x), h, float(z), 1.0f), cursorX, cursorY);
}

// Holding a mirror button while clicking sets that axis instead of editing;
// offset 0 puts it on the hovered corner's line, 1 on the hovered cell's centre.
bool BuildingEditor::setAxis(const BuildingEditorButtons& b, int offset) {
  if (b.xMirrorHeld) {
    mirrorX = true;
    mirrorAxisX = 2 * hoverX + offset;
  } else if (b.zMirrorHeld) {
    mirrorZ = true;
    mirrorAxisZ = 2 * hoverZ + offset;
  } else {
    return false;
  }
  return true;
}

void BuildingEditor::editHeight(const BuildingEditorButtons& b) {
  // Pressed, not held: the edit is relative, and a held button would go on stepping the height.
  if (!(b.lmbPressed || b.rmbPressed) || setAxis(b, 0)) return;
  bool raise = b.lmbPressed;
  Edit step = [&](int x, int z, int kind) { stepHeight(x, z, kind, raise); };
  recordEdit(ActionHeights, [&] {
    // Any selection takes the edit over, wherever the hovered corner lies.
    if (countSelected() > 0)
      forEachSelectionCorner(step);
    else
      applyAtCorner(hoverX, hoverZ, step);
  });
  rebuildWorld = true;
}

// The left button writes the current tile, textures and orientation and keeps the top byte, where
// the selected bit is. The tile is stored plus one because 0 means no tile: curTile 2 becomes 3 <<
// 3 = 24. The right button clears the tile bits alone, so textures and orientation stay in the
// word.
void BuildingEditor::paintCell(int x, int z, int kind, bool lmb) {
  uint32_t word = scheme->getCell(x, z).raw;
  if (lmb)
    word = (word & 0xFF000000u) | (uint32_t(curTile + 1) << 3 & BUILDING_TILE_MASK) |
           (uint32_t(curTopTex) & 0x7F) << 10 | (uint32_t(curSideTex) & 0x7F) << 17 |
           uint32_t(orient_mirror(kind, curOrient));
  else
    word &= ~BUILDING_TILE_MASK;
  scheme->setCell(x, z, BuildingCell(word));
}

void BuildingEditor::turnHovered(int (*turn)(int)) {
  // Turned once from the hovered cell. The images get reflections of this result, not turns of
  // their own codes, so they match it even if they differed before.
  int o = turn(scheme->getCell(hoverX, hoverZ).raw & 7);
  recordEdit(ActionTiles, [&] {
    applyAtCell(hoverX, hoverZ, [&](int x, int z, int kind) {
      uint32_t word = scheme->getCell(x, z).raw;
      scheme->setCell(x, z, BuildingCell((word & ~7u) | uint32_t(orient_mirror(kind, o))));
    });
  });
  rebuildWorld = true;
}

void BuildingEditor::editTiles(const BuildingEditorButtons& b) {
  if (b.rotateReleased) turnHovered(orient_rotate);
  if (b.flipReleased) turnHovered(orient_flip);
  if (!(b.lmbHeld || b.rmbHeld) || setAxis(b, 1)) return;
  bool lmb = b.lmbHeld;
  recordEdit(ActionTiles, [&] {
    // Over a selected cell the whole selection is painted, with kind 0, so all its cells get
    // curOrient unmirrored. paintCell keeps the selected bit, so the test in the loop holds while
    // painting.
    if (is_selected(scheme->getCell(hoverX, hoverZ))) {
      const BuildingScheme& s = *scheme;
      for (int z = s.z; z < s.z + s.h; z++)
        for (int x = s.x; x < s.x + s.w; x++)
          if (is_selected(s.getCell(x, z))) paintCell(x, z, 0, lmb);
    } else {
      applyAtCell(hoverX, hoverZ, [&](int x, int z, int kind) { paintCell(x, z, kind, lmb); });
    }
  });
  rebuildWorld = true;
}

void BuildingEditor::setSelected(int x, int z, bool on) {
  uint32_t word = scheme->getCell(x, z).raw;
  scheme->setCell(x, z, BuildingCell(on ? word | BUILDING_SELECTED : word & ~BUILDING_SELECTED));
}

void BuildingEditor::editSelection(const BuildingEditorButtons& b) {
  if (!(b.lmbHeld || b.rmbHeld) || setAxis(b, 1)) return;
  bool on = b.lmbHeld;
  recordEdit(ActionSelection, [&] {
    // The rectangle includes both ends, in either order: from (2, 3) to (5, 1) it covers 4 x 3
    // cells. Mirrors are not applied to it.
    if (b.turboHeld) {
      for (int z = std::min(lastClickZ, hoverZ); z <= std::max(lastClickZ, hoverZ); z++)
        for (int x = std::min(lastClickX, hoverX); x <= std::max(lastClickX, hoverX); x++) setSelected(x, z, on);
    } else {
      applyAtCell(hoverX, hoverZ, [&](int x, int z, int) { setSelected(x, z, on); });
    }
  });
  // Moved on every call that edits, so while a button is held the next rectangle starts at the
  // cell of the previous call.
  lastClickX = hoverX;
  lastClickZ = hoverZ;
}

// Shared by editPaste and the preview in rebuildTerrain, so both place the copy alike. It reads
// copyBuffer and the hovered corner unchecked; the callers test them first.
void BuildingEditor::placePaste(const BuildingScheme::CellFn& cellFn, const BuildingScheme::HeightFn& heightFn) const {
  applyAtCorner(hoverX, hoverZ, [&](int x, int z, int kind) {
    copyBuffer->apply(x, z, orient_mirror(kind, pasteOrient), 0.0f, cellFn, heightFn);
  });
}

void BuildingEditor::editPaste(const BuildingEditorButtons& b) {
  if (b.rotateReleased) pasteOrient = orient_rotate(pasteOrient), rebuildWorld = true;
  if (b.flipReleased) pasteOrient = orient_flip(pasteOrient), rebuildWorld = true;
  if (!(b.lmbReleased || b.rmbReleased)) return;
  if (!copyBuffer) {
    setMessage("No data in the buffer", 1.0f);
    return;
  }
  BuildingScheme& s = *scheme;
  recordEdit(ActionNoMerge, [&] {
    placePaste(
        [&](int x, int z, BuildingCell c) {
          // Copied cells still carry their selected bit. Taking only the low 24 bits from the
          // buffer keeps the selection of the target as it was.
          s.setCell(x, z, BuildingCell((s.getCell(x, z).raw & 0xFF000000u) | (c.raw & 0xFFFFFFu)));
        },
        [&](int x, int z, float h) { s.setHeight(x, z, h); });
  });
  rebuildWorld = true;
}

void BuildingEditor::toolActions(const BuildingEditorButtons& b) {
  // The tools use hoverX and hoverZ without a check of their own.
  if (!hoverValid) return;
  switch (tool) {
    case EditHeight: editHeight(b); break;
    case EditTiles: editTiles(b); break;
    case Select: editSelection(b); break;
    case Paste: editPaste(b); break;
  }
}

void BuildingEditor::pickTile() {
  // With the other two tools the hover names a corner, not a cell.
  if (!hoverValid || (tool != EditTiles && tool != Select)) return;
  BuildingCell c = scheme->getCell(hoverX, hoverZ);
  if (!has_tile(c)) return;
  // Undoes the plus one of paintCell; the has_tile test above keeps this from going below 0.
  curTile = int(c.tile) - 1;
  curTopTex = int(c.topTexture);
  curSideTex = int(c.sideTexture);
  curOrient = int(c.orientation);
}

void BuildingEditor::flatten() {
  if (!hoverValid || tool != EditHeight || countSelected() == 0) return;
  // The hovered corner gives the height and need not belong to the selection.
  float h = scheme->getHeight(hoverX, hoverZ);
  recordEdit(ActionNoMerge, [&] { forEachSelectionCorner([&](int x, int z, int) { scheme->setHeight(x, z, h); }); });
  rebuildWorld = true;
}
