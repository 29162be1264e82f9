/*
 * Makes heap nodes for style properties and chains them through their next pointers into sheets.
 */
#include "kitStyle.h"

BaseGuiProperty* prop(int id, float v) { return new GuiProperty<float>(id, v); }
BaseGuiProperty* prop(int id, D3dColor c) { return new GuiProperty<D3dColor>(id, c); }
BaseGuiProperty* prop(int id, __m128 box) { return new GuiProperty<__m128>(id, box); }
BaseGuiProperty* prop(int id, bool v) { return new GuiProperty<bool>(id, v); }
BaseGuiProperty* behaviors(const char* names) { return new GuiBehaviorsProperty(names); }
BaseGuiProperty* transition(GuiTransition* t, const char* ids) { return new GuiTransitionProperty(t, ids); }

void add_sheet(GuiStyle& style, GuiSelector* selector, std::initializer_list<BaseGuiProperty*> props) {
  BaseGuiProperty* first = nullptr;
  // Points at the link to fill, so order is kept and an empty list passes null. A node can be in
  // one sheet only, because its next is overwritten.
  BaseGuiProperty** tail = &first;
  for (BaseGuiProperty* p : props) {
    *tail = p;
    tail = &p->next;
  }
  style.addSheet(selector, first);
}
