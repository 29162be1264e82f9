/*
 * Holds one shared instance of each standard behaviour, the table of their names and event masks,
 * and helpers for an element's pressed and hovered state. Registration pairs the table's rows with
 * the instances, so that style sheets can find a behaviour by name. Since one instance can serve
 * many elements, the helpers keep nothing here and write to the element's properties.
 */
#include "guiStdBehaviors.h"

#include "guiDispatch.h"
#include "guiProperty.h"

// Rows follow the STD_ enum, which indexes them from the behaviours' constructors; a row out of
// place gives a behaviour the wrong mask and name.
const StdBehaviorInfo std_behavior_info[NUM_STD_BEHAVIORS] = {
    {"solid_box", GUI_EV_HITTEST},
    {"button", GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_BUTTON_UP | GUI_EV_BUTTON_DOWN | GUI_EV_RESET},
    {"checkbox", GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_BUTTON_UP | GUI_EV_BUTTON_DOWN | GUI_EV_RESET},
    {"radio_button", GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_BUTTON_UP | GUI_EV_BUTTON_DOWN | GUI_EV_RESET},
    {"tooltip_box", GUI_EV_TOOLTIP},
    {"h_slider", GUI_EV_NOTIFY | GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_BUTTON_UP | GUI_EV_BUTTON_DOWN |
                     GUI_EV_MOUSE_MOVE | GUI_EV_RESET},
    {"text_input", GUI_EV_NOTIFY | GUI_EV_KEY | GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_BUTTON_UP |
                       GUI_EV_BUTTON_DOWN | GUI_EV_MOUSE_MOVE | GUI_EV_RESET},
};

NewGuiHittestHandler gui_hittest_box_handler;
static ButtonBehavior std_button;
static CheckboxBehavior std_checkbox;
static RadioButtonBehavior std_radio_button;
static TooltipBoxBehavior std_tooltip_box;
static HSliderBehavior std_h_slider;
static TextInputBehavior std_text_input;
ButtonBehavior* button_behavior = &std_button;

void register_std_behaviors() {
  NewGuiEventHandler* const handlers[NUM_STD_BEHAVIORS] = {
      &gui_hittest_box_handler, &std_button,      &std_checkbox,  &std_radio_button,
      &std_tooltip_box,         &std_h_slider,    &std_text_input};
  // A name already in the registry is skipped, so a second call adds nothing.
  for (int i = 0; i < NUM_STD_BEHAVIORS; i++) register_behavior(handlers[i], std_behavior_info[i].name);
}

void clear_pressed_hovered(BaseGuiElement* el) {
  set_gui_prop(el, GP_PRESSED, false);
  set_gui_prop(el, GP_HOVERED, false);
}

bool hits_itself(BaseGuiElement* el, float x, float y) { return hit_test(el, x, y) == el; }

void track_hover(const NewGuiInputEvent& e, BaseGuiElement* el) {
  // A captured element still gets moves while the mouse is outside it, so these need the hit test.
  bool hovered = e.type == GUI_EV_ENTER || (e.type != GUI_EV_LEAVE && hits_itself(el, e.input.x, e.input.y));
  set_gui_prop(el, GP_HOVERED, hovered);
}

BaseGuiElement* flagged_child(BaseGuiElement* el, int flag) {
  for (BaseGuiElement* c : el->children)
    if (c->flags & flag) return c;
  return nullptr;
}
