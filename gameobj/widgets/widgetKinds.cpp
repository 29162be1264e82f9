/*
 * Lays out and draws the kit's concrete widgets. A widget's drawSelf lets Widget::drawSelf paint
 * the common look first, then adds its own marks inside innerRect with colours and sizes read from
 * properties. The slider and the text input create a child part in their constructor and place it
 * in layout, once the base layout has set innerRect. The checked, pressed and hovered states, the
 * slider's value and the input's text live in properties shared with the behaviours, so the
 * setters at the end write the property first and then notify the element.
 */
#include "widgetKinds.h"

#include <cstring>

#include "distFont.h"
#include "guiBehavior.h"
#include "guiDispatch.h"
#include "kitProps.h"
#include "uiPrimitives.h"

namespace {

// A rect holds its edges as left, top, right, bottom in x, y, z, w, so w here is the bottom edge
// and not a width.
float height_of(__m128 r) { return getw(r) - gety(r); }

// A square of the inner rect's height at its left edge, and the rest.
__m128 left_square(__m128 inner) { return make_vec4(getx(inner), gety(inner), getx(inner) + height_of(inner), getw(inner)); }
// With an inner rect from x 0 to 200, 20 high, and a gap of 10, the rest runs from 30 to 200. A
// rect narrower than its height plus the gap comes out with its left edge past its right one.
__m128 right_of_square(__m128 inner, float gap) {
  return make_vec4(getx(inner) + height_of(inner) + gap, gety(inner), getz(inner), getw(inner));
}

__m128 shrink(__m128 r, float d) { return r + make_vec4(d, d, -d, -d); }

}  // namespace

Label::Label(const char* n, const char* c, const char* caption) : Widget(WidgetKind::Label, n, c) { text = caption; }

void Label::drawSelf(RenderBatch& batch) {
  Widget::drawSelf(batch);
  drawCaption(batch, innerRect);
}

void Image::drawSelf(RenderBatch& batch) {
  Widget::drawSelf(batch);
  // Without a state just the common look is drawn.
  if (state) render_ui_image(batch, *state, innerRect, tint, uv);
}

PushButton::PushButton(const char* n, const char* c, const char* caption) : Widget(WidgetKind::Button, n, c) {
  text = caption;
}

void PushButton::drawSelf(RenderBatch& batch) {
  Widget::drawSelf(batch);
  drawText(batch, innerRect, ALIGN_CENTRE, text);
}

CheckBox::CheckBox(const char* n, const char* c, const char* caption) : Widget(WidgetKind::CheckBox, n, c) {
  text = caption;
}

void CheckBox::drawSelf(RenderBatch& batch) {
  Widget::drawSelf(batch);
  __m128 box = left_square(innerRect);
  render_rounded_box(batch, box, _mm_set1_ps(3 * uiScale), get_gui_colour(this, KP_TEXT_COLOUR, true), 0.5f, 0, 0, 0,
                     0, -1);
  // The mark is inset by a fifth of the box's height on each side: a box 20 high gets a mark 12
  // high.
  if (get_gui_bool(this, GP_CHECKED))
    render_rounded_box(batch, shrink(box, height_of(box) * 0.2f), _mm_set1_ps(2 * uiScale),
                       get_gui_colour(this, KP_ACCENT, true), 0.5f, 0, 0, 0, 0, -1);
  drawText(batch, right_of_square(innerRect, 10 * uiScale), ALIGN_LEFT, text);
}

RadioButton::RadioButton(const char* n, const char* c, const char* caption)
    : Widget(WidgetKind::RadioButton, n, c) {
  text = caption;
}

void RadioButton::drawSelf(RenderBatch& batch) {
  Widget::drawSelf(batch);
  __m128 disc = left_square(innerRect);
  // Half the height as corner radius turns the square into a disc.
  float r = height_of(disc) * 0.5f;
  render_rounded_box(batch, disc, _mm_set1_ps(r), get_gui_colour(this, KP_TEXT_COLOUR, true), 0.5f, 0, 0, 0, 0, -1);
  // The inset and the radius must add up to r for the dot to stay round: a disc 20 high has r =
  // 10, an inset of 4 and a dot of radius 6.
  if (get_gui_bool(this, GP_CHECKED))
    render_rounded_box(batch, shrink(disc, r * 0.4f), _mm_set1_ps(r * 0.6f), get_gui_colour(this, KP_ACCENT, true),
                       0.5f, 0, 0, 0, 0, -1);
  drawCaption(batch, right_of_square(innerRect, 10 * uiScale));
}

// The flag replaces the flags the base constructor left. The width stays in layout units until
// placeIn scales it.
WidgetPart::WidgetPart(const char* n, int flag, float width) : Widget(WidgetKind::Part, n) {
  flags = flag;
  w = width;
}

// Stands in for layout on a part, so it sets rect, innerRect and uiScale itself. The right edge
// comes from w, and the box's z is not used: with inner left 100, box x 10, w 24 and scale 2, the
// part runs from 120 to 168.
void WidgetPart::placeIn(__m128 inner, float scale) {
  __m128 b = get_gui_box(this, GP_BOX) * scale;
  float x0 = getx(inner) + getx(b);
  rect = innerRect = make_vec4(x0, gety(inner) + gety(b), x0 + w * scale, getw(inner) - getw(b));
  uiScale = scale;
}

HSlider::HSlider(const char* n, const char* c) : Widget(WidgetKind::HSlider, n, c) {
  // Must stay the first child, because thumb() takes children[0].
  addChild(new WidgetPart("thumb", GUI_FLAG_THUMB, 24));
}

// The thumb follows the value unless it is being dragged (a resize moves it).
void HSlider::layout(__m128 r, float scale) {
  Widget::layout(r, scale);
  // Sent after the base layout, so the handler finds the new innerRect, and before placeIn, which
  // reads the box the handler may have changed.
  if (!get_gui_bool(this, GP_PRESSED)) {
    NewGuiNotifyEvent e(NOTIFY_SLIDER_VALUE);
    send_event(e, this, GUI_SEND_ONLY, nullptr);
  }
  thumb()->placeIn(innerRect, scale);
}

// The track, filled with the accent up to the thumb.
void HSlider::drawSelf(RenderBatch& batch) {
  Widget::drawSelf(batch);
  // The track takes the middle 40% of the height: 20 high gives half = 4, a bar 8 high whose
  // radius of 4 rounds its ends.
  float cy = (gety(innerRect) + getw(innerRect)) * 0.5f, half = height_of(innerRect) * 0.2f;
  __m128 track = make_vec4(getx(innerRect), cy - half, getz(innerRect), cy + half);
  __m128 radii = _mm_set1_ps(half);
  render_rounded_box(batch, track, radii, get_gui_colour(this, KP_TEXT_COLOUR, true), 0.5f, 0, 0, 0, 0, -1);
  // The fill ends under the middle of the thumb. When that is not right of the track's start there
  // is nothing to fill, and the rect would be empty or inverted.
  float fillEnd = (getx(thumb()->rect) + getz(thumb()->rect)) * 0.5f;
  if (fillEnd > getx(track))
    render_rounded_box(batch, make_vec4(getx(track), gety(track), fillEnd, getw(track)), radii,
                       get_gui_colour(this, KP_ACCENT, true), 0.5f, 0, 0, 0, 0, -1);
}

namespace {

enum : int { VK_BACK = 8, VK_RETURN = 13, VK_ESCAPE = 27, VK_DELETE = 46 };

// Attached before the sheet's "text_input", which takes every event it gets:
// a key that replaces the selection empties the text first, and the editor
// then inserts its character at the start.
class SelectOnClick : public NewGuiEventHandler {
 public:
  SelectOnClick() : NewGuiEventHandler(GUI_EV_KEY | GUI_EV_BUTTON_DOWN | GUI_EV_LEAVE | GUI_EV_RESET) {}
  // Returns GUI_NOT_HANDLED on both paths, so the event goes on to the text editor after the
  // selection is dealt with.
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int) override {
    auto& field = static_cast<TextInput&>(*element);
    // Just key and button events may get past this test, since the cast below takes the event for
    // an input event.
    if (e.type == GUI_EV_LEAVE || e.type == GUI_EV_RESET || !field.isEnabled()) {
      field.selected = false;
      return GUI_NOT_HANDLED;
    }
    const InputEvent& in = static_cast<NewGuiInputEvent&>(e).input;
    // A press of another button drops the selection, and an empty text cannot be selected.
    if (e.type == GUI_EV_BUTTON_DOWN)
      field.selected = (in.flags & INPUT_LBUTTON) && *get_gui_string(&field, GP_TEXT);
    else if (field.selected && in.type == INPUT_KEY_DOWN)
      keyOnSelection(field, in);
    return GUI_NOT_HANDLED;
  }
  void attach(GuiElement* element) override { static_cast<TextInput*>(element)->selected = false; }
  void detach(GuiElement* element) override { static_cast<TextInput*>(element)->selected = false; }

 private:
  // Typing x over a selected "abc" has a non-zero ch: the text becomes empty here and the editor
  // then adds the x. A caret key clears the flag and leaves the text alone, while a modifier
  // leaves both.
  static void keyOnSelection(TextInput& field, const InputEvent& in) {
    if (in.key == VK_RETURN || in.key == VK_ESCAPE) return;  // they take the text as it is
    bool replaces = in.key == VK_BACK || in.key == VK_DELETE || in.ch != 0;
    if (!replaces && !is_caret_key(in.key)) return;  // a modifier
    // Cleared before the listeners run, so they find the field unselected and empty; for a typed
    // character this call comes before the editor's insertion.
    field.selected = false;
    if (!replaces) return;
    set_gui_prop(&field, GP_TEXT, "");
    call_listeners(field.valueChangedListeners, static_cast<BaseGuiElement*>(&field));
  }
  // End, Home, Left, Up, Right, Down
  static bool is_caret_key(int key) { return key >= 35 && key <= 40; }
};
// One object serves all text inputs, which works because the selection is kept in the field and
// not here.
SelectOnClick select_on_click;

}  // namespace

TextInput::TextInput(const char* n, const char* c) : Widget(WidgetKind::TextInput, n, c) {
  // Must stay the first child, because caret() takes children[0].
  addChild(new WidgetPart("caret", GUI_FLAG_CARET, 3));
  addBehavior(&select_on_click);
}

// The answer's left edge is the pen's x; with no text or no font page it is the start of the
// field. The size is read without the shown flag, so asking for the caret does not advance the
// animation that drawSelf advances.
__m128 TextInput::caretPosition(int index) {
  const char* t = get_gui_string(this, GP_TEXT);
  if (!*t || !default_font.page) return innerRect;
  float x = pen_after(innerRect, get_gui_float(this, KP_TEXT_SIZE) * uiScale, t, index);
  return make_vec4(x, gety(innerRect), getz(innerRect), getw(innerRect));
}

void TextInput::layout(__m128 r, float scale) {
  Widget::layout(r, scale);
  caret()->placeIn(innerRect, scale);
}

// The caret shows while the mouse is over the field, where keys go.
void TextInput::drawSelf(RenderBatch& batch) {
  Widget::drawSelf(batch);
  const char* t = get_gui_string(this, GP_TEXT);
  float size = get_gui_float(this, KP_TEXT_SIZE, true) * uiScale;  // read once: it advances its animation
  if (selected && *t && default_font.page) {
    // Measured with the same size the text is drawn at, so the mark ends where the text ends. It
    // is drawn first to lie under the text.
    __m128 marked = make_vec4(getx(innerRect), gety(innerRect), pen_after(innerRect, size, t, int(strlen(t))),
                              getw(innerRect));
    render_rounded_box(batch, marked, _mm_set1_ps(2 * uiScale), get_gui_colour(this, KP_ACCENT, true), 0.5f, 0, 0, 0,
                       0, -1);
  }
  drawText(batch, innerRect, ALIGN_LEFT, t, size);
  // Takes effect in this same frame, as children are drawn after their parent's own look.
  caret()->hidden = !get_gui_bool(this, GP_HOVERED);
}

KeyBox::KeyBox(const char* n, const char* c, const char* keyName) : Widget(WidgetKind::KeyBox, n, c) { text = keyName; }

// A key's name comes from the system ("Right Mouse Button") and may be wider
// than the box: it is drawn smaller, whole, rather than cut or drawn over its
// neighbours.
void KeyBox::drawSelf(RenderBatch& batch) {
  Widget::drawSelf(batch);
  float size = get_gui_float(this, KP_TEXT_SIZE, true) * uiScale;  // read once: it advances its animation
  float room = getz(innerRect) - getx(innerRect);
  // Without text or a font page the width counts as 0, which leaves the size as it is.
  float wide = text.len() && default_font.page ? pen_after(innerRect, size, text.ptr(), text.len()) - getx(innerRect) : 0;
  // A name 150 wide in a room of 100 takes size 18 down to 12. The test on room keeps an empty or
  // inverted box from giving a zero or negative size.
  if (wide > room && room > 0) size *= room / wide;
  drawText(batch, innerRect, ALIGN_CENTRE, text.ptr(), size);
}

// The property is set before the event goes out, so the behaviour that moves the thumb reads the
// new value.
void set_slider_value(HSlider* s, double value) {
  set_gui_prop(s, GP_VALUE, value);
  NewGuiNotifyEvent e(NOTIFY_SLIDER_VALUE);
  send_event(e, s, GUI_SEND_ONLY, nullptr);
}

void set_input_text(TextInput* t, const char* text) {
  set_gui_prop(t, GP_TEXT, text);
  NewGuiNotifyEvent e(NOTIFY_TEXT_REPLACED);
  send_event(e, t, GUI_SEND_ONLY, nullptr);
}
