// "solid_box" and "tooltip_box": both ask the children first, so the
// innermost element under the point claims it.
#include "guiDispatch.h"
#include "guiProperty.h"
#include "guiStdBehaviors.h"
#include "guiTooltip.h"

// Only GUI_HANDLED ends the loop; a child that declines just passes the turn to the next. Where
// siblings overlap, the earlier one in the list wins.
static int children_first(NewGuiEvent& e, BaseGuiElement* el, int mode) {
  for (int i = 0; i < el->children.size(); i++)
    if (send_event(e, el->children[i], mode, nullptr) == GUI_HANDLED) return GUI_HANDLED;
  return GUI_NOT_HANDLED;
}

NewGuiHittestHandler::NewGuiHittestHandler() : NewGuiEventHandler(std_behavior_info[STD_SOLID_BOX].mask) {}

int NewGuiHittestHandler::handleEvent(NewGuiEvent& e, BaseGuiElement* el, int mode) {
  if (!el || e.type != GUI_EV_HITTEST || el->isHidden()) return GUI_NOT_HANDLED;
  // Asked before the element's own rectangle is tested, so a child reaching outside its parent can
  // still be hit.
  if (children_first(e, el, mode)) return GUI_HANDLED;
  auto& hit = static_cast<NewGuiHittestEvent&>(e);
  // The children have already been asked; returning 0 here would make the depth-first walk ask
  // them again.
  if (!contains(static_cast<GuiElement*>(el), hit.x, hit.y)) return GUI_DECLINED;
  hit.result = el;
  return GUI_HANDLED;
}

bool NewGuiHittestHandler::contains(GuiElement* el, float x, float y) { return gui_rect_contains(el->rect, x, y); }

TooltipBoxBehavior::TooltipBoxBehavior() : NewGuiEventHandler(std_behavior_info[STD_TOOLTIP_BOX].mask) {}

int TooltipBoxBehavior::handleEvent(NewGuiEvent& e, BaseGuiElement* el, int mode) {
  if (!el || e.type != GUI_EV_TOOLTIP) return GUI_NOT_HANDLED;
  // Declining also denies tooltips to everything below a disabled element.
  if (!el->isEnabled()) return GUI_DECLINED;
  if (children_first(e, el, mode)) return GUI_HANDLED;
  auto& q = static_cast<NewGuiTooltipEvent&>(e);
  return showTooltipAt(static_cast<GuiElement*>(el), q.x, q.y) ? GUI_HANDLED : GUI_DECLINED;
}

// The result means that the point was claimed, not that a tooltip is showing. An element without
// text hides the current tooltip and still claims the point, so its ancestors don't show theirs.
bool TooltipBoxBehavior::showTooltipAt(GuiElement* el, float x, float y) {
  if (!gui_rect_contains(el->rect, x, y)) return false;
  const char* text = get_gui_string(el, GP_TOOLTIP);
  if (*text) {
    show_tooltip(text, el->rect);
  } else {
    hide_tooltip();
  }
  return true;
}
