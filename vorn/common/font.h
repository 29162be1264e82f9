// The engine's bitmap font: "font.tga", a grid of 16 x 16 glyph cells indexed
// by byte value, drawn at a whole-number scale so a screen holds about 30 text
// lines; its glyph boxes, text measuring and the font state. Drawing is in
// fontDraw.h. Main thread only.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"

struct Texture;

struct FontGlyph {
  int x0, y0, x1, y1;  // texels, rows from the bottom; x1, y1 exclusive
};

struct FontState {
  int lineSpacing;
  int charSpacing;
  int scale;
};

extern Texture* font_texture;
extern int font_cell_ht;  // texels; 8 before the font is loaded
extern int font_scale;    // 1 before the font is loaded
extern int font_line_spacing;
extern int font_char_spacing;
extern FontGlyph font_glyphs[256];

void init_font();
void close_font();
void update_font_scale();
// From a bottom-up image whose sides are multiples of 16.
void measure_font_glyphs(const uint32_t* pixels, int width, int height, FontGlyph* glyphs);
// A length below 0 means up to the NUL; a null text is empty.
void calc_text_size(const char* text, int len, int& width, int& height);
// The NUL-terminated text with line breaks added so that no line is wider
// than maxWidth pixels at the current scale: at the last space that fits (the
// space becomes the break), or inside a word wider than a whole line.
void wrap_text(const char* text, int maxWidth, DynArray<char>& wrapped);

void push_font_state();
void pop_font_state();
FontState get_font_state();
void set_font_state(FontState s);
