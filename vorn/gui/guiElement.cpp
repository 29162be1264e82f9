/*
 * Implements the element tree's ownership, its default layout and the hand-over of events to
 * behaviours. Attaching a behaviour widens the element's event mask, and handleEvent uses that
 * mask to drop unwanted events before it tries the behaviours in attachment order. Deleting an
 * element deletes its whole subtree, but not the shared behaviours.
 */
#include "guiElement.h"

#include "guiBehavior.h"
#include "guiProperty.h"
#include "guiStyle.h"

template <class L>
static void delete_listeners(L* head) {
  while (head) {
    L* next = head->next;
    delete head;
    head = next;
  }
}

BaseGuiElement::~BaseGuiElement() {
  for (BaseGuiElement* c : children) delete c;
  // Frees the whole chain through the node's destructor; nodes owned by style sheets are not on
  // it.
  delete localProps;
  for (GuiTransition* a : anims) delete a;
  delete_listeners(pressedListeners);
  delete_listeners(releasedListeners);
  delete_listeners(clickedStateListeners);
  delete_listeners(checkedChangedListeners);
  delete_listeners(hoverChangedListeners);
  delete_listeners(clickListeners);
  delete_listeners(valueChangedListeners);
  delete_listeners(enterKeyListeners);
  delete_listeners(escapeKeyListeners);
}

__m128 BaseGuiElement::caretPosition(int) { return innerRect; }

// By default each child gets the full rectangle of its parent.
void BaseGuiElement::layout(__m128 r, float scale) {
  rect = innerRect = r;
  uiScale = scale;
  for (BaseGuiElement* c : children) c->layout(r, scale);
}

void BaseGuiElement::relayout(int) { layout(rect, uiScale); }

int BaseGuiElement::handleEvent(NewGuiEvent& e, int mode) {
  if (!(eventMask & e.type)) return GUI_NOT_HANDLED;
  // By index: a handler may attach further behaviours.
  for (int i = 0; i < behaviors.size(); i++) {
    NewGuiEventHandler* h = behaviors[i];
    if (!(h->eventMask & e.type)) continue;
    // GUI_DECLINED is non-zero as well, so it also keeps later behaviours from seeing the event.
    if (int r = h->handleEvent(e, this, mode)) return r;
  }
  return GUI_NOT_HANDLED;
}

bool append_behavior(BaseGuiElement* el, NewGuiEventHandler* handler) {
  if (!handler || el->hasBehavior(handler)) return false;
  el->behaviors.push(handler);
  el->eventMask |= handler->eventMask;
  return true;
}

void BaseGuiElement::addBehavior(NewGuiEventHandler* handler) {
  // attach runs once per element and handler, after the handler is already listed.
  if (append_behavior(this, handler)) handler->attach(static_cast<GuiElement*>(this));
}

bool BaseGuiElement::addBehavior(const char* name) {
  NewGuiEventHandler* h = get_behavior(name);
  if (!h) return false;
  addBehavior(h);
  return true;
}

// The child must not be in another element's list, since each parent deletes its children.
void BaseGuiElement::addChild(BaseGuiElement* child) {
  child->parent = this;
  children.push(child);
}

void BaseGuiElement::markStyleDirty() {
  styleDirty = true;
  if (parent) parent->styleDirty = true;
}

// For x from 0 to 10, 0 is outside and 10 inside, so two boxes sharing an edge never both contain
// a point on it.
bool gui_rect_contains(__m128 r, float x, float y) {
  return getx(r) < x && x <= getz(r) && gety(r) < y && y <= getw(r);
}
