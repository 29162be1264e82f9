// The world shot in the building editor, entered through the module's entry:
// a scheme of used and selected cells with raised corners, a mirror axis
// through it and the select tool, so that with the mouse over its middle the
// shot shows the scheme on the terrain with the selection outline, the hovered
// cell and the axis under the editor's top bar. With QY_WORLD_SHOT_BUILDING_RELOAD
// set, the world script is saved once the scheme is hovered, as a modder's
// save does; the world that reload makes is shot, then a tile is placed beside
// the scheme and the editor shot again. Before each shot the log tells how far
// the camera stands over the land and the water under it and how many of the
// scheme's tiles the terrain shows.
#include <physfs.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "appSettings.h"
#include "buildingEditorMode.h"
#include "buildingTables.h"
#include "d3d_device.h"
#include "freeCamera.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldSerial.h"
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

BuildingEditorMode& editor() { return *static_cast<BuildingEditorMode*>(building_editor_mode); }

bool laid = false;
int steps_since_laid = 0;  // steps seen between presented frames: fewer when several ran between two
float clock_seen = 0;

const bool reload_under_editor = getenv("QY_WORLD_SHOT_BUILDING_RELOAD") != nullptr;
enum class Stage { FirstWorld, Reloading, NewWorld, TilePlaced };
Stage stage = Stage::FirstWorld;
uint32_t world_saved_on = 0;  // world_serial when the script was saved

void save_world_script() {
  world_saved_on = world_serial;
  std::ofstream(std::string(PHYSFS_getBaseDir()) + "gen/recipes.nut", std::ios::app) << "// saved again\n";
  debug("world shot: world script saved");
}

// A tile painted one cell east of the scheme, as the tile tool's click does.
void place_tile() {
  BuildingEditorMode& e = editor();
  e.pushUndo(ActionTiles);
  e.scheme->setCell(SCHEME_W, 0, BuildingCell(tile_word(0, 0, 0)));
  e.rebuildWorld = true;
  steps_since_laid = 0;
  stage = Stage::TilePlaced;
  debug("world shot: tile placed");
}

// The reload's stages: the frames count only once the world it made is up
// (called only while the loading screen is down) and the scheme hovered on it.
bool reload_stage_ready(bool hovered) {
  switch (stage) {
    case Stage::FirstWorld:
      if (hovered) save_world_script(), stage = Stage::Reloading;
      return false;
    case Stage::Reloading:
      if (world_serial != world_saved_on) stage = Stage::NewWorld, steps_since_laid = 0;
      return false;
    default:
      return hovered;
  }
}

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
  bool hovered = steps_since_laid >= 2 && editor().hoverValid;
  return reload_under_editor ? reload_stage_ready(hovered) : hovered;
}

const char* building_shot_name() {
  return reload_under_editor && stage == Stage::NewWorld ? "world-shot-reloaded.png" : "world-shot.png";
}

void log_building_editor_view() {
  const EarthseaData* shown = render_state_1->earthsea.data;
  int at = hmap_index(int(std::lround(getx(freeCamPos))), int(std::lround(getz(freeCamPos))));
  float overLand = gety(freeCamPos) - shown->hmap[at];
  float overWater = overLand - std::max(0.0f, shown->water[at].depthf());
  const BuildingScheme& s = *editor().scheme;
  int tiles = 0, shownTiles = 0;
  for (int z = s.z; z < s.z + s.h; z++)
    for (int x = s.x; x < s.x + s.w; x++) {
      uint32_t tile = s.getCell(x, z).tile;
      if (!tile) continue;
      tiles++;
      shownTiles += BuildingCell(shown->surface[hmap_index(x, z)].building).tile == tile;
    }
  debug("world shot: editor view: camera %.2f over the land, %.2f over the water, %d of %d scheme tiles shown",
        double(overLand), double(overWater), shownTiles, tiles);
}

bool building_editor_goes_on() {
  if (!reload_under_editor || stage != Stage::NewWorld) return false;
  place_tile();
  return true;
}
