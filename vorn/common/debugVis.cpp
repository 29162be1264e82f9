#include "debugVis.h"

#include <cmath>

#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dynVB.h"
#include "misc/qy_fatal.h"
#include "sceneView.h"

Shader* debug_vis_shader;
IDirect3DVertexDeclaration9* debug_vis_vdecl;
int debug_vis_prim_type = D3DPT_TRIANGLELIST;

namespace {

// Position float3 (engine type 3) at 0, colour D3DCOLOR (type 5) at 12.
const VDeclElem debug_vis_elems[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 0}, {0, 255, 0, 0, 0}};

// Set between start_draw_debug_vis and end_draw_debug_vis: outside a pass the
// writer is idle and a restart would write without the shader bound.
bool debug_vis_open;

void use_prim_type(int type) {
  ASSERT(debug_vis_open);
  if (debug_vis_prim_type == type) return;
  common_vb_writer.flush(true);
  debug_vis_prim_type = type;
  common_vb_writer.start(dyn_vb_draw_prim, type, 0, int(sizeof(DebugVisVertex)));
}

// The position's four lanes are stored whole and the colour then replaces w.
void put_vertex(DebugVisVertex* v, __m128 p, D3dColor c) {
  _mm_storeu_ps(&v->x, p);
  v->color = c;
}

// The eight corners of the box min(a, b) .. max(a, b), bit i of the index
// choosing the high side on axis i.
void box_corners(__m128 a, __m128 b, __m128 grow, __m128 out[8]) {
  __m128 lo = vmin(a, b) - grow, hi = vmax(a, b) + grow;
  for (int i = 0; i < 8; i++)
    out[i] = make_vec4(i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2], 1);
}

// A point of the sphere at polar angle theta from +y and azimuth phi; the
// angles are formed in double precision, their sine and cosine taken in single.
__m128 sphere_point(__m128 c, float r, double theta, double phi) {
  float st = sinf(float(theta)), ct = cosf(float(theta)), sp = sinf(float(phi)), cp = cosf(float(phi));
  return c + make_vec4(r * st * cp, r * ct, r * st * sp, 0);
}

}  // namespace

void init_debug_vis() {
  debug_vis_vdecl = get_vdecl(debug_vis_elems);
  debug_vis_shader = create_shader("debug_vis.sh", nullptr);
}

void close_debug_vis() {
  if (debug_vis_shader) destroy_shader(debug_vis_shader);
  debug_vis_shader = nullptr;
}

void start_draw_debug_vis() {
  set_vdecl(debug_vis_vdecl);
  set_shader(debug_vis_shader);
  set_cull_mode(0);
  debug_vis_prim_type = D3DPT_TRIANGLELIST;
  debug_vis_open = true;
  common_vb_writer.start(dyn_vb_draw_prim, D3DPT_TRIANGLELIST, 0, int(sizeof(DebugVisVertex)));
}

bool debug_vis_pass_open() { return debug_vis_open; }

void end_draw_debug_vis() {
  common_vb_writer.flush(true);
  debug_vis_open = false;
  set_cull_mode(1);
}

void draw_debug_vis_line(__m128 a, __m128 b, D3dColor ca, D3dColor cb) {
  use_prim_type(D3DPT_LINELIST);
  auto* v = reinterpret_cast<DebugVisVertex*>(common_vb_writer.reserve(2 * int(sizeof(DebugVisVertex))));
  put_vertex(v, a, ca);
  put_vertex(v + 1, b, cb);
  common_vb_writer.commit(2 * int(sizeof(DebugVisVertex)), 1);
}

void draw_debug_vis_tri(__m128 a, __m128 b, __m128 c, D3dColor ca, D3dColor cb, D3dColor cc) {
  use_prim_type(D3DPT_TRIANGLELIST);
  auto* v = reinterpret_cast<DebugVisVertex*>(common_vb_writer.reserve(3 * int(sizeof(DebugVisVertex))));
  put_vertex(v, a, ca);
  put_vertex(v + 1, b, cb);
  put_vertex(v + 2, c, cc);
  common_vb_writer.commit(3 * int(sizeof(DebugVisVertex)), 1);
}

void draw_debug_vis_tri(__m128 a, __m128 b, __m128 c, D3dColor color) { draw_debug_vis_tri(a, b, c, color, color, color); }

void draw_debug_vis_thick_line(__m128 a, __m128 b, float width, D3dColor ca, D3dColor cb) {
  __m128 v = a - cur_view_itm.r[3], d = b - a;
  __m128 s = normalize3(cross(d, v)) * width;
  __m128 t = normalize3(cross(v, s)) * width;
  draw_debug_vis_tri(a - t, a + s, a - s, ca, ca, ca);
  draw_debug_vis_tri(a - s, a + s, b - s, ca, ca, cb);
  draw_debug_vis_tri(b - s, a + s, b + s, cb, ca, cb);
  draw_debug_vis_tri(b - s, b + s, b + t, cb, cb, cb);
}

void draw_debug_vis_cross_point(__m128 p, float size, D3dColor color) {
  for (int axis = 0; axis < 3; axis++) {
    alignas(16) float o[4] = {0, 0, 0, 0};
    o[axis] = size;
    __m128 off = _mm_load_ps(o);
    draw_debug_vis_line(p - off, p + off, color, color);
  }
}

void draw_debug_vis_solid_box(__m128 a, __m128 b, D3dColor color, float grow) {
  __m128 c[8];
  box_corners(a, b, _mm_set1_ps(grow), c);
  // Per face its four corners in order around it.
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const int* f : faces) {
    draw_debug_vis_tri(c[f[0]], c[f[1]], c[f[2]], color);
    draw_debug_vis_tri(c[f[0]], c[f[2]], c[f[3]], color);
  }
}

void draw_debug_vis_cube(__m128 c, float size, D3dColor color) { draw_debug_vis_solid_box(c, c, color, size); }

void draw_debug_vis_wire_box(__m128 a, __m128 b, D3dColor color) {
  __m128 c[8];
  box_corners(a, b, vzero(), c);
  // Every pair of corners that differ in one bit: 4 edges along each axis.
  for (int i = 0; i < 8; i++)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit)) draw_debug_vis_line(c[i], c[i | bit], color, color);
}

void draw_debug_vis_sphere(__m128 c, float radius, D3dColor color, int segments) {
  int n = segments > 2 ? segments : 2;
  __m128 north = c + make_vec4(0, radius, 0, 0);
  for (int i = 1; i < n; i++) {
    double theta = i * M_PI / n, next = (i + 1) * M_PI / n;
    for (int j = 0; j < 2 * n; j++) {
      double phi = j * M_PI / n;
      __m128 p = sphere_point(c, radius, theta, phi);
      draw_debug_vis_line(p, sphere_point(c, radius, theta, (j + 1) * M_PI / n), color, color);
      draw_debug_vis_line(p, sphere_point(c, radius, next, phi), color, color);
      if (i == 1) draw_debug_vis_line(p, north, color, color);
    }
  }
}

void draw_debug_vis_sphere(const Matrix44& m, __m128 xyzr, D3dColor color, int segments) {
  __m128 centre = transform4(_mm_setr_ps(xyzr[0], xyzr[1], xyzr[2], 1), m);
  draw_debug_vis_sphere(centre, xyzr[3] * length3(m.r[0])[0], color, segments);
}

void draw_debug_vis_transform_axes(const Matrix44& m, float length, unsigned char other) {
  uint32_t o = other;
  const D3dColor colors[3] = {0xFFFF0000 | o << 8 | o, 0xFF00FF00 | o << 16 | o, 0xFF0000FF | o << 16 | o << 8};
  for (int i = 0; i < 3; i++) draw_debug_vis_line(m.r[3], m.r[3] + m.r[i] * length, colors[i], colors[i]);
}
