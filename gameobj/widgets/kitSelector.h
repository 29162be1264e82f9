// The module's selectors: a widget kind, a name, a class and states, each
// optional; all given must hold. Specificity: 100 for a name, 10 for a class
// and for each state, 1 for a kind, so a named widget's sheet beats a class's,
// which beats a kind's.
#pragma once

#include "guiStyle.h"
#include "widget.h"

enum : int {
  STATE_PRESSED = 1,   // property 22
  STATE_CHECKED = 2,   // property 23
  STATE_HOVERED = 4,   // property 24
  STATE_DISABLED = 8,  // isEnabled false
};

class KitSelector : public GuiSelector {
 public:
  bool anyKind = true;
  WidgetKind kind = WidgetKind::Panel;
  String name, cls;
  int states = 0;

  bool matches(GuiElement* element) override;
  int specificity() override;
};

// "kind.class:state" pieces as the module's sheets name them.
KitSelector* select_kind(WidgetKind kind, int states = 0);
KitSelector* select_name(const char* name, int states = 0);
KitSelector* select_class(const char* cls, int states = 0);
