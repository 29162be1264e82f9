/*
 * Lets a GUI box capture a key or mouse press made over it and pass the code to the element's
 * click listeners, while enter and leave events keep its hover property.
 */
#include "guiProperty.h"
#include "guiStdBehaviors.h"
#include "keyBindings.h"

KeyBoxBehavior::KeyBoxBehavior()
    : NewGuiEventHandler(GUI_EV_KEY | GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_BUTTON_DOWN | GUI_EV_RESET) {}

int KeyBoxBehavior::handleEvent(NewGuiEvent& e, BaseGuiElement* el, int) {
  // Handled before the enabled check, so a disabled box is cleared too, and before the cast, which
  // only input events may reach.
  if (e.type == GUI_EV_RESET) {
    clear_pressed_hovered(el);
    return GUI_NOT_HANDLED;
  }
  if (!el->isEnabled()) return GUI_NOT_HANDLED;
  auto& in = static_cast<NewGuiInputEvent&>(e);
  if (e.type == GUI_EV_KEY && in.input.type != INPUT_KEY_DOWN) return GUI_HANDLED;
  if (e.type == GUI_EV_KEY || e.type == GUI_EV_BUTTON_DOWN) {
    if (hits_itself(el, in.input.x, in.input.y)) call_listeners(el->clickListeners, el, in.input.key);
  } else if (e.type == GUI_EV_ENTER || e.type == GUI_EV_LEAVE) {
    set_gui_prop(el, GP_HOVERED, e.type == GUI_EV_ENTER);
  }
  return GUI_HANDLED;
}

void KeyBoxBehavior::attach(GuiElement* el) { clear_pressed_hovered(el); }
void KeyBoxBehavior::detach(GuiElement* el) { clear_pressed_hovered(el); }
