// The world shot in the building editor, entered through the module's entry:
// a scheme of used and selected cells with raised corners, a mirror axis
// through it and the select tool, so that with the mouse over its middle the
// shot shows the scheme on the terrain with the selection outline, the hovered
// cell and the axis under the editor's top bar.
#include "appSettings.h"
#include "buildingEditorMode.h"
#include "buildingTables.h"
#include "d3d_device.h"
#include "gen/gameobjFuncTable.h"
#include "input.h"
#include "misc/qy_fatal.h"
#include "stepDriver.h"
#include "window.h"

// The mouse moved into the window as the window delivers it (worldShotInput.cpp,
// which keeps SDL's full header).
void point_mouse_at(SDL_Window* window, int x, int y);

namespace {
constexpr int SCHEME_W = 6, SCHEME_H = 4;

uint32_t tile_word(int tile, int top, int side) {
  return uint32_t(tile + 1) << 3 | uint32_t(top) << 10 | uint32_t(side) << 17;
}
}  // namespace

// With the developer keys on, as the editor needs the tools' ImGui frame.
void enter_building_editor() {
  if (!gameobj_func_table.set_building_editor_mode) fatal("world shot: the module has no building editor entry");
  use_dev_tools = true;
  gameobj_func_table.set_building_editor_mode();
}

namespace {

bool laid = false;
int steps_since_laid = 0;  // steps seen between presented frames: fewer when several ran between two
float clock_seen = 0;

void lay_building_scheme() {
  using namespace HeightmapRenderer;
  auto* editor = static_cast<BuildingEditorMode*>(building_editor_mode);
  int tiles = building_tiles.size(), textures = building_textures.size();
  if (tiles < 1 || textures < 1) fatal("world shot: no building tiles");
  BuildingScheme& s = *editor->scheme;
  for (int z = 0; z < SCHEME_H; z++)
    for (int x = 0; x < SCHEME_W; x++) {
      uint32_t word = tile_word((x + z) % tiles, x % textures, z % textures);
      if (x >= 2 && x < 4 && z >= 1 && z < 3) word |= BUILDING_SELECTED;
      s.setCell(x, z, BuildingCell(word));
    }
  for (int x = 1; x < SCHEME_W; x++) s.setHeight(x, 2, 0.5f);
  editor->tool = Select;
  editor->mirrorX = true;
  editor->mirrorAxisX = SCHEME_W;  // half cells: grid line 3, the scheme's middle
  editor->rebuildWorld = true;
  editor->fitCamera();
  debug("world shot: building scheme laid");
}

}  // namespace

// The steps do the work: the first after the laying rebuilds the terrain after
// its ImGui frame has picked on the old one, the second picks on the new.
bool building_scheme_hovered() {
  if (!laid) {
    lay_building_scheme();
    laid = true;
    clock_seen = game_clock;
  }
  point_mouse_at(app_hwnd, d3d_wd / 2 + d3d_wd / 16, d3d_ht / 2);  // over the scheme's middle
  mouse_captured = true;  // SDL's offscreen mouse never enters the window: held as by a capture
  if (game_clock != clock_seen) steps_since_laid++, clock_seen = game_clock;
  return steps_since_laid >= 2 && static_cast<BuildingEditorMode*>(building_editor_mode)->hoverValid;
}
