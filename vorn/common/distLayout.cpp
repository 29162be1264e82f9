// Text layout of a DistFont: the box of a text, its placement in a rectangle
// by one of nine alignments, and the walk of the pen that both drawing and
// caret positions follow. With horizontal alignment 0 every line is centred
// by itself; otherwise all lines start at the same x.
#include <algorithm>
#include <cstring>

#include "distFont.h"

namespace {

int text_length(const char* text, int len) {
  if (!text) return 0;
  return len < 0 ? int(strlen(text)) : len;
}

int line_bytes(const char* p, int len) {
  const void* lf = memchr(p, '\n', size_t(len));
  return lf ? int(static_cast<const char*>(lf) - p) : len;
}

DistRect scaled(const DistRect& r, float k) { return {r.x0 * k, r.y0 * k, r.x1 * k, r.y1 * k}; }

float pick(int a, float lo, float hi) { return a == 1 ? lo : a == 2 ? hi : (lo + hi) / 2; }

// Where a text goes inside a rectangle.
struct Placement {
  const DistFont& font;
  const char* text;
  int len;
  int align;
  float k;       // requested size / design size
  DistRect box;  // the whole text's box, scaled
  int visible;   // glyphs that write vertices
  float originX, originY;

  Placement(const DistFont& f, const DistRect& rect, int align_, float size, const char* t, int l)
      : font(f), text(t), len(text_length(t, l)), align(align_), k(size / float(f.size)) {
    box = scaled(f.calcTextBox(text, len, &visible), k);
    originX = pick(align & 3, rect.x0 - box.x0, rect.x1 - box.x1);
    originY = pick((align >> 2) & 3, rect.y0 - box.y0, rect.y1 - box.y1);
  }

  // Pen x of the line that starts at byte pos.
  float lineStart(int pos) const {
    if (align & 3) return originX;
    DistRect l = scaled(font.calcTextBox(text + pos, line_bytes(text + pos, len - pos), nullptr), k);
    return originX + ((box.x1 - box.x0) - (l.x1 - l.x0)) / 2;
  }
};

// The pen over a placed text, one character at a time: `next` decodes a
// character without moving the pen, `advance` then moves past it.
struct PenWalk {
  const Placement& p;
  int pos = 0, prev = -1;
  float penX, penY;
  // Of the character from the last `next`.
  int end = 0;
  bool lineFeed = false;
  const DistGlyph* glyph = nullptr;
  float kern = 0;

  explicit PenWalk(const Placement& pl) : p(pl), penX(pl.lineStart(0)), penY(pl.originY) {}

  bool next() {
    if (pos >= p.len) return false;
    int code;
    end = pos + decode_utf8_char(p.text + pos, p.len - pos, &code);
    lineFeed = code == 10;
    glyph = lineFeed ? nullptr : p.font.glyphStep(code, prev, kern);
    return true;
  }
  float glyphAdvance() const { return (glyph->xadvance + kern) * p.k; }
  void advance() {
    pos = end;
    if (lineFeed) {
      penX = p.lineStart(pos);
      penY += float(p.font.lineHeight) * p.k;
      prev = -1;
    } else if (glyph) {
      penX += glyphAdvance();
    }
  }
};

void write_glyph(DistTextVertex* v, const PenWalk& w, float invW, float invH, D3dColor color, D3dColor color2,
                 D3dColor params) {
  const DistGlyph& g = *w.glyph;
  float k = w.p.k;
  float x0 = w.penX + (g.xoffset + w.kern) * k, y0 = w.penY - g.yoffset * k;
  float x1 = x0 + g.width * k, y1 = y0 + g.height * k;
  float u0 = g.u, v0 = g.v, u1 = g.u + g.width * invW, v1 = g.v + g.height * invH;
  auto vert = [&](float x, float y, float u, float t) { return DistTextVertex{x, y, color, color2, u, t, params}; };
  v[0] = vert(x0, y0, u0, v0);
  v[1] = vert(x1, y0, u1, v0);
  v[2] = vert(x1, y1, u1, v1);
  v[3] = vert(x0, y0, u0, v0);
  v[4] = vert(x1, y1, u1, v1);
  v[5] = vert(x0, y1, u0, v1);
}

}  // namespace

DistRect DistFont::calcTextBox(const char* text, int len, int* numGlyphs) const {
  len = text_length(text, len);
  DistRect box{0, 0, 0, 0};
  float x = 0, y = 0;
  int prev = -1, visible = 0;
  for (int pos = 0; pos < len;) {
    int code;
    pos += decode_utf8_char(text + pos, len - pos, &code);
    if (code == 10) {
      x = 0, y += float(lineHeight), prev = -1;
      continue;
    }
    float kern;
    const DistGlyph* g = glyphStep(code, prev, kern);
    if (!g) continue;
    if (g->width != 0) {
      visible++;
      float gx = x + g->xoffset + kern, gy = y - g->yoffset;
      box = {std::min(box.x0, gx), std::min(box.y0, gy), std::max(box.x1, gx + g->width),
             std::max(box.y1, gy + g->height)};
    }
    x += g->xadvance + kern;
  }
  if (visible > 0) {
    float s = float(spread);
    box = {box.x0 + s, box.y0 + s, box.x1 - s, box.y1 - s};
  }
  if (numGlyphs) *numGlyphs = visible;
  return box;
}

void DistFont::renderText(RenderBatch& batch, const DistRect& rect, int align, D3dColor color, float textSize,
                          const char* text, int len, float p1, float p2, float p3, float p4, D3dColor color2,
                          BaseRenderBatchState* batchState) const {
  Placement pl(*this, rect, align, textSize, text, len);
  float fs = float(size) * 0.32f, pad = float(spread) * pl.k;
  D3dColor params = pack_dist_params(0.5f - invScaleW * p2 * fs, 0.5f - invScaleH * p3 * fs, p1, p4, pad);
  BatchRect br{pl.originX + pl.box.x0 - pad, pl.originY + pl.box.y0 - pad, pl.originX + pl.box.x1 + pad,
               pl.originY + pl.box.y1 + pad};
  int quadBytes = 6 * int(sizeof(DistTextVertex));
  auto* v = static_cast<DistTextVertex*>(batch.add(batchState ? batchState : state, br,
                                                   pl.visible * quadBytes, pl.visible * 2));
  for (PenWalk w(pl); w.next(); w.advance()) {
    if (!w.glyph || w.glyph->width == 0) continue;
    write_glyph(v, w, invScaleW, invScaleH, color, color2, params);
    v += 6;
  }
}

DistRect DistFont::getTextPos(int index, const DistRect& rect, int align, float textSize, const char* text,
                              int len) const {
  Placement pl(*this, rect, align, textSize, text, len);
  if (index < 0) return {pl.originX, pl.originY - float(lineHeight) * pl.k, 0, 0};
  PenWalk w(pl);
  for (; w.next(); w.advance()) {
    if (w.end < index) continue;
    if (w.lineFeed) return {w.penX, w.penY, 0, 0};
    if (w.glyph) return {w.penX, w.penY, w.glyphAdvance(), 0};
  }
  return {w.penX, w.penY, 0, 0};
}
