// The button family. Pressed and hovered follow the mouse; a click is a
// release inside the element with no other button still down.
#include "guiProperty.h"
#include "guiStdBehaviors.h"

namespace {
constexpr int BUTTONS_DOWN = INPUT_LBUTTON | INPUT_RBUTTON;

// Expects to be called only when the state flipped, so the old state alone tells which way: was
// pressed means it has just been released.
void notify_pressed_change(BaseGuiElement* el, bool wasPressed) {
  if (wasPressed) {
    call_listeners(el->releasedListeners);
  } else {
    call_listeners(el->pressedListeners);
  }
}

// Pressed is read before the clear wipes it, so the released listeners run only for an element
// that really was down.
void release(BaseGuiElement* el) {
  bool was = get_gui_bool(el, GP_PRESSED);
  clear_pressed_hovered(el);
  if (was) call_listeners(el->releasedListeners);
}

void attach_checkbox(GuiElement* el) {
  clear_pressed_hovered(el);
  // A styled checked value becomes the element's own.
  set_gui_prop(el, GP_CHECKED, get_gui_bool(el, GP_CHECKED));
}
}  // namespace

ButtonBehavior::ButtonBehavior() : NewGuiEventHandler(std_behavior_info[STD_BUTTON].mask) {}

int ButtonBehavior::handleEvent(NewGuiEvent& e, BaseGuiElement* el, int) {
  // Handled before the enabled check, so a disabled element drops its states too. Returning 0 lets
  // a depth-first walk go on into the children.
  if (e.type == GUI_EV_RESET) {
    release(el);
    return GUI_NOT_HANDLED;
  }
  if (!el->isEnabled()) return GUI_NOT_HANDLED;
  bool wasPressed = get_gui_bool(el, GP_PRESSED), wasHovered = get_gui_bool(el, GP_HOVERED);
  // The cast is unchecked: apart from the reset, the mask may let through only kinds that are sent
  // as NewGuiInputEvent.
  auto& in = static_cast<NewGuiInputEvent&>(e);
  bool pressed = wasPressed, hovered = wasHovered, click = false;
  if (e.type == GUI_EV_ENTER) {
    // Dragging in with a button held presses the element, so a release here then counts as a
    // click.
    pressed = in.input.flags & BUTTONS_DOWN, hovered = true;
  } else if (e.type == GUI_EV_LEAVE) {
    pressed = hovered = false;
  } else if (e.type == GUI_EV_BUTTON_DOWN) {
    pressed = true;
  } else if (e.type == GUI_EV_BUTTON_UP) {
    // With left and right both held, letting go of left leaves the right bit set: still pressed,
    // no click. Letting go of right then clicks, if the point is inside.
    pressed = in.input.flags & BUTTONS_DOWN;
    hovered = hits_itself(el, in.input.x, in.input.y);
    click = !pressed && hovered;
  }
  // Both states are stored before any listener runs, so a click listener already reads the new
  // pressed value.
  set_gui_prop(el, GP_PRESSED, pressed);
  set_gui_prop(el, GP_HOVERED, hovered);
  if (click) onClick(static_cast<GuiElement*>(el), in);
  if (hovered != wasHovered) call_listeners(el->hoverChangedListeners, el, hovered);
  if (pressed != wasPressed) notify_pressed_change(el, wasPressed);
  return GUI_HANDLED;
}

void ButtonBehavior::attach(GuiElement* el) { clear_pressed_hovered(el); }
void ButtonBehavior::detach(GuiElement* el) { release(el); }

void ButtonBehavior::onClick(GuiElement* el, NewGuiInputEvent& e) {
  call_listeners(el->clickListeners, static_cast<BaseGuiElement*>(el), e.input.key);
  call_listeners(el->clickedStateListeners, get_gui_bool(el, GP_CHECKED));
}

void CheckboxBehavior::attach(GuiElement* el) { attach_checkbox(el); }

// Flips the value before the base call, so clickedStateListeners receive the new state, not the
// old one.
void CheckboxBehavior::onClick(GuiElement* el, NewGuiInputEvent& e) {
  bool checked = !get_gui_bool(el, GP_CHECKED);
  set_gui_prop(el, GP_CHECKED, checked);
  call_listeners(el->checkedChangedListeners, checked);
  ButtonBehavior::onClick(el, e);
}

void RadioButtonBehavior::attach(GuiElement* el) { attach_checkbox(el); }

// The group is the siblings sharing this behaviour object. The first pass settles every value
// before the second calls a listener, so listeners find only the clicked one checked. Unchanged
// members are notified too. Without a parent only the click is reported.
void RadioButtonBehavior::onClick(GuiElement* el, NewGuiInputEvent& e) {
  if (BaseGuiElement* p = el->parent) {
    for (BaseGuiElement* c : p->children)
      if (c->hasBehavior(this)) set_gui_prop(c, GP_CHECKED, c == el);
    for (BaseGuiElement* c : p->children)
      if (c->hasBehavior(this)) call_listeners(c->checkedChangedListeners, get_gui_bool(c, GP_CHECKED));
  }
  ButtonBehavior::onClick(el, e);
}
