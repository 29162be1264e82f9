// The engine's bitmap font and 2D primitives. "font.tga" is a grid of 16 x 16
// glyph cells indexed by byte value, drawn at a whole-number scale so a screen
// holds about 30 text lines. Drawing is immediate (into the common writer
// between start_draw_text and end_draw_text) or retained (quads added to a
// RenderBatch under font_batch_state). Coordinates are whole pixels from the
// bottom-left corner of the back buffer, y upward. Main thread only.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "misc/qy_color.h"
#include "misc/qy_utils.h"
#include "renderBatch.h"

struct Texture;

struct FontGlyph {
  int x0, y0, x1, y1;  // texels, rows from the bottom; x1, y1 exclusive
};

struct FontState {
  int lineSpacing;
  int charSpacing;
  int scale;
};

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

extern Texture* font_texture;
extern int font_cell_ht;  // texels; 8 before the font is loaded
extern int font_scale;    // 1 before the font is loaded
extern int font_line_spacing;
extern int font_char_spacing;
extern FontGlyph font_glyphs[256];
extern FontBatchState font_batch_state;
extern TempString<256> splash_text;
extern float splash_progress;  // negative hides the bar

void init_font();
void close_font();
void update_font_scale();
// From a bottom-up image whose sides are multiples of 16.
void measure_font_glyphs(const uint32_t* pixels, int width, int height, FontGlyph* glyphs);
void calc_text_size(const char* text, int len, int& width, int& height);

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

void push_font_state();
void pop_font_state();
FontState get_font_state();
void set_font_state(FontState s);

void show_splash(const char* text, float progress);
void render_basic_splash();

// The 2D states and the two constant registers (pixels to clip space, texels
// of a width x height texture to coordinates) shared by every 2D drawing.
void set_2d_states(int texWidth, int texHeight);
void restore_3d_states();
