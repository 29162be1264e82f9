// "h_slider": while a button is down the thumb follows the mouse and the value
// (27) follows the thumb, min (28) at the left end and max (29) at the right.
// The thumb is the first child flagged GUI_FLAG_THUMB; its box (18) holds its
// left and right offsets inside the slider's inner rect in layout units.
#include "guiProperty.h"
#include "guiStdBehaviors.h"

namespace {

constexpr int BUTTONS_DOWN = INPUT_LBUTTON | INPUT_RBUTTON;

float rect_width(__m128 r) { return getz(r) - getx(r); }

// t in 0..1 along the free track; other t (an outside value) is placed as given.
void place_thumb(BaseGuiElement* slider, BaseGuiElement* thumb, float t) {
  float len = rect_width(slider->innerRect) - rect_width(thumb->rect);
  __m128 box = get_gui_box(thumb, GP_BOX, true);
  float s = slider->uiScale;
  set_gui_prop(thumb, GP_BOX, make_vec4(t * len / s, gety(box), (len - t * len) / s, getw(box)));
}

int value_set_from_outside(BaseGuiElement* el) {
  double lo = get_gui_double(el, GP_MIN), hi = get_gui_double(el, GP_MAX);
  double range = hi - lo;
  if (range == 0) range = 1;
  if (BaseGuiElement* thumb = flagged_child(el, GUI_FLAG_THUMB))
    place_thumb(el, thumb, float((get_gui_double(el, GP_VALUE) - lo) / range));
  return GUI_HANDLED;
}

// Where along the track the mouse at x puts the thumb's centre, clamped.
float track_position(BaseGuiElement* el, BaseGuiElement* thumb, float x) {
  float w = rect_width(thumb->rect);
  float t = (x - w * 0.5f - getx(el->innerRect)) / (rect_width(el->innerRect) - w);
  if (!(t > 0)) return 0;  // also an undefined quotient
  return t > 1 ? 1 : t;
}

void drag(BaseGuiElement* el, float x) {
  BaseGuiElement* thumb = flagged_child(el, GUI_FLAG_THUMB);
  if (!thumb) return;
  float t = track_position(el, thumb, x);
  double value = (1 - double(t)) * get_gui_double(el, GP_MIN) + double(t) * get_gui_double(el, GP_MAX);
  if (value != get_gui_double(el, GP_VALUE)) {
    set_gui_prop(el, GP_VALUE, value);
    call_listeners(el->valueChangedListeners, el);
  }
  place_thumb(el, thumb, t);
}

}  // namespace

HSliderBehavior::HSliderBehavior() : NewGuiEventHandler(std_behavior_info[STD_H_SLIDER].mask) {}

int HSliderBehavior::handleEvent(NewGuiEvent& e, BaseGuiElement* el, int) {
  if (e.type == GUI_EV_NOTIFY)
    return static_cast<NewGuiNotifyEvent&>(e).code == NOTIFY_SLIDER_VALUE ? value_set_from_outside(el) : GUI_NOT_HANDLED;
  if (e.type == GUI_EV_RESET) {
    clear_pressed_hovered(el);
    return GUI_NOT_HANDLED;
  }
  if (!el->isEnabled()) return GUI_NOT_HANDLED;
  const InputEvent& in = static_cast<NewGuiInputEvent&>(e).input;
  track_hover(static_cast<NewGuiInputEvent&>(e), el);
  bool down = in.flags & BUTTONS_DOWN;
  set_gui_prop(el, GP_PRESSED, down);
  if (down) drag(el, in.x);
  return GUI_HANDLED;
}

void HSliderBehavior::attach(GuiElement* el) { clear_pressed_hovered(el); }
void HSliderBehavior::detach(GuiElement* el) { clear_pressed_hovered(el); }
