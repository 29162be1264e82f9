// World-space debug drawing: lines, thick camera-facing lines, triangles,
// boxes, spheres, crosses and axes streamed straight into the common writer
// as 16-byte position-and-colour vertices under one shader. The writer runs
// line lists or triangle lists and is restarted whenever the kind changes,
// so callers group their lines and their triangles. Every drawing call
// belongs between start_draw_debug_vis and end_draw_debug_vis; the depth and
// blend states and the shader constants are those of the surrounding pass.
// Main thread only. Points are four-float vectors whose w is ignored.
#pragma once

#include "d3d9.h"
#include "misc/qy_color.h"
#include "misc/qy_matrix.h"

struct Shader;

struct DebugVisVertex {
  float x, y, z;
  D3dColor color;
};
static_assert(sizeof(DebugVisVertex) == 16);

extern Shader* debug_vis_shader;
extern IDirect3DVertexDeclaration9* debug_vis_vdecl;
extern int debug_vis_prim_type;  // D3DPT_TRIANGLELIST (4) or D3DPT_LINELIST (2)

void init_debug_vis();
void close_debug_vis();
void start_draw_debug_vis();
void end_draw_debug_vis();
// Between the two: drawing is allowed.
bool debug_vis_pass_open();

void draw_debug_vis_line(__m128 a, __m128 b, D3dColor ca, D3dColor cb);
void draw_debug_vis_tri(__m128 a, __m128 b, __m128 c, D3dColor ca, D3dColor cb, D3dColor cc);
void draw_debug_vis_tri(__m128 a, __m128 b, __m128 c, D3dColor color);
// A band 2 x width wide facing the camera of cur_view_itm, pointed at both ends.
void draw_debug_vis_thick_line(__m128 a, __m128 b, float width, D3dColor ca, D3dColor cb);
void draw_debug_vis_cross_point(__m128 p, float size, D3dColor color);
void draw_debug_vis_solid_box(__m128 a, __m128 b, D3dColor color, float grow);
void draw_debug_vis_cube(__m128 c, float size, D3dColor color);
void draw_debug_vis_wire_box(__m128 a, __m128 b, D3dColor color);
// 4n(n - 1) + 2n lines with n = max(segments, 2).
void draw_debug_vis_sphere(__m128 c, float radius, D3dColor color, int segments);
// Centre (x, y, z) through m; radius r times the length of m's row 0.
void draw_debug_vis_sphere(const Matrix44& m, __m128 xyzr, D3dColor color, int segments);
// other raises the two other channels of each axis colour (paler axes).
void draw_debug_vis_transform_axes(const Matrix44& m, float length, unsigned char other);
