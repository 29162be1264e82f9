// Dispatch of events through an element tree, and hit testing.
#pragma once

#include "guiElement.h"

// Null el gives 0. stop bounds the walk up the tree in modes 0 and 1.
int send_event(NewGuiEvent& e, BaseGuiElement* el, int mode, BaseGuiElement* stop);
// The root in depth-first mode, then (when it did not handle e) each child
// depth-first until one does.
int send_to_tree(NewGuiEvent& e, BaseGuiElement* root);
// The element that claims (x, y), or null.
BaseGuiElement* hit_test(BaseGuiElement* root, float x, float y);
