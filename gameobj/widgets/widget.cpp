/*
 * Implements the tree node the kit's widgets share. Layout runs from parent to child and stores
 * rect, innerRect and uiScale, which drawing then relies on, so a widget must be laid out before
 * it is drawn. Drawing sets drawOpacity first, then paints the widget itself and its children over
 * it. Style values are read from the properties at each use, and text is measured and drawn with
 * the one default font.
 */
#include "widget.h"

#include <cstring>

#include "distFont.h"
#include "kitProps.h"
#include "moduleBinding.h"
#include "uiPrimitives.h"

namespace {

// The first n bytes of t and "...".
String cut_with_dots(const char* t, int n) {
  String r;
  char* p = r.allocZeroed(n + 3);
  memcpy(p, t, size_t(n));
  memcpy(p + n, "...", 3);
  return r;
}

// UTF-8 bytes of the form 10xxxxxx: in a character stored as C3 A9, only A9 matches.
bool continues_character(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

}  // namespace

float pen_after(__m128 r, float size, const char* t, int index) {
  DistRect dr = {getx(r), gety(r), getz(r), getw(r)};
  DistRect p = default_font.getTextPos(index, dr, ALIGN_LEFT, size, t, -1);
  // For an index above 0 the result's x1 is added as a width, not taken as a right edge.
  return index > 0 ? p.x0 + p.x1 : p.x0;
}

Widget::Widget(WidgetKind k, const char* widgetName, const char* widgetClasses)
    : kind(k), name(widgetName), classes(widgetClasses) {}

Widget::~Widget() { on_gui_element_destroyed(this); }

bool Widget::isHidden() { return hidden || (parent && parent->isHidden()); }
bool Widget::isEnabled() { return enabled && (!parent || parent->isEnabled()); }

// Compares whole space-separated words: "widget tip" has the class "tip" but not "wid", because
// the lengths must agree before the bytes are compared.
bool Widget::hasClass(const char* cls) const {
  size_t n = strlen(cls);
  for (const char* p = classes.ptr(); *p;) {
    const char* end = strchr(p, ' ');
    size_t len = end ? size_t(end - p) : strlen(p);
    if (len == n && memcmp(p, cls, n) == 0) return true;
    p += len + (end ? 1 : 0);
  }
  return false;
}

// Searches depth first, the widget itself before its children, so of several with the same name
// the first in tree order is found. Null when none has it.
Widget* Widget::find(const char* widgetName) {
  if (strcmp(name.ptr(), widgetName) == 0) return this;
  for (int i = 0; i < children.size(); i++)
    if (Widget* f = child(i)->find(widgetName)) return f;
  return nullptr;
}

// (x, y, w, h) in units inside r; zero w or h fills to r's edge.
static __m128 place(__m128 r, float scale, float x, float y, float w, float h) {
  float x0 = getx(r) + x * scale, y0 = gety(r) + y * scale;
  float x1 = w > 0 ? x0 + w * scale : getz(r), y1 = h > 0 ? y0 + h * scale : getw(r);
  return make_vec4(x0, y0, x1, y1);
}

void Widget::layout(__m128 r, float scale) {
  rect = place(r, scale, x, y, w, h);
  uiScale = scale;
  __m128 pad = get_gui_box(this, KP_PADDING) * scale;
  // Flipping the sign of the last two parts turns the addition into an inset on all four sides: a
  // rect of (0, 0, 800, 900) with padding 30 becomes (30, 30, 770, 870).
  innerRect = rect + _mm_xor_ps(pad, make_vec4(0, 0, -0.0f, -0.0f));
  float gap = get_gui_float(this, KP_GAP) * scale, top = gety(innerRect);
  for (int i = 0; i < children.size(); i++) {
    __m128 area = innerRect;
    if (stack) area = make_vec4(getx(innerRect), top, getz(innerRect), getw(innerRect));
    child(i)->layout(area, scale);
    // In a stack the next child starts here. A child without a height fills to the bottom and
    // leaves its successors no room, and a hidden child still takes up its place.
    top = getw(child(i)->rect) + gap;
  }
}

static D3dColor faded(D3dColor c, float opacity) {
  // Clamps the opacity and rounds, so the alpha cannot spill over its byte: 255 at 0.5 gives 127.5
  // and is stored as 128.
  float a = float(c.u >> 24) * (opacity < 0 ? 0 : opacity > 1 ? 1 : opacity);
  return D3dColor((c.u & 0xFFFFFF) | uint32_t(a + 0.5f) << 24);
}

void Widget::drawBox(RenderBatch& batch, __m128 r, D3dColor colour) {
  float s = uiScale, zoom = get_gui_float(this, KP_ZOOM, true);
  // Adding the rect with its corners swapped gives the middle in both halves, so one expression
  // scales both corners. From x 100 to 300, a zoom of 1.03 draws 97 to 303. The stored rect stays
  // as it was.
  __m128 centre = (r + shuf_zwxy(r)) * 0.5f;
  r = centre + (r - centre) * zoom;
  __m128 radii = make_vec4(get_gui_float(this, KP_RADIUS_TL, true), get_gui_float(this, KP_RADIUS_TR, true),
                           get_gui_float(this, KP_RADIUS_BR, true), get_gui_float(this, KP_RADIUS_BL, true)) * s;
  D3dColor shadow = faded(get_gui_colour(this, KP_SHADOW_COLOUR, true), drawOpacity);
  // Tested after fading, so a shadow that the opacity brings to alpha 0 is passed with fade -1 as
  // well.
  float fade = shadow.u >> 24 ? get_gui_float(this, KP_SHADOW_FADE, true) * s : -1;
  render_rounded_box(batch, r, radii, faded(colour, drawOpacity), get_gui_float(this, KP_EDGE, true),
                     get_gui_float(this, KP_SHADOW_DX, true) * s, get_gui_float(this, KP_SHADOW_DY, true) * s,
                     get_gui_float(this, KP_SHADOW_GROW, true) * s, shadow, fade);
}

void Widget::drawText(RenderBatch& batch, __m128 r, int align, const char* t) {
  drawText(batch, r, align, t, get_gui_float(this, KP_TEXT_SIZE, true) * uiScale);
}

void Widget::drawText(RenderBatch& batch, __m128 r, int align, const char* t, float size) {
  if (!*t || !default_font.page) return;
  DistRect dr = {getx(r), gety(r), getz(r), getw(r)};
  D3dColor colour = faded(get_gui_colour(this, KP_TEXT_COLOUR, true), drawOpacity);
  default_font.renderText(batch, dr, align, colour, size, t, -1, 0, 0, 0, -1, D3dColor(0), nullptr);
}

// Cut: the longest start of whole characters that fits with its dots.
String Widget::shownText(__m128 box, float size) const {
  const char* t = text.ptr();
  const int len = text.len();
  const float right = getz(box);
  if (!cutToFit || len == 0 || !default_font.page || pen_after(box, size, t, len) <= right) return text;
  auto fits = [&](int n) {
    String c = cut_with_dots(t, n);
    return pen_after(box, size, c.ptr(), c.len()) <= right;
  };
  int lo = 0, hi = len - 1;  // the start of lo bytes is taken; none longer than hi fits
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    while (mid > lo && continues_character(t[mid])) mid--;
    // Stepping back to a character's start can land on lo, which would repeat the same test for
    // ever, so take the next whole character instead. For bytes C3 A9 61 with lo 0 and hi 2, mid
    // goes from 1 back to 0 and then forward to 2.
    if (mid == lo)
      for (mid = lo + 1; mid < len && continues_character(t[mid]);) mid++;
    // Even one more whole character goes past hi, so lo is the answer.
    if (mid > hi) break;
    if (fits(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  // If not even one character fits, lo is still 0 and the dots are returned alone, whether or not
  // they fit.
  return cut_with_dots(t, lo);
}

void Widget::drawCaption(RenderBatch& batch, __m128 box) {
  if (!cutToFit) return drawText(batch, box, ALIGN_LEFT, text);
  // read once: reading the shown size advances its animation
  float size = get_gui_float(this, KP_TEXT_SIZE, true) * uiScale;
  drawText(batch, box, ALIGN_LEFT, shownText(box, size), size);
}

void Widget::drawSelf(RenderBatch& batch) {
  D3dColor bg = get_gui_colour(this, KP_BACKGROUND, true);
  if (bg.u >> 24) drawBox(batch, rect, bg);
}

void Widget::draw(RenderBatch& batch) {
  // Checking the own flag is enough, as a hidden parent returns before it reaches its children.
  if (hidden) return;
  // Must precede drawSelf, since drawBox and drawText fade their colours by it. The parent's
  // drawOpacity is not multiplied in.
  drawOpacity = get_gui_float(this, KP_OPACITY, true) * 0.01f;
  drawSelf(batch);
  for (int i = 0; i < children.size(); i++) child(i)->draw(batch);
}
