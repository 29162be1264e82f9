/*
 * Carries one event through an element tree and stops at the first handler result that ends the
 * walk. send_event picks the walk by mode; the down-chain and depth-first walks call back into it
 * for each further element. hit_test runs a whole-tree walk and takes its answer from the event,
 * not from the return code.
 */
#include "guiDispatch.h"

static int send_down_chain(NewGuiEvent& e, BaseGuiElement* el, BaseGuiElement* stop) {
  // Recursing before handling gives the order root, A, B for a chain root-A-B, and an ancestor's
  // non-zero result keeps the event from B.
  if (el != stop && el->parent)
    if (int r = send_event(e, el->parent, GUI_SEND_DOWN_CHAIN, stop)) return r;
  return el->handleEvent(e, GUI_SEND_DOWN_CHAIN);
}

static int bubble(NewGuiEvent& e, BaseGuiElement* el, BaseGuiElement* stop) {
  for (; el; el = el->parent) {
    if (int r = el->handleEvent(e, GUI_SEND_BUBBLE)) return r;
    // Tested after the call, so stop itself still gets the event.
    if (el == stop) break;
  }
  return GUI_NOT_HANDLED;
}

static int send_children(NewGuiEvent& e, BaseGuiElement* el, BaseGuiElement* stop) {
  // By index: a handler may add children.
  for (int i = 0; i < el->children.size(); i++)
    if (int r = send_event(e, el->children[i], GUI_SEND_DEPTH_FIRST, stop)) return r;
  return GUI_NOT_HANDLED;
}

static int depth_first(NewGuiEvent& e, BaseGuiElement* el, BaseGuiElement* stop) {
  int r = el->handleEvent(e, GUI_SEND_DEPTH_FIRST);
  // Turned into 0 so that the parent's child loop goes on to the next sibling, while this subtree
  // is skipped.
  if (r == GUI_DECLINED) return GUI_NOT_HANDLED;
  if (r) return r;
  return send_children(e, el, stop);
}

int send_event(NewGuiEvent& e, BaseGuiElement* el, int mode, BaseGuiElement* stop) {
  if (!el) return GUI_NOT_HANDLED;
  switch (mode) {
    case GUI_SEND_DOWN_CHAIN:
      return send_down_chain(e, el, stop);
    case GUI_SEND_BUBBLE:
      return bubble(e, el, stop);
    case GUI_SEND_ONLY:
      return el->handleEvent(e, GUI_SEND_ONLY);
    case GUI_SEND_DEPTH_FIRST:
      return depth_first(e, el, stop);
  }
  return GUI_NOT_HANDLED;
}

// Unlike in depth_first, a root that declines ends the walk and its GUI_DECLINED is returned as it
// is.
int send_to_tree(NewGuiEvent& e, BaseGuiElement* root) {
  int r = root->handleEvent(e, GUI_SEND_DEPTH_FIRST);
  return r ? r : send_children(e, root, nullptr);
}

BaseGuiElement* hit_test(BaseGuiElement* root, float x, float y) {
  if (!root) return nullptr;
  NewGuiHittestEvent e(x, y);
  send_to_tree(e, root);
  return e.result;
}
