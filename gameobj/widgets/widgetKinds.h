// The kit's widgets. Buttons, check boxes, radio buttons, sliders and text
// inputs get their behaviour from the style sheets ("button", "checkbox",
// "radio_button", "h_slider", "text_input" with "solid_box"); a slider's thumb
// and a text input's caret are child parts placed by the runtime's box (18).
#pragma once

#include "widget.h"

struct Panel : Widget {
  explicit Panel(const char* n = nullptr, const char* c = nullptr) : Widget(WidgetKind::Panel, n, c) {}
};

struct Label : Widget {
  Label(const char* n, const char* c, const char* caption);
  void drawSelf(RenderBatch& batch) override;
};

class StdRenderBatchState;

struct Image : Widget {
  StdRenderBatchState* state;  // a UI-image state of the texture; not owned
  __m128 uv = make_vec4(0, 0, 1, 1);
  D3dColor tint = 0xFFFFFFFF;
  Image(const char* n, const char* c, StdRenderBatchState* s) : Widget(WidgetKind::Image, n, c), state(s) {}
  void drawSelf(RenderBatch& batch) override;
};

struct PushButton : Widget {
  PushButton(const char* n, const char* c, const char* caption);
  void drawSelf(RenderBatch& batch) override;
};

struct CheckBox : Widget {
  CheckBox(const char* n, const char* c, const char* caption);
  void drawSelf(RenderBatch& batch) override;
};

struct RadioButton : Widget {
  RadioButton(const char* n, const char* c, const char* caption);
  void drawSelf(RenderBatch& batch) override;
};

// The thumb or caret of its parent, placed from its box (18) inside the
// parent's content box and `w` units wide.
struct WidgetPart : Widget {
  WidgetPart(const char* n, int flag, float width);
  void placeIn(__m128 inner, float scale);
};

struct HSlider : Widget {
  explicit HSlider(const char* n, const char* c = nullptr);
  WidgetPart* thumb() const { return static_cast<WidgetPart*>(children[0]); }
  void layout(__m128 r, float scale) override;
  void drawSelf(RenderBatch& batch) override;
};

// A left click selects the whole text, shown on the accent colour: the next
// character typed replaces it, Backspace or Delete clears it, a caret key or
// the pointer leaving drops the selection.
struct TextInput : Widget {
  bool selected = false;
  explicit TextInput(const char* n, const char* c = nullptr);
  WidgetPart* caret() const { return static_cast<WidgetPart*>(children[0]); }
  __m128 caretPosition(int index) override;
  void layout(__m128 r, float scale) override;
  void drawSelf(RenderBatch& batch) override;
};

// Shows the name of the key bound to an action; rebinding is the key bindings'.
struct KeyBox : Widget {
  KeyBox(const char* n, const char* c, const char* keyName);
  void drawSelf(RenderBatch& batch) override;
};

// What the module's code does to change a value from outside: set the
// property and tell the behaviour.
void set_slider_value(HSlider* s, double value);
void set_input_text(TextInput* t, const char* text);
