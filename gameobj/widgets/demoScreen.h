// The module's demonstration menu: buttons, a check box, a radio group, a
// slider, a text input, a key box and a tooltip, with its style sheets.
#pragma once

#include "guiStyle.h"
#include "kitScreen.h"

// What the demo's actions did, for whoever shows or checks it.
struct DemoState {
  int playClicks = 0;
  bool sound = false;
  int quality = -1;
  double volume = 0;
  String playerName;
};
extern DemoState demo_state;

KitScreen* build_demo_screen();
void add_demo_sheets(GuiStyle& style);
// The behaviours registered and the primitives' shaders loaded.
void init_widget_kit();
