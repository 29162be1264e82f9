/*
 * Decides which widgets a style sheet applies to and how strongly. The select_ functions each fill
 * in one criterion plus states and leave the others open; matches then tests the given ones, and
 * specificity ranks the selector by them.
 */
#include "kitSelector.h"

#include <cstring>

#include "guiProperty.h"

namespace {

// States not asked for are ignored, so a hovered selector also matches a widget that is pressed as
// well.
bool has_states(Widget* w, int states) {
  if ((states & STATE_PRESSED) && !get_gui_bool(w, GP_PRESSED)) return false;
  if ((states & STATE_CHECKED) && !get_gui_bool(w, GP_CHECKED)) return false;
  if ((states & STATE_HOVERED) && !get_gui_bool(w, GP_HOVERED)) return false;
  return !(states & STATE_DISABLED) || !w->isEnabled();
}

}  // namespace

bool KitSelector::matches(GuiElement* element) {
  // Unchecked cast: elements styled with these selectors must be Widgets.
  auto* w = static_cast<Widget*>(element);
  if (!anyKind && w->kind != kind) return false;
  if (!name.empty() && strcmp(w->name.ptr(), name.ptr()) != 0) return false;
  if (!cls.empty() && !w->hasClass(cls.ptr())) return false;
  return has_states(w, states);
}

int KitSelector::specificity() {
  // A name with one state gives 100 + 10 = 110.
  return (name.empty() ? 0 : 100) + (cls.empty() ? 0 : 10) + 10 * __builtin_popcount(unsigned(states)) +
         (anyKind ? 0 : 1);
}

KitSelector* select_kind(WidgetKind kind, int states) {
  auto* s = new KitSelector;
  s->anyKind = false;
  s->kind = kind;
  s->states = states;
  return s;
}

KitSelector* select_name(const char* name, int states) {
  auto* s = new KitSelector;
  s->name = name;
  s->states = states;
  return s;
}

KitSelector* select_class(const char* cls, int states) {
  auto* s = new KitSelector;
  s->cls = cls;
  s->states = states;
  return s;
}
