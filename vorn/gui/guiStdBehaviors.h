// The standard behaviours: solid for the mouse, button, check box, radio
// button, tooltip box, horizontal slider and text input. Each is one static
// instance; their state lives in the element's properties (pressed 22,
// checked 23, hovered 24, slider value 27, caret 30, text 1).
#pragma once

#include "guiBehavior.h"

// "solid_box": claims hit tests inside the element's rect, children first.
class NewGuiHittestHandler : public NewGuiEventHandler {
 public:
  NewGuiHittestHandler();
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int mode) override;
  void attach(GuiElement*) override {}
  void detach(GuiElement*) override {}
  virtual bool contains(GuiElement* element, float x, float y);
};

class ButtonBehavior : public NewGuiEventHandler {
 public:
  ButtonBehavior();
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int mode) override;
  void attach(GuiElement* element) override;
  void detach(GuiElement* element) override;
  virtual void onClick(GuiElement* element, NewGuiInputEvent& e);
};

class CheckboxBehavior : public ButtonBehavior {
 public:
  void attach(GuiElement* element) override;
  void onClick(GuiElement* element, NewGuiInputEvent& e) override;
};

class RadioButtonBehavior : public ButtonBehavior {
 public:
  void attach(GuiElement* element) override;
  void onClick(GuiElement* element, NewGuiInputEvent& e) override;
};

class TooltipBoxBehavior : public NewGuiEventHandler {
 public:
  TooltipBoxBehavior();
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int mode) override;
  void attach(GuiElement*) override {}
  void detach(GuiElement*) override {}
  virtual bool showTooltipAt(GuiElement* element, float x, float y);
};

class HSliderBehavior : public NewGuiEventHandler {
 public:
  HSliderBehavior();
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int mode) override;
  void attach(GuiElement* element) override;
  void detach(GuiElement* element) override;
};

class TextInputBehavior : public NewGuiEventHandler {
 public:
  TextInputBehavior();
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int mode) override;
  void attach(GuiElement* element) override;
  void detach(GuiElement* element) override;
};

// The seven in registration order, with their event masks.
struct StdBehaviorInfo {
  const char* name;
  int mask;
};
enum : int { STD_SOLID_BOX, STD_BUTTON, STD_CHECKBOX, STD_RADIO_BUTTON, STD_TOOLTIP_BOX, STD_H_SLIDER, STD_TEXT_INPUT, NUM_STD_BEHAVIORS };
extern const StdBehaviorInfo std_behavior_info[NUM_STD_BEHAVIORS];

extern NewGuiHittestHandler gui_hittest_box_handler;
extern ButtonBehavior* button_behavior;

void register_std_behaviors();

// Pressed and hovered set false, not quietly.
void clear_pressed_hovered(BaseGuiElement* el);
// True when hit testing the element's own subtree at (x, y) gives the element.
bool hits_itself(BaseGuiElement* el, float x, float y);
// Hovered (24) set true on an enter, false on a leave, else from a hit test at the input's position.
void track_hover(const NewGuiInputEvent& e, BaseGuiElement* el);
// The first child carrying any of the flags, or null.
BaseGuiElement* flagged_child(BaseGuiElement* el, int flag);
