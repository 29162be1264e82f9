// The editor's marks over the world: the origin, the selection, the hovered
// corner or cell with its mirror images and the mirror axes, drawn without
// depth testing so that the building never hides them.
#include "buildingEditorMode.h"
#include "d3d_render.h"
#include "debugVis.h"
#include "gen/earthsea.h"
#include "sceneView.h"

namespace {

constexpr uint32_t ORIGIN_COLOR = 0xFF000000, SELECTION_COLOR = 0xFF11FF11, HOVER_COLOR = 0xFFFF00FF;
constexpr uint32_t AXIS_COLOR = 0xFFFFFFFF;
constexpr float LINE_WIDTH = 0.05f;

float land(int x, int z) { return shown_land()[hmap_index(x, z)]; }

// A point over the terrain at corner (x, z), displaced inside the cell.
__m128 on_land(int x, int z, float dx = 0.0f, float dz = 0.0f, float up = 0.0f) {
  return make_vec4(float(x) + dx, land(x, z) + up, float(z) + dz, 1.0f);
}

void thick_line(__m128 a, __m128 b, D3dColor color) { draw_debug_vis_thick_line(a, b, LINE_WIDTH, color, color); }

void flush_debug_vis() {
  end_draw_debug_vis();
  start_draw_debug_vis();
}

// Pulled 0.1 inside the cell, so neighbouring selected cells show apart.
void cell_outline(int x, int z, float inset, D3dColor color) {
  float a = inset, b = 1.0f - inset;
  __m128 p[4] = {on_land(x, z, a, a), on_land(x + 1, z, b - 1.0f, a), on_land(x + 1, z + 1, b - 1.0f, b - 1.0f),
                 on_land(x, z + 1, a, b - 1.0f)};
  for (int k = 0; k < 4; k++) thick_line(p[k], p[(k + 1) % 4], color);
}

void corner_marker(int x, int z) {
  __m128 c = on_land(x, z);
  __m128 half = _mm_set1_ps(0.1f);
  draw_debug_vis_wire_box(c - half, c + half, HOVER_COLOR);
  const int neighbours[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& n : neighbours)
    thick_line(on_land(x, z, 0, 0, 0.01f), on_land(x + n[0], z + n[1], 0, 0, 0.01f), HOVER_COLOR);
}

// Two segments meeting at the camera, so the line stays precise near it.
void axis_line(bool alongZ, float at, __m128 cam) {
  float c = alongZ ? getz(cam) : getx(cam);
  auto point = [&](float t) { return alongZ ? make_vec4(at, 0, t, 1) : make_vec4(t, 0, at, 1); };
  draw_debug_vis_line(point(c - 128.0f), point(c), AXIS_COLOR, AXIS_COLOR);
  draw_debug_vis_line(point(c), point(c + 128.0f), AXIS_COLOR, AXIS_COLOR);
}

}  // namespace

void BuildingEditorMode::renderDebug() {
  draw_debug_vis_line(make_vec4(0, -100, 0, 1), make_vec4(0, 100, 0, 1), ORIGIN_COLOR, ORIGIN_COLOR);
  flush_debug_vis();
  set_zenable(false);
  const BuildingScheme& s = *scheme;
  for (int z = s.z; z < s.z + s.h; z++)
    for (int x = s.x; x < s.x + s.w; x++)
      if (s.getCell(x, z).raw & BUILDING_SELECTED) cell_outline(x, z, 0.1f, SELECTION_COLOR);
  if (hoverValid) {
    if (tool == EditHeight || tool == Paste)
      applyAtCorner(hoverX, hoverZ, [](int x, int z, int) { corner_marker(x, z); });
    else
      applyAtCell(hoverX, hoverZ, [](int x, int z, int) { cell_outline(x, z, 0.0f, HOVER_COLOR); });
  }
  __m128 cam = cur_view_itm.r[3];
  if (mirrorX) axis_line(true, float(mirrorAxisX) * 0.5f, cam);
  if (mirrorZ) axis_line(false, float(mirrorAxisZ) * 0.5f, cam);
  flush_debug_vis();
  set_blend_none();
  set_zenable(true);
}
