// 2D drawing with the bitmap font: immediate (into the common writer between
// start_draw_text and end_draw_text) or retained (quads added to a
// RenderBatch under font_batch_state). Coordinates are whole pixels from the
// bottom-left corner of the back buffer, y upward; halign and valign -1, 0, 1
// put the left/bottom edge, the centre or the right/top edge at x, y.
#pragma once

#include <cstdint>

#include "font.h"
#include "misc/qy_color.h"
#include "renderBatch.h"

struct font_vertex {
  int16_t x, y;  // pixels
  D3dColor colour;
  int16_t u, v;  // texels; -1, -1 for an untextured vertex
};
static_assert(sizeof(font_vertex) == 12);

enum : int { FONT_QUAD_BYTES = 6 * int(sizeof(font_vertex)) };

// Adds the font's own states and constants to the standard begin, and
// restores the 2D defaults at the end.
class FontBatchState : public StdRenderBatchState {
 public:
  using StdRenderBatchState::StdRenderBatchState;
  void begin(const BaseRenderBatchState* prev) override;
  void end() override;
};

extern FontBatchState font_batch_state;

void start_draw_text();
void draw_text(const char* text, int len, int x, int y, int halign, int valign, D3dColor colour);
void draw_rect(int x0, int y0, int x1, int y1, D3dColor colour);
void draw_box(int x0, int y0, int x1, int y1, D3dColor colour);
void end_draw_text();
void start_draw_image(Texture* t, int width, int height);
void draw_image_quad(int x0, int y0, int x1, int y1, D3dColor colour, int u0, int v0, int u1, int v1);
void end_draw_image();

void batch_text(RenderBatch& batch, const char* text, int len, int x, int y, int halign, int valign, D3dColor colour);
void batch_rect(RenderBatch& batch, int x0, int y0, int x1, int y1, D3dColor colour);
StdRenderBatchState* get_font_batch_state();

// The 2D states and the two constant registers (pixels to clip space, texels
// of a width x height texture to coordinates) that every 2D drawing starts with.
void set_2d_states(int texWidth, int texHeight);
void restore_3d_states();
