/*
 * Works out which property nodes and behaviours an element gets from the sheets. A restyle lists
 * the matching sheets, sorts them from low to high specificity and applies them in that order to
 * temporary slots, which replace the element's own only if some slot differs. The slots point at
 * nodes the sheets own, without a copy. The list of matches is shared by all calls, which works
 * because an element is done with it before its children are visited.
 */
#include "guiStyle.h"

#include "guiBehavior.h"
#include "guiProperty.h"

GuiStyle common_style, spells_style, tooltip_style;

namespace {

// Indices of the sheets matching the element being restyled; reused.
DynArray<int> matching;

// The index breaks ties, so the result doesn't depend on the sort being stable: specificities 10,
// 5, 10 at indices 0, 1, 2 give the order 1, 0, 2.
int by_specificity(void* ctx, const void* a, const void* b) {
  const DynArray<GuiStyle::Sheet>& sheets = *static_cast<DynArray<GuiStyle::Sheet>*>(ctx);
  int ia = *static_cast<const int*>(a), ib = *static_cast<const int*>(b);
  int sa = sheets[ia].specificity, sb = sheets[ib].specificity;
  if (sa != sb) return sa < sb ? -1 : 1;
  return ia < ib ? -1 : ia > ib;
}

void append_named_behaviors(GuiElement* el, const char* names) {
  for (const char* n = names; *n; n += strlen(n) + 1) append_behavior(el, get_behavior(n));
}

void set_transitions(const GuiTransitionProperty* p, GuiTransition** transitions) {
  auto s = reinterpret_cast<const unsigned char*>(p->ids);
  if (!*s) {
    for (int k = 0; k < NUM_GUI_PROPS; k++) transitions[k] = p->transition;
    return;
  }
  // Ids are stored plus one because a zero byte ends the list: byte 19 sets slot 18.
  for (; *s; s++) {
    ASSERT(*s>0 && *s<=NUM_GUI_PROPS);
    transitions[*s - 1] = p->transition;
  }
}

bool slots_differ(const GuiElement* el, const GuiPropSlot* slots) {
  for (int k = 0; k < NUM_GUI_PROPS; k++)
    if (el->props[k] != slots[k]) return true;
  return false;
}

// New slots in; animations restarted for the animated ids with a transition.
void store_slots(GuiElement* el, const GuiPropSlot* slots, GuiTransition* const* transitions) {
  __m128 old[NUM_GUI_PROPS];
  for (int k = 0; k < NUM_GUI_PROPS; k++) {
    // The old value has to be read before the slot is overwritten; the second loop starts the new
    // animations from it.
    old[k] = gui_prop_vec4(k, el->props[k].get());
    delete el->anims[k];
    el->anims[k] = nullptr;
    el->props[k] = slots[k];
  }
  for (int k = 0; k < NUM_GUI_PROPS; k++) {
    if (!gui_prop_info[k].animated || !transitions[k]) continue;
    el->anims[k] = transitions[k]->clone();
    el->anims[k]->start(old[k]);
  }
}

}  // namespace

void GuiStyle::addSheet(GuiSelector* selector, BaseGuiProperty* properties) {
  // Specificity is asked for once, here; a selector that changes it later is not sorted anew.
  sheets.push({selector, properties, selector->specificity()});
}

void GuiStyle::clear() {
  for (Sheet& s : sheets) {
    delete s.selector;
    delete s.properties;
  }
  sheets.clear();
}

void GuiStyle::collectMatching(GuiElement* el) {
  matching.eraseAll();
  for (int i = 0; i < sheets.size(); i++)
    if (sheets[i].selector->matches(el)) matching.push(i);
  matching.sort(by_specificity, &sheets);
}

void GuiStyle::applySheet(const Sheet& s, GuiElement* el, GuiPropSlot* slots, GuiTransition** transitions) {
  for (BaseGuiProperty* p = s.properties; p; p = p->next) {
    if (p->id == GUI_PROP_BEHAVIORS) {
      append_named_behaviors(el, static_cast<GuiBehaviorsProperty*>(p)->names);
    } else if (p->id == GUI_PROP_TRANSITION) {
      set_transitions(static_cast<GuiTransitionProperty*>(p), transitions);
    } else {
      ASSERT(p->id>=0 && p->id<NUM_GUI_PROPS);
      // Sheets arrive lowest first, so the last write wins: if sheets of specificity 1 and 5 both
      // set id 18, the slot ends with the node of the second.
      if (!slots[p->id].isLocal()) slots[p->id].bits = reinterpret_cast<uintptr_t>(p);
    }
  }
}

void GuiStyle::restyle(GuiElement* el, bool force) {
  if (!el) return;
  if (force || el->styleDirty) {
    collectMatching(el);
    GuiPropSlot slots[NUM_GUI_PROPS];
    GuiTransition* transitions[NUM_GUI_PROPS] = {};
    // Sheet slots start empty, so a property whose sheet no longer matches falls back to its
    // default.
    for (int k = 0; k < NUM_GUI_PROPS; k++) slots[k].bits = el->props[k].isLocal() ? el->props[k].bits : 0;
    int firstNew = el->behaviors.size();
    for (int i : matching) applySheet(sheets[i], el, slots, transitions);
    // With equal slots the store is skipped, and running animations go on undisturbed.
    if (slots_differ(el, slots)) store_slots(el, slots, transitions);
    // Attached once the slots are in, so an attach sees this restyle's values
    // and the locals it sets stay.
    for (int i = firstNew; i < el->behaviors.size(); i++) el->behaviors[i]->attach(el);
    // Cleared after the attaches, since their setters mark the element dirty again.
    el->styleDirty = false;
    force = true;
  }
  // Children are visited even when this element was clean, so a dirty one below it is still found.
  for (int i = 0; i < el->children.size(); i++) restyle(static_cast<GuiElement*>(el->children[i]), force);
}
