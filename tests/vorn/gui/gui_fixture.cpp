/*
 * Builds and searches the named test trees, records events and tooltip calls, and puts the global
 * GUI state back to a known start around each test. Derived fixtures delete their trees before
 * calling the base TearDown, which then drains the destruction queue.
 */
#include "gui_fixture.h"

#include "gen/gameobjFuncTable.h"
#include "guiQueue.h"

TooltipCalls tooltip_calls;

void on_gui_element_destroyed(BaseGuiElement*) {}

namespace {

// The module's tooltip entries, as the runtime's calls reach them.
void record_hide() { tooltip_calls.hides++; }
void record_show(const char* text, __m128) {
  tooltip_calls.shows++;
  tooltip_calls.text = text;
}

}  // namespace

// Logs before looking up the answer, so elements that decline show up too. The cast is unchecked:
// attach this to TestElement objects only.
int LogBehavior::handleEvent(NewGuiEvent& e, BaseGuiElement* el, int mode) {
  auto* t = static_cast<TestElement*>(el);
  log.push_back(t->name + ":" + std::to_string(e.type) + ":" + std::to_string(mode));
  auto it = t->results.find(e.type);
  return it == t->results.end() ? 0 : it->second;
}

TestElement* element(const char* name, __m128 rect, std::vector<BaseGuiElement*> children) {
  auto* e = new TestElement(name);
  e->rect = e->innerRect = rect;
  for (BaseGuiElement* c : children) e->addChild(c);
  return e;
}

// Depth first, first match wins. Tests use the result without a null check, so the name must
// exist.
TestElement* find(BaseGuiElement* root, const std::string& name) {
  auto* t = static_cast<TestElement*>(root);
  if (t->name == name) return t;
  for (BaseGuiElement* c : root->children)
    if (TestElement* f = find(c, name)) return f;
  return nullptr;
}

InputEvent input(int type, float x, float y, int flags, int key, int ch) {
  InputEvent e = {};
  e.type = type, e.x = x, e.y = y, e.flags = flags, e.key = key, e.ch = ch;
  return e;
}

void GuiTest::SetUp() {
  clear_input();
  clear_behaviors();
  mouse_over = true;
  mouse_blocked = false;
  mouse_pos[0] = mouse_pos[1] = 0;
  tooltip_calls = {};
  gameobj_func_table.show_tooltip = record_show;
  gameobj_func_table.hide_tooltip = record_hide;
}

void GuiTest::TearDown() {
  gameobj_func_table.show_tooltip = nullptr;
  gameobj_func_table.hide_tooltip = nullptr;
  clear_input();
  clear_behaviors();
  destroy_queued_gui_elements();
}
