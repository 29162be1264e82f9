// The world map: the terrain renderer's picture of the whole world, every
// object's map icon and arrow on it, and the eye with its view direction.
#include <cmath>

#include "../standIn.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "distFont.h"
#include "imguiCoveringWindows.h"
#include "renderBatch.h"
#include "sceneView.h"
#include "uiPrimitives.h"
#include "worldDraw.h"
#include "worldMap.h"

namespace stand_in {

namespace {

// Both map screens come down to a square rectangle handed to draw_world_map, which refreshes the
// terrain picture and passes it to draw_map_picture. There the icons and arrows are first
// collected as plain pixel records from the two render states, then queued with the frame, the
// picture and the eye's line into one shared batch. The batch is rendered and emptied before the
// call returns, so the two screens can use it in turn.
constexpr float WORLD_SIZE = 512;
const D3dColor FRAME_COLOUR(0xC0000000);
const D3dColor EYE_COLOUR(0xFFFFFFFF);

RenderBatch map_batch;
StdRenderBatchState map_image_state(nullptr, nullptr, 0, nullptr);

// Floor rather than truncation brings negative coordinates into the map too: -10 becomes 502.
float wrapped(float v) { return v - WORLD_SIZE * std::floor(v / WORLD_SIZE); }

void draw_icon(const MapIconDraw& d) {
  float orgH = ui_icons.getOrgH(d.icon);
  // Skipping an icon without a height also protects the division below.
  if (orgH <= 0) return;
  // One factor scales both sides and keeps the icon's proportions: an original 32 by 48 drawn 24
  // high gets 0.5 and becomes 16 wide.
  float size = d.height / orgH;
  float w = ui_icons.getOrgW(d.icon) * size, h = d.height, c = d.dirCos, s = d.dirSin;
  // renderIcon turns about its top-left corner: move it so the middle lands on the point.
  const float pos[4] = {d.x - (c * w - s * h) / 2, d.y - (s * w + c * h) / 2, c, s};
  ui_icons.renderIcon(map_batch, pos, size, d.icon, 0, 1, 1, 2, d.colour, d.shadow, 0, 0, 0, nullptr);
}

// A shaft of a twentieth of the map's side with a two-stroke head.
void draw_arrow(const MapArrowDraw& a, float side) {
  float len = side / 20, head = len * 0.4f;
  __m128 from = make_vec4(a.x, a.y, 0, 0), dir = make_vec4(a.dirX, a.dirY, 0, 0);
  __m128 tip = from + dir * len;
  // A line takes both ends in one vector, the start in the low two lanes and the end in the high
  // two.
  render_ui_line(map_batch, _mm_movelh_ps(from, tip), 2, a.colour);
  // The head's strokes run back from the tip at 30 degrees either side of the shaft.
  const float c = 0.8660254f, s = 0.5f;
  for (float sign : {1.0f, -1.0f}) {
    // This is the reversed direction turned by 30 degrees one way or the other: for an arrow along
    // +x the strokes run to (-0.87, -0.5) and (-0.87, 0.5).
    __m128 back = make_vec4(-(a.dirX * c - sign * a.dirY * s), -(sign * a.dirX * s + a.dirY * c), 0, 0);
    render_ui_line(map_batch, _mm_movelh_ps(tip, tip + back * head), 2, a.colour);
  }
}

// Null for an object that the older state lacks, which makes interpolated_tm use the newer
// transform as it is.
const Transform* older_transform(GameObjWorldState* older, GameObjId id) {
  return older && older->hasEntity(id) ? older->getGameObj(id).getTransform() : nullptr;
}

}  // namespace

__m128 map_point(__m128 rect, __m128 world) {
  float x0 = getx(rect), y0 = gety(rect), side = getz(rect) - x0;
  // World z becomes screen y. The scale comes from the rectangle's width alone, so it must be
  // square: with a left edge of 100 and a side of 256, world x = -10 lands at 100 + 502 / 2 = 351.
  return make_vec4(x0 + wrapped(getx(world)) * side / WORLD_SIZE, y0 + wrapped(getz(world)) * side / WORLD_SIZE, 0, 0);
}

void collect_map_icons(GameObjWorldState* older, GameObjWorldState& newer, float k, __m128 rect,
                       DynArray<MapIconDraw>& out) {
  float side = getz(rect) - getx(rect);
  visit_rows<MapIcon>(newer, [&](uint32_t* row, int c, MapIcon& icon) {
    if (icon.iconId < 0) return;
    GameObjId id(row[0]);
    GameObj_Stored obj{row, &newer, c};
    const Transform* t = obj.getTransform();
    if (!t) return;
    // The origin serves as the eye, as the choice of world copy does not matter here: map_point
    // wraps the position again.
    __m128 p = map_point(rect, interpolated_tm(older_transform(older, id), *t, k, vzero()).r[3]);
    out.push(MapIconDraw{getx(p), gety(p), icon.dirCos, icon.dirSin, icon.size * side / 4, icon.iconId, icon.color,
                         icon.shadow});
  });
}

void collect_map_arrows(GameObjWorldState* older, GameObjWorldState& newer, float k, __m128 rect,
                        DynArray<MapArrowDraw>& out) {
  visit_rows<MapArrow>(newer, [&](uint32_t* row, int c, MapArrow& arrow) {
    GameObjId id(row[0]);
    GameObj_Stored obj{row, &newer, c};
    const Transform* t = obj.getTransform();
    if (!t || !newer.hasEntity(arrow.target)) return;
    const Transform* aim = newer.getGameObj(arrow.target).getTransform();
    if (!aim) return;
    __m128 from = interpolated_tm(older_transform(older, id), *t, k, vzero()).r[3];
    // Taking the start as the eye puts the target on its copy nearest the start. From x = 250 a
    // target at -250 is placed at 262, so the arrow points 12 units across the seam and not 500
    // back.
    __m128 to = interpolated_tm(older_transform(older, arrow.target), *aim, k, from).r[3];
    float dx = getx(to) - getx(from), dz = getz(to) - getz(from), len = std::sqrt(dx * dx + dz * dz);
    // Too short to give a direction, and dividing by it could fail.
    if (len < 1e-3f) return;
    dx /= len, dz /= len;
    // The offset is added in world units before mapping, so a start pushed over the world's edge
    // reappears on the opposite side of the map.
    __m128 p = map_point(rect, from + make_vec4(dx, 0, dz, 0) * arrow.offset);
    out.push(MapArrowDraw{getx(p), gety(p), dx, dz, arrow.color});
  });
}

void draw_map_picture(Texture* map, GameObjWorldState& newer, __m128 rect, float t) {
  float k = t / STEP_SECONDS;
  // Past a full step the objects stay at the newer state instead of running ahead of it.
  k = k < 0 ? 0 : k > 1 ? 1 : k;
  init_ui_image_state(map_image_state, map, nullptr);
  // Two pixels of frame on every side.
  __m128 framed = rect + make_vec4(-2, -2, 2, 2);
  render_rounded_box(map_batch, framed, vzero(), FRAME_COLOUR, 0.5f, 0, 0, 0, 0, -1);
  // The developer tools' windows over it are drawn opaque, as over another window.
  imgui_note_picture_under_windows(getx(framed), gety(framed), getz(framed), getw(framed));
  render_ui_image(map_batch, map_image_state, rect, 0xFFFFFFFF, make_vec4(0, 0, 1, 1));
  DynArray<MapIconDraw> icons;
  collect_map_icons(render_state_0, newer, k, rect, icons);
  for (const MapIconDraw& d : icons) draw_icon(d);
  DynArray<MapArrowDraw> arrows;
  collect_map_arrows(render_state_0, newer, k, rect, arrows);
  for (const MapArrowDraw& a : arrows) draw_arrow(a, getz(rect) - getx(rect));
  __m128 eye = map_point(rect, cur_view_itm.r[3]);
  // The view's z axis is flattened onto the map and normalised, so looking up or down does not
  // shorten the line.
  __m128 ahead = normalize3(make_vec4(getx(cur_view_itm.r[2]), getz(cur_view_itm.r[2]), 0, 0));
  float reach = (getz(rect) - getx(rect)) / 24;
  render_ui_line(map_batch, _mm_movelh_ps(eye, eye + ahead * reach), 2, EYE_COLOUR);
  start_dist_font_render();
  map_batch.render();
  // Without this the next map drawn would start with this one's shapes still queued.
  map_batch.clear();
  end_dist_font_render();
}

void draw_world_map(__m128 rect, float t) {
  Texture* map = HeightmapRenderer::mapTex;
  GameObjWorldState* newer = render_state_1;
  if (!map || !newer) return;
  // A refresh that reports true is followed by a return to the back buffer, which must happen
  // before the batch is rendered.
  if (HeightmapRenderer::refreshMapTex(newer->earthsea.data->surface)) set_back_buffer_target();
  draw_map_picture(map, *newer, rect, t);
}

__m128 dev_map_rect(float screenW, float screenH) {
  // Rounded down to whole pixels: at 1920 by 1080 the side is 324 and the margin 21, giving (1575,
  // 21, 1899, 345).
  float side = std::floor(screenH * 0.3f), margin = std::floor(screenH * 0.02f);
  return make_vec4(screenW - margin - side, margin, screenW - margin, margin + side);
}

void render_dev_world_map(float t) { draw_world_map(dev_map_rect(float(d3d_wd), float(d3d_ht)), t); }

__m128 play_map_rect(float screenW, float screenH) {
  // At 1920 by 1080 the side is 864 and the corner (528, 108).
  float side = std::floor(screenH * 0.8f), x0 = std::floor((screenW - side) / 2), y0 = std::floor((screenH - side) / 2);
  return make_vec4(x0, y0, x0 + side, y0 + side);
}

void render_world_map(float t) { draw_world_map(play_map_rect(float(d3d_wd), float(d3d_ht)), t); }

}  // namespace stand_in
