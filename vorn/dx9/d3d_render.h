// The render-state helpers and draw calls: nothing else in the system sets a
// Direct3D state. Each helper sets exactly its own states, so a state stays as
// the last caller left it. Main thread only.
#pragma once

#include "d3d9.h"
#include "d3d_tables.h"
#include "misc/qy_color.h"
#include "misc/qy_matrix.h"

struct Shader;

void set_blend_alpha();
void set_blend_prealpha();
void set_blend_additive();
void set_blend_smooth_add();
void set_blend_multiply();
void set_blend_multiply_2x();
void set_blend_max();
void set_blend_min();
void set_blend_oit();  // separate alpha: the alpha blend operation is left as it was
void set_blend_none();

void set_atest(int ref);  // < 1: off
void set_color_write_mask(int mask);
void set_cull_mode(int mode);  // 0 none, > 0 counter-clockwise, < 0 clockwise
void set_zenable(bool on);
void set_zwrite(bool on);
void set_wireframe(bool on);
void set_stencil_test(int mask, int ref, int func);  // mask 0: off; func a D3DCMPFUNC
void set_stencil_replace_bits(int bits);
void set_scissor(int left, int top, int right, int bottom);
void disable_scissor();

void set_texture(int stage, Texture* t);
// Codes 0 wrap, 2 border, else clamp; v < 0 repeats u, w < 0 repeats v.
void set_texture_address(int stage, int u, int v, int w);
void set_texture_filter(int stage, bool linear);
// Linear within the top level alone: a mipmapped texture read as if it had no
// smaller levels, which the rasterizer then spends nothing choosing among.
void set_texture_filter_top_level(int stage);

void set_shader(Shader* s);  // null unbinds both stages
void set_vs_consts(int startRegister, const float* data, int count);
void set_ps_consts(int startRegister, const float* data, int count);

void set_view_tm(const Matrix44& tm);
void set_proj_tm(const Matrix44& tm);
// Left-handed perspective.
void set_proj_tm(float fovY, float aspect, float zNear, float zFar);
void get_glob_tm(Matrix44& out);  // view x projection

void set_render_target(Texture* t, int slot, bool withDepth);
void set_back_buffer_target();
bool copy_back_buffer_to_texture(Texture* t);
void set_viewport(int x, int y, int width, int height);
void clear_view(D3dColor color);
void clear_view_color(D3dColor color);
void clear_view_z();

void draw_prim(D3DPRIMITIVETYPE type, int startVertex, int primCount);
void draw_indexed(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int numVertices, int startIndex,
                  int primCount);
void draw_postfx();  // a full-screen quad in clip space

// Transfers through one system-memory surface: at most one read or upload at a time.
void* read_render_target(Texture* t, int& pitch);
bool end_read_render_target(Texture* t);
void* begin_texture_upload(Texture* t, int& pitch);
bool end_texture_upload(Texture* t);
void copy_texture(Texture* from, Texture* to);
void set_scene_target();
void copy_scene_to_texture(Texture* t);
