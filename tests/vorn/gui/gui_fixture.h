// Element trees for the runtime's tests: elements named for the log, a
// behaviour that logs every event it gets and answers with the element's
// configured result, a screen, and input queued as finished events.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "guiBehavior.h"
#include "guiScreen.h"

struct TestElement : GuiElement {
  std::string name;
  std::map<int, int> results;  // by event type; 0 when absent
  bool hidden = false, enabled = true;
  explicit TestElement(std::string n) : name(std::move(n)) {}
  bool isHidden() override { return hidden; }
  bool isEnabled() override { return enabled; }
};

// Logs "name:type:mode" and returns the element's result for the type.
struct LogBehavior : NewGuiEventHandler {
  std::vector<std::string> log;
  explicit LogBehavior(int mask) : NewGuiEventHandler(mask) {}
  int handleEvent(NewGuiEvent& e, BaseGuiElement* el, int mode) override;
  void attach(GuiElement*) override {}
  void detach(GuiElement*) override {}
};

struct TestScreen : BaseGuiScreen {
  std::vector<BaseGuiElement*> destroyed;
  void elementDestroyed(BaseGuiElement* e) override { destroyed.push_back(e); }
};

// An element with its rect and children.
TestElement* element(const char* name, __m128 rect, std::vector<BaseGuiElement*> children = {});
TestElement* find(BaseGuiElement* root, const std::string& name);

InputEvent input(int type, float x, float y, int flags = 0, int key = 0, int ch = 0);

// Tooltip calls the runtime made.
struct TooltipCalls {
  int hides = 0, shows = 0;
  std::string text;
};
extern TooltipCalls tooltip_calls;

// Empties the input queue and the registry and resets the mouse between tests.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
