// The base of the module's GUI screens: a root element, the element that holds
// the mouse while a button is down, the hovered element and the screen's style.
// processInput turns the window's queued input into element events.
#pragma once

#include "guiElement.h"

class GuiStyle;

class BaseGuiScreen {
 public:
  BaseGuiElement* root = nullptr;      // owned
  BaseGuiElement* captured = nullptr;  // holds the mouse while a button is down
  BaseGuiElement* hovered = nullptr;
  GuiStyle* style = nullptr;

  BaseGuiScreen() = default;
  BaseGuiScreen(const BaseGuiScreen&) = delete;
  BaseGuiScreen& operator=(const BaseGuiScreen&) = delete;

  // Virtual operations in the order the module's classes define them.
  virtual ~BaseGuiScreen();
  virtual void processInputEvent(NewGuiInputEvent& e, GuiElement* target);
  virtual void afterRestyle() {}
  virtual void resetState();
  // The module is being unbound: by default the screen queues its own destruction.
  virtual void moduleUnlinked();
  // Told by the module binding that e is being destroyed: drop what refers to it.
  virtual void elementDestroyed(BaseGuiElement* e) = 0;

  // Reads every queued input event; then the hover reset and the tooltip query.
  void processInput();
  void restyle();
  // The root laid out over the back buffer, one layout unit a thousandth of its height.
  void setGeometry();

 private:
  BaseGuiElement* targetOf(NewGuiInputEvent& e);
  void moveHover(NewGuiInputEvent& e, BaseGuiElement* h);
  void queryTooltip();
};

extern BaseGuiScreen* cur_game_screen;  // set by the module
