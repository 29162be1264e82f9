// The events dispatched through GUI element trees. Each event kind is one bit,
// so an element's event mask (the OR of its behaviours' masks) tells at once
// whether any of them listens.
#pragma once

#include "input.h"

struct BaseGuiElement;

enum : int {
  GUI_EV_NOTIFY = 1,  // from the module; code 1 slider value set, code 2 text replaced
  GUI_EV_HITTEST = 2,
  GUI_EV_KEY = 4,
  GUI_EV_ENTER = 16,
  GUI_EV_LEAVE = 32,
  GUI_EV_BUTTON_UP = 64,
  GUI_EV_BUTTON_DOWN = 128,
  GUI_EV_MOUSE_MOVE = 256,
  GUI_EV_WHEEL = 512,
  GUI_EV_RESET = 1024,  // drop pressed and hovered states
  GUI_EV_TOOLTIP = 2048,
};

// Handler results.
enum : int {
  GUI_NOT_HANDLED = 0,
  GUI_HANDLED = 1,
  GUI_DECLINED = 2,  // this element and its subtree decline; siblings go on
};

// Dispatch modes of send_event.
enum : int {
  GUI_SEND_DOWN_CHAIN = 0,  // outermost ancestor (or stop) first, the element last
  GUI_SEND_BUBBLE = 1,      // the element, then its ancestors
  GUI_SEND_ONLY = 2,
  GUI_SEND_DEPTH_FIRST = 3,
};

enum : int {
  NOTIFY_SLIDER_VALUE = 1,
  NOTIFY_TEXT_REPLACED = 2,
};

struct NewGuiEvent {
  int type;
  explicit NewGuiEvent(int t) : type(t) {}
  virtual ~NewGuiEvent() = default;
};

struct NewGuiNotifyEvent : NewGuiEvent {
  int code;
  explicit NewGuiNotifyEvent(int c) : NewGuiEvent(GUI_EV_NOTIFY), code(c) {}
};

struct NewGuiHittestEvent : NewGuiEvent {
  float x, y;
  BaseGuiElement* result = nullptr;  // the element that claimed the point
  NewGuiHittestEvent(float x_, float y_) : NewGuiEvent(GUI_EV_HITTEST), x(x_), y(y_) {}
};

struct NewGuiInputEvent : NewGuiEvent {
  InputEvent input;
  explicit NewGuiInputEvent(const InputEvent& e, int t = 0) : NewGuiEvent(t), input(e) {}
};

struct NewGuiTooltipEvent : NewGuiEvent {
  float x, y;  // mouse position
  NewGuiTooltipEvent(float x_, float y_) : NewGuiEvent(GUI_EV_TOOLTIP), x(x_), y(y_) {}
};
