/*
 * Drives a screen through its frame in a fixed order: input may change states, the restyle picks
 * sheets by those states, the layout reads the styled sizes, and drawing uses the resulting rects.
 * The tooltip is one file-wide record shared by all screens, so a later show replaces an earlier
 * one, and it is drawn after the tree to lie on top.
 */
#include "kitScreen.h"

#include <algorithm>

#include "d3d_device.h"
#include "distFont.h"
#include "guiDispatch.h"
#include "messageDraw.h"
#include "misc/qy_messages.h"
#include "uiPrimitives.h"

namespace {
struct Tooltip {
  String text;
  __m128 anchor;  // the rect of the element it explains
  bool visible;
};
Tooltip tooltip;

bool works_by_pointer(WidgetKind k) {
  return k != WidgetKind::Panel && k != WidgetKind::Label && k != WidgetKind::Image && k != WidgetKind::Part;
}

// Passes the smallest top found so far through the recursion. A hidden widget ends its whole
// branch, while a panel or label is skipped but its children still count. With no control at all
// the starting value comes back, the full screen height.
float highest_control_top(Widget* w, float top) {
  if (w->isHidden()) return top;
  if (works_by_pointer(w->kind)) top = std::min(top, gety(w->rect));
  for (int i = 0; i < w->children.size(); i++) top = highest_control_top(w->child(i), top);
  return top;
}
}  // namespace

void kit_show_tooltip(const char* text, __m128 rect) {
  tooltip.text = text;
  tooltip.anchor = rect;
  tooltip.visible = true;
}

void kit_hide_tooltip() { tooltip.visible = false; }

void draw_tooltip(RenderBatch& batch, float scale) {
  if (!tooltip.visible || !default_font.page) return;
  float size = 26 * scale, pad = 8 * scale;
  DistRect box = default_font.calcTextBox(tooltip.text.ptr(), -1, nullptr);
  // Converts the measured box from the font's own size to the drawn one. At scale 1 with a font
  // size of 52, a text 200 wide gives k = 0.5, so 100 pixels of text in a box of 116 by 42.
  float k = size / float(default_font.size);
  float x0 = getx(tooltip.anchor), y0 = getw(tooltip.anchor) + 4 * scale;
  __m128 r = make_vec4(x0, y0, x0 + (box.x1 - box.x0) * k + 2 * pad, y0 + size + 2 * pad);
  render_rounded_box(batch, r, _mm_set1_ps(6 * scale), 0xF8F0E8C0, 0.5f, 0, 2 * scale, 0, 0x80000000, 4 * scale);
  DistRect inner = {getx(r) + pad, gety(r) + pad, getz(r) - pad, getw(r) - pad};
  default_font.renderText(batch, inner, ALIGN_LEFT, 0xFF202020, size, tooltip.text.ptr(), -1, 0, 0, 0, -1,
                          D3dColor(0), nullptr);
}

KitScreen::~KitScreen() {
  // Cleared only if it still points here, since another screen may have taken the global over.
  if (instance && *instance == this) *instance = nullptr;
}

void KitScreen::processInputEvent(NewGuiInputEvent& e, GuiElement* target) {
  const int VK_ESCAPE = 27;
  // Returning here keeps the key from the base class, so the focused element does not see this
  // Escape.
  if (onEscape && e.input.type == INPUT_KEY_DOWN && e.input.key == VK_ESCAPE) return onEscape();
  BaseGuiScreen::processInputEvent(e, target);
}

void KitScreen::elementDestroyed(BaseGuiElement* e) {
  if (captured == e) captured = nullptr;
  if (hovered == e) hovered = nullptr;
}

void KitScreen::resetState() {
  if (root) {
    NewGuiEvent reset(GUI_EV_RESET);
    send_to_tree(reset, root);
  }
  BaseGuiScreen::resetState();
}

bool KitScreen::findElement(const char* name, __m128& rect) {
  Widget* w = root ? rootWidget()->find(name) : nullptr;
  if (!w || w->isHidden()) return false;
  rect = w->rect;
  return true;
}

void KitScreen::layOutBelowErrorBar() {
  if (!root) return;
  float ht = float(d3d_ht);
  if (layoutTop < 0 || laidOutWd != d3d_wd || laidOutHt != d3d_ht) {
    // Capped at half the height, so a tall bar cannot squeeze the menu away. With 1080 pixels and
    // a bar ending at 80, the layout starts at 80 and a unit is exactly one pixel.
    layoutTop = std::min(float(error_bar_bottom()), ht * 0.5f);
    laidOutWd = d3d_wd, laidOutHt = d3d_ht;
  }
  root->layout(make_vec4(0, layoutTop, float(d3d_wd), ht), (ht - layoutTop) * 0.001f);
  // Has to follow the layout, whose rects it reads. It can only lower the limit.
  error_bar_limit = std::min(error_bar_limit, int(highestControlTop()));
}

float KitScreen::highestControlTop() { return highest_control_top(rootWidget(), float(d3d_ht)); }

void KitScreen::frame(RenderBatch& batch) {
  processInput();
  restyle();
  layOutBelowErrorBar();
  if (!root) return;
  // The root's box dims the world behind the menu from the screen's top, not
  // from the top the menu was laid out below: the bar draws over that strip,
  // and a bar that clears while the menu shows leaves none of it undimmed.
  rootWidget()->rect = make_vec4(0, 0, float(d3d_wd), float(d3d_ht));
  rootWidget()->draw(batch);
  draw_tooltip(batch, rootWidget()->uiScale);
}
