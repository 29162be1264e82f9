// The selection buttons, copy and "Start anew". The selected bit is bit 24 of
// a cell word; "Select similar" marks its growth with bit 25 first, so cells it
// selects in a pass do not count as selected until the pass is over.
#include "buildingEditor.h"

static bool has_tile(uint32_t w) { return (w & BUILDING_TILE_MASK) != 0; }
static bool is_selected(uint32_t w) { return (w & BUILDING_SELECTED) != 0; }

// The first pass selects each tile that is not selected yet. Only when it finds none does the
// second pass clear the bit, also from selected cells without a tile.
void BuildingEditor::selectAllNone() {
  recordEdit(ActionNoMerge, [&] {
    bool changed = false;
    for (BuildingCell& c : scheme->cells)
      if (has_tile(c.raw) && !is_selected(c.raw)) {
        c.raw |= BUILDING_SELECTED;
        changed = true;
      }
    if (changed) return;
    for (BuildingCell& c : scheme->cells) c.raw &= ~BUILDING_SELECTED;
  });
}

// Cells without a tile are skipped, so one that is selected stays selected.
void BuildingEditor::invertSelection() {
  recordEdit(ActionNoMerge, [&] {
    for (BuildingCell& c : scheme->cells)
      if (has_tile(c.raw)) c.raw ^= BUILDING_SELECTED;
  });
}

void BuildingEditor::selectSimilar() {
  recordEdit(ActionNoMerge, [&] { growSelectionToSimilar(); });
}

void BuildingEditor::growSelectionToSimilar() {
  // Bits 3 to 23. The orientation in bits 0 to 2 is left out, so the same tile turned another way
  // still counts as similar.
  constexpr uint32_t look = 0xFFFFF8;  // tile and both textures
  BuildingScheme& s = *scheme;
  auto grows_from = [&](uint32_t word, int x, int z) {
    uint32_t n = s.getCell(x, z).raw;
    return is_selected(n) && (n & look) == (word & look);
  };
  // Each call grows the selection by one cell in the four directions, not diagonally: in a row of
  // five alike with the first selected, only the second joins.
  for (int z = s.z; z < s.z + s.h; z++)
    for (int x = s.x; x < s.x + s.w; x++) {
      BuildingCell& c = s.cells[(z - s.z) * s.w + (x - s.x)];
      if (is_selected(c.raw)) continue;
      if (grows_from(c.raw, x, z - 1) || grows_from(c.raw, x - 1, z) || grows_from(c.raw, x + 1, z) ||
          grows_from(c.raw, x, z + 1))
        c.raw |= BUILDING_SIMILAR_MARK;
    }
  for (BuildingCell& c : s.cells)
    if (c.raw & BUILDING_SIMILAR_MARK) c.raw = (c.raw & ~BUILDING_SIMILAR_MARK) | BUILDING_SELECTED;
}

void BuildingEditor::copySelected() {
  if (countSelected() == 0) {
    setMessage("No selection to copy", 1.0f);
    return;
  }
  if (!copyBuffer) copyBuffer = new BuildingScheme();
  BuildingScheme& b = *copyBuffer;
  const BuildingScheme& s = *scheme;
  b.reset(0, 0, 0, 0);
  for (int z = s.z; z < s.z + s.h; z++)
    for (int x = s.x; x < s.x + s.w; x++)
      if (is_selected(s.getCell(x, z).raw)) b.setCell(x, z, s.getCell(x, z));
  for (int z = s.z; z <= s.z + s.h; z++)
    for (int x = s.x; x <= s.x + s.w; x++)
      if (is_selected(s.getCell(x, z).raw) || is_selected(s.getCell(x - 1, z).raw) ||
          is_selected(s.getCell(x - 1, z - 1).raw) || is_selected(s.getCell(x, z - 1).raw))
        b.setHeight(x, z, s.getHeight(x, z));
  // Trimmed first, so that the centre comes from the final size: a width of 5 gives x = -2, and
  // the cells run from -2 to 2 around the paste corner.
  b.trim();
  b.x = -(b.w / 2);
  b.z = -(b.h / 2);
  pasteOrient = 0;
  setMessage("Copied to buffer", 1.0f);
}

void BuildingEditor::startAnew() {
  recordEdit(ActionNoMerge, [&] { scheme->reset(0, 0, 0, 0); });
  rebuildWorld = true;
}
