// Text layout and the quads of the bitmap font, shared by the immediate and
// the retained forms: both lay text out the same way and differ only in where
// each 72-byte quad goes.
#include <cstring>

#include "dynVB.h"
#include "fontDraw.h"

namespace {

// Pixels with y up, like the texel rows, so bottom pairs with bottom and no flip is needed; x1 and
// y1 are exclusive.
struct Quad {
  int x0, y0, x1, y1;
  D3dColor colour;
  int u0, v0, u1, v1;
};

// Coordinates are narrowed to 16 bits and must lie within -32768 to 32767.
void write_quad(font_vertex* v, const Quad& q) {
  auto vert = [&](int x, int y, int u, int t) {
    return font_vertex{int16_t(x), int16_t(y), q.colour, int16_t(u), int16_t(t)};
  };
  v[0] = vert(q.x0, q.y0, q.u0, q.v0);
  v[1] = vert(q.x1, q.y0, q.u1, q.v0);
  v[2] = vert(q.x1, q.y1, q.u1, q.v1);
  v[3] = vert(q.x0, q.y0, q.u0, q.v0);
  v[4] = vert(q.x1, q.y1, q.u1, q.v1);
  v[5] = vert(q.x0, q.y1, q.u0, q.v1);
}

Quad untextured(int x0, int y0, int x1, int y1, D3dColor colour) { return {x0, y0, x1, y1, colour, -1, -1, -1, -1}; }

int text_length(const char* text, int len) {
  if (!text) return 0;
  return len < 0 ? int(strlen(text)) : len;
}

int line_height() { return font_scale * font_cell_ht; }
// One blank texel follows each glyph and scales with it, while the character spacing is in screen
// pixels: 5 texels at scale 2 with spacing 1 advance 2 * 6 + 1 = 13.
int advance(const FontGlyph& g) { return font_scale * (g.x1 - g.x0 + 1) + font_char_spacing; }

// Where each quad of a laid-out text goes.
struct QuadSink {
  virtual void put(const Quad& q) = 0;

 protected:
  // Sinks live on the stack; the protected destructor stops a delete through the base, which would
  // need a virtual one.
  ~QuadSink() = default;
};

struct WriterSink final : QuadSink {
  void put(const Quad& q) override {
    // reserve may flush and move to another buffer, so the write position is fetched anew for each
    // quad.
    write_quad(reinterpret_cast<font_vertex*>(common_vb_writer.reserve(FONT_QUAD_BYTES)), q);
    common_vb_writer.commit(FONT_QUAD_BYTES, 2);
  }
};

struct BatchSink final : QuadSink {
  RenderBatch& batch;
  BatchRect rect;
  BatchSink(RenderBatch& b, BatchRect r) : batch(b), rect(r) {}
  void put(const Quad& q) override {
    // Each quad is added with the rectangle of the whole text, not its own.
    write_quad(static_cast<font_vertex*>(batch.add(&font_batch_state, rect, FONT_QUAD_BYTES, 2)), q);
  }
};

// Shadow first, then the glyph, each s times the glyph's texel box.
void put_glyph(QuadSink& sink, const FontGlyph& g, int pen, int yb, D3dColor colour) {
  int s = font_scale, w = s * (g.x1 - g.x0), h = s * (g.y1 - g.y0);
  // Black at half the alpha: 0xff becomes 0x7f, and the mask removes the colour bits. The shadow
  // lies one pixel right and down at any scale.
  D3dColor shadow((colour.u >> 1) & 0x7f000000);
  sink.put({pen + 1, yb - 1, pen + 1 + w, yb - 1 + h, shadow, g.x0, g.y0, g.x1, g.y1});
  sink.put({pen, yb, pen + w, yb + h, colour, g.x0, g.y0, g.x1, g.y1});
}

struct TextBox {
  int left, firstBottom, width, height;
  int bottom;  // of the whole aligned text
};

// An alignment of -1, 0 or 1 puts the text's left edge, centre or right edge at x, and likewise
// its bottom, middle or top at y. For x 200 and width 100, left is 200, 150 or 100.
TextBox align_text(const char* text, int len, int x, int y, int halign, int valign) {
  int w = 0, h = 0;
  calc_text_size(text, len, w, h);
  int left = x - (halign + 1) * w / 2;
  int yb = y + font_line_spacing + h - (valign + 1) * h / 2 - line_height();
  return {left, yb, w, h, y - (valign + 1) * h / 2};
}

void lay_out(QuadSink& sink, const char* text, int len, const TextBox& box, D3dColor colour) {
  int pen = box.left, yb = box.firstBottom;
  for (int i = 0; i < len; i++) {
    // Bytes above 127 would be negative indices where char is signed.
    uint8_t c = uint8_t(text[i]);
    if (c == '\n') {
      // Lines share one left edge; the alignment moves the block as a whole, not each line.
      pen = box.left;
      yb -= line_height() + font_line_spacing;
      continue;
    }
    if (c != 0 && c != ' ') put_glyph(sink, font_glyphs[c], pen, yb, colour);
    pen += advance(font_glyphs[c]);
  }
}

}  // namespace

// A line break adds its line's height at once and the last line counts when it has characters, so
// "a" and "a\n" differ by the line spacing alone. Empty text measures 0 x 0.
void calc_text_size(const char* text, int len, int& width, int& height) {
  len = text_length(text, len);
  int line = 0;
  width = height = 0;
  for (int i = 0; i < len; i++) {
    if (text[i] == '\n') {
      height += line_height() + font_line_spacing;
      line = 0;
      continue;
    }
    line += advance(font_glyphs[uint8_t(text[i])]);
    if (line > width) width = line;
  }
  if (line > 0) height += line_height();
}

void wrap_text(const char* text, int maxWidth, DynArray<char>& wrapped) {
  wrapped.clear();
  // lineStart and space are indices into wrapped, not text; space is -1 while the current line has
  // no space to break at.
  int lineStart = 0, space = -1, width = 0;
  for (const char* p = text; *p; p++) {
    int a = advance(font_glyphs[uint8_t(*p)]);
    // An empty line is never full, so a character wider than maxWidth still gets placed.
    bool full = width + a > maxWidth && wrapped.size() > lineStart;
    if (*p == '\n' || (*p == ' ' && full)) {
      wrapped.push('\n');
      lineStart = wrapped.size(), space = -1, width = 0;
      continue;
    }
    // With 10-pixel characters and maxWidth 50, "ab cde" overflows at 'e': the space at index 2
    // becomes the break, "cd" moves down with width 20, and 'e' follows it.
    if (full && space > lineStart) {
      wrapped[space] = '\n';
      lineStart = space + 1, space = -1, width = 0;
      for (int i = lineStart; i < wrapped.size(); i++) width += advance(font_glyphs[uint8_t(wrapped[i])]);
    }
    // Tested afresh, since the width may just have changed. This splits a word with no space
    // before it on its line.
    if (width + a > maxWidth && wrapped.size() > lineStart) {
      wrapped.push('\n');
      lineStart = wrapped.size(), space = -1, width = 0;
    }
    if (*p == ' ') space = wrapped.size();
    wrapped.push(*p);
    width += a;
  }
  wrapped.push('\0');
}

// Needs start_draw_text first, as the quads go to the common writer.
void draw_text(const char* text, int len, int x, int y, int halign, int valign, D3dColor colour) {
  len = text_length(text, len);
  if (!len) return;
  WriterSink sink;
  lay_out(sink, text, len, align_text(text, len, x, y, halign, valign), colour);
}

void draw_image_quad(int x0, int y0, int x1, int y1, D3dColor colour, int u0, int v0, int u1, int v1) {
  WriterSink().put({x0, y0, x1, y1, colour, u0, v0, u1, v1});
}

void draw_rect(int x0, int y0, int x1, int y1, D3dColor colour) { WriterSink().put(untextured(x0, y0, x1, y1, colour)); }

// The right and top lines lie on x1 and y1 themselves: for 0 to 10 the right one fills column 10,
// where draw_rect would stop at 9.
void draw_box(int x0, int y0, int x1, int y1, D3dColor colour) {
  WriterSink sink;
  sink.put(untextured(x0, y0, x0 + 1, y1, colour));
  sink.put(untextured(x1, y0, x1 + 1, y1, colour));
  sink.put(untextured(x0, y0, x1 + 1, y0 + 1, colour));
  sink.put(untextured(x0 + 1, y1, x1, y1 + 1, colour));
}

// Works without start_draw_text, because font_batch_state travels with each quad.
void batch_text(RenderBatch& batch, const char* text, int len, int x, int y, int halign, int valign,
                D3dColor colour) {
  len = text_length(text, len);
  if (!len) return;
  TextBox box = align_text(text, len, x, y, halign, valign);
  BatchSink sink(batch, {float(box.left), float(box.bottom), float(box.left + box.width),
                         float(box.bottom + box.height)});
  lay_out(sink, text, len, box, colour);
}

void batch_rect(RenderBatch& batch, int x0, int y0, int x1, int y1, D3dColor colour) {
  BatchSink sink(batch, {float(x0), float(y0), float(x1), float(y1)});
  sink.put(untextured(x0, y0, x1, y1, colour));
}
