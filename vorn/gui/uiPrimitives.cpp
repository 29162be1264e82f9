/*
 * Builds the vertices of the 2D shapes and queues them in a render batch under a state that holds
 * their shader and vertex layout. The init functions fill in what those states use, so they have
 * to run before the matching shapes are drawn. Boxes and lines share one path: both fill a
 * BoxShape and go through add_rounded_quad, a line being a turned quad laid inside a larger box.
 * Crescents and images write their six vertices themselves.
 */
#include "uiPrimitives.h"

#include <cmath>

#include "d3d_shaders.h"
#include "d3d_tables.h"

StdRenderBatchState rounded_box_state(nullptr, nullptr, int(sizeof(RoundedBoxVertex)), nullptr);
StdRenderBatchState crescent_state(nullptr, nullptr, int(sizeof(CrescentVertex)), nullptr);

namespace {

// Engine declaration types: 2 FLOAT2, 4 FLOAT4, 5 D3DCOLOR, 1 FLOAT1; usages 0 position, 2 colour, 3 texcoord.
const VDeclElem rounded_box_elems[] = {{0, 0, 2, 0, 0},  {8, 0, 4, 3, 0},  {24, 0, 5, 3, 1}, {28, 0, 5, 2, 0},
                                       {32, 0, 5, 2, 1}, {36, 0, 5, 3, 2}, {40, 0, 1, 3, 3}, {0, 255, 0, 0, 0}};
// Entries run offset, stream, type, usage, usage index; stream 255 ends the list. The offsets
// mirror CrescentVertex, so a field moved there has to move here too.
const VDeclElem crescent_elems[] = {{0, 0, 2, 0, 0}, {8, 0, 4, 3, 0}, {24, 0, 5, 2, 0}, {0, 255, 0, 0, 0}};
const VDeclElem ui_image_elems[] = {{0, 0, 2, 0, 0}, {8, 0, 5, 2, 0}, {12, 0, 2, 3, 0}, {0, 255, 0, 0, 0}};

Shader* ui_image_shader;
IDirect3DVertexDeclaration9* ui_image_vdecl;

struct Corners {
  float x[6], y[6];
};

// p00, p10, p11, p00, p11, p01 of an axis-aligned rect.
Corners quad_corners(__m128 r) {
  float x0 = getx(r), y0 = gety(r), x1 = getz(r), y1 = getw(r);
  return {{x0, x1, x1, x0, x1, x0}, {y0, y0, y1, y0, y1, y1}};
}

BatchRect batch_rect_of(__m128 r) { return {getx(r), gety(r), getz(r), getw(r)}; }

__m128 grow(__m128 r, float d) { return r + make_vec4(-d, -d, d, d); }

// The low lanes come from the minimum, the high ones from the maximum: (0, 0, 10, 10) and (5, -2,
// 12, 8) give (0, -2, 12, 10).
__m128 rect_union(__m128 a, __m128 b) {
  return _mm_shuffle_ps(_mm_min_ps(a, b), _mm_max_ps(a, b), _MM_SHUFFLE(3, 2, 1, 0));
}

struct BoxShape {
  float box[4];
  D3dColor radii, c1, c2, params;
  float t;
};

void add_rounded_quad(RenderBatch& batch, __m128 bounds, const Corners& q, const BoxShape& s) {
  auto* v = static_cast<RoundedBoxVertex*>(
      batch.add(&rounded_box_state, batch_rect_of(bounds), 6 * int(sizeof(RoundedBoxVertex)), 2));
  for (int i = 0; i < 6; i++)
    v[i] = {q.x[i], q.y[i], {s.box[0], s.box[1], s.box[2], s.box[3]}, s.radii, s.c1, s.c2, s.params, s.t};
}

}  // namespace

void init_rounded_box_render() {
  rounded_box_state.shader = create_shader("roundedBox.sh", nullptr);
  rounded_box_state.vdecl = get_vdecl(rounded_box_elems);
}

void init_crescent_render() {
  crescent_state.shader = create_shader("crescent.sh", nullptr);
  crescent_state.vdecl = get_vdecl(crescent_elems);
}

void init_ui_image_render() {
  ui_image_shader = create_shader("uiImage.sh", nullptr);
  ui_image_vdecl = get_vdecl(ui_image_elems);
}

// Copies the shared declaration and default shader as they are now: called before
// init_ui_image_render, it would leave nulls in the state.
void init_ui_image_state(StdRenderBatchState& state, Texture* texture, Shader* shader) {
  state.shader = shader ? shader : ui_image_shader;
  state.vdecl = ui_image_vdecl;
  state.stride = int(sizeof(UiImageVertex));
  state.texture = texture;
}

D3dColor pack_ui_colour(__m128 v) {
  // A NaN lane becomes 0, as _mm_max_ps then returns its second operand. Clamping first keeps a
  // lane from spilling into its neighbour's byte below.
  __m128 c = _mm_min_ps(_mm_max_ps(v, vzero()), _mm_set1_ps(255));
  alignas(16) int32_t b[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_cvtps_epi32(c));
  return D3dColor(uint32_t(b[3]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[2]));
}

void render_rounded_box(RenderBatch& batch, __m128 rect, __m128 radii, D3dColor c1, float e, float dx, float dy,
                        float s, D3dColor c2, float t) {
  e = e > 0.5f ? e : 0.5f;
  __m128 bounds = grow(rect, e);
  // The quad must hold the offset copy too. Rect (10, 10, 110, 60) with e 1, dy 4, s 2, t 6 gives
  // (9, 9, 111, 61) joined with (2, 6, 118, 72), so the latter.
  if (t >= 0) bounds = rect_union(bounds, grow(rect + make_vec4(dx, dy, dx, dy), s + t));
  float x0 = getx(rect), y0 = gety(rect), x1 = getz(rect), y1 = getw(rect);
  BoxShape shape = {{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, x1 - x0, y1 - y0},
                    pack_ui_colour(radii), c1, c2,
                    pack_ui_colour(make_vec4(dx + 127.5f, dy + 127.5f, s + 127.5f, e)), t};
  add_rounded_quad(batch, bounds, quad_corners(bounds), shape);
}

void render_ui_line(RenderBatch& batch, __m128 ends, float width, D3dColor colour) {
  float ax = getx(ends), ay = gety(ends), bx = getz(ends), by = getw(ends);
  float hx = (bx - ax) * 0.5f, hy = (by - ay) * 0.5f;
  float len = std::sqrt(hx * hx + hy * hy);
  if (!(len > 0)) return;  // equal ends: no direction to draw along
  // len is half the line's length, so n is the normal scaled to half the width. Ends (0, 0) and
  // (6, 8) at width 2: h (3, 4), len 5, k 0.2, n (-0.8, 0.6).
  float k = width * 0.5f / len, nx = -hy * k, ny = hx * k;
  float cx = (ax + bx) * 0.5f, cy = (ay + by) * 0.5f;
  float ex = std::fabs(hx) + std::fabs(nx), ey = std::fabs(hy) + std::fabs(ny);
  __m128 bounds = grow(make_vec4(cx - ex, cy - ey, cx + ex, cy + ey), 0.5f);
  Corners q = {{ax - nx, bx - nx, bx + nx, ax - nx, bx + nx, ax + nx},
               {ay - ny, by - ny, by + ny, ay - ny, by + ny, ay + ny}};
  // The box is 3 * ex wide where the quad spans 2 * ex, so the box's edges lie outside the quad
  // and the quad's own sides bound the line.
  BoxShape shape = {{cx, cy, 3 * ex, 3 * ey}, D3dColor(0), colour, D3dColor(0),
                    pack_ui_colour(make_vec4(127.5f, 127.5f, 127.5f, 0.5f)), 0};
  add_rounded_quad(batch, bounds, q, shape);
}

void render_crescent(RenderBatch& batch, __m128 rect, float a, float b, D3dColor colour) {
  // Half a pixel of margin for the quad only; the centre below is the same for both rects.
  __m128 quad = grow(rect, 0.5f);
  Corners q = quad_corners(quad);
  float cx = (getx(rect) + getz(rect)) * 0.5f, cy = (gety(rect) + getw(rect)) * 0.5f;
  auto* v = static_cast<CrescentVertex*>(
      batch.add(&crescent_state, batch_rect_of(quad), 6 * int(sizeof(CrescentVertex)), 2));
  for (int i = 0; i < 6; i++) v[i] = {q.x[i], q.y[i], {cx, cy, a, (a + 0.5f) * b * 2}, colour};
}

void render_ui_image(RenderBatch& batch, StdRenderBatchState& state, __m128 rect, D3dColor colour, __m128 uv) {
  Corners q = quad_corners(rect);
  // Same corner order as the positions, so each corner gets its own texture coordinate; swapping
  // the two u values mirrors the image.
  Corners t = quad_corners(uv);
  auto* v = static_cast<UiImageVertex*>(batch.add(&state, batch_rect_of(rect), 6 * int(sizeof(UiImageVertex)), 2));
  for (int i = 0; i < 6; i++) v[i] = {q.x[i], q.y[i], colour, t.x[i], t.y[i]};
}

const char* get_version_text() { return "Version 0.46.0 - BUILD 5e21b0d9a3f4"; }
