// The module's widget kit: element classes laid out in layout units times the
// UI scale and drawn into a render batch with the UI primitives and the
// distance-field font. A widget's place is its own (x, y, w, h inside the
// parent's content box; a zero w or h fills the rest); how it looks comes from
// its properties, which the style sheets set.
#pragma once

#include "cont/qy_string.h"
#include "guiElement.h"
#include "misc/qy_color.h"
#include "renderBatch.h"

enum class WidgetKind : uint8_t { Panel, Label, Image, Button, CheckBox, RadioButton, HSlider, TextInput, KeyBox, Part };

struct Texture;

class Widget : public GuiElement {
 public:
  WidgetKind kind;
  String name;
  String classes;  // space-separated
  String text;     // a label's or button's caption
  float x = 0, y = 0, w = 0, h = 0;
  bool hidden = false, enabled = true;
  bool stack = false;  // children placed one below the other, KP_GAP apart
  bool cutToFit = false;  // a label's or radio button's text wider than its box is cut and ends in "..."

  explicit Widget(WidgetKind k, const char* widgetName = nullptr, const char* widgetClasses = nullptr);
  ~Widget() override;

  bool isHidden() override;
  bool isEnabled() override;
  void layout(__m128 r, float scale) override;

  bool hasClass(const char* cls) const;
  Widget* child(int i) const { return static_cast<Widget*>(children[i]); }
  // By name in this subtree, or null.
  Widget* find(const char* widgetName);
  // The widget and its subtree, children over their parent.
  void draw(RenderBatch& batch);
  // The text as drawn left-aligned in box at size (text units times the UI scale).
  String shownText(__m128 box, float size) const;

 protected:
  // The widget's own look, before its children.
  virtual void drawSelf(RenderBatch& batch);
  void drawBox(RenderBatch& batch, __m128 r, D3dColor colour);
  // At the shown text size, or at size (text units times the UI scale).
  void drawText(RenderBatch& batch, __m128 r, int align, const char* t);
  void drawText(RenderBatch& batch, __m128 r, int align, const char* t, float size);
  // The text left-aligned in box, cut when cutToFit.
  void drawCaption(RenderBatch& batch, __m128 box);

  float drawOpacity = 1;  // this frame's, read once: reading a shown value advances its animation
};

// The pen's x after the first `index` bytes of t, drawn left-aligned at size in
// r. The font answers with the character that holds byte index - 1, so its
// advance is added for any index past the first.
float pen_after(__m128 r, float size, const char* t, int index);

// The distance-field font's alignment codes: horizontal in bits 0-1, vertical in 2-3.
enum : int { ALIGN_CENTRE = 0, ALIGN_LEFT = 1, ALIGN_RIGHT = 2, ALIGN_TOP = 4, ALIGN_BOTTOM = 8 };
