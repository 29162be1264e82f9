/*
 * Exercises the style engine on a small root, mid and leaf tree: sheets pair a selector with a
 * chain of properties, and a restyle walks the tree and settles each element's values, behaviours
 * and animations. Stub selectors and a stub transition count their calls in globals, so tests can
 * check how much work a restyle did as well as what it produced. A test adds sheets, restyles,
 * changes a condition or a local value, and restyles again. Flipping a selector's condition marks
 * no element dirty, so the second pass needs either a dirty mark or force.
 */
#include <functional>

#include "guiProperty.h"
#include "guiStdBehaviors.h"
#include "guiStyle.h"
#include "gui_fixture.h"

namespace {

int match_calls = 0;

struct FuncSelector : GuiSelector {
  std::function<bool(GuiElement*)> f;
  int spec;
  FuncSelector(std::function<bool(GuiElement*)> fn, int s) : f(std::move(fn)), spec(s) {}
  bool matches(GuiElement* e) override {
    match_calls++;
    return f(e);
  }
  int specificity() override { return spec; }
};

// The cast is unchecked, so every element in the styled tree must be a TestElement. The lambda
// keeps only the pointer; string literals live long enough.
GuiSelector* named(const char* name, int spec = 1) {
  return new FuncSelector([name](GuiElement* e) { return static_cast<TestElement*>(e)->name == name; }, spec);
}
// Holds the caller's flag by reference, so a test can flip it between restyles. The flag must
// outlive every restyle that uses the selector, so never pass a temporary.
GuiSelector* when(const bool& on, int spec = 1) {
  return new FuncSelector([&on](GuiElement*) { return on; }, spec);
}

int transition_clones = 0, transition_starts = 0;

// Shows the value it started from until its target is asked for with dt >= 1.
struct StepTransition : GuiTransition {
  __m128 from = vzero();
  void start(__m128 f) override {
    transition_starts++;
    from = f;
  }
  __m128 value(__m128 target, float dt) override { return dt >= 1 ? target : from; }
  GuiTransition* clone() override {
    transition_clones++;
    // The copy does not inherit the start value: it holds zero until start() is called.
    return new StepTransition;
  }
};

BaseGuiProperty* chain(std::vector<BaseGuiProperty*> props) {
  // Writing i + 1 < size() rather than i < size() - 1 keeps an empty vector from wrapping round to
  // a huge unsigned bound.
  for (size_t i = 0; i + 1 < props.size(); i++) props[i]->next = props[i + 1];
  return props.empty() ? nullptr : props[0];
}

BaseGuiProperty* fl(int id, float v) { return new GuiProperty<float>(id, v); }

class Styles : public GuiTest {
 protected:
  GuiStyle style;
  BaseGuiElement* root = nullptr;
  TestElement* leaf = nullptr;
  void SetUp() override {
    GuiTest::SetUp();
    register_std_behaviors();
    root = element("root", vzero(), {element("mid", vzero(), {element("leaf", vzero())})});
    leaf = find(root, "leaf");
    // These are globals that outlive a fixture, so counts from the previous test would leak in
    // without the reset.
    match_calls = transition_clones = transition_starts = 0;
  }
  void TearDown() override {
    delete root;
    GuiTest::TearDown();
  }
  void restyle(bool force = false) { style.restyle(static_cast<GuiElement*>(root), force); }
};

TEST_F(Styles, SpecificityThenSheetOrderThenLocals) {
  // Added first, yet its 7 beats the later sheet's 1 for id 3, because specificity 2 outranks
  // order. Id 5 has only equal specificities, so the last value, 3, wins.
  style.addSheet(named("leaf", 2), fl(3, 7));
  style.addSheet(named("leaf"), chain({fl(3, 1), fl(5, 1)}));
  style.addSheet(named("leaf"), chain({fl(5, 2), fl(5, 3)}));  // later in a chain wins too
  style.addSheet(named("leaf"), fl(6, 4));
  restyle();
  EXPECT_EQ(get_gui_float(leaf, 3), 7);
  EXPECT_EQ(get_gui_float(leaf, 5), 3);
  EXPECT_EQ(get_gui_float(leaf, 6), 4);
  // A local beats even the specificity 2 sheet. Setting it also marks the leaf dirty, so the
  // unforced restyle below reaches it.
  set_gui_prop(leaf, 3, 9.0f);
  set_gui_prop(leaf, 6, 8.0f);
  restyle();
  EXPECT_EQ(get_gui_float(leaf, 3), 9);
  EXPECT_EQ(get_gui_float(leaf, 6), 8);
  EXPECT_EQ(get_gui_float(leaf, 5), 3);
}

TEST_F(Styles, DefaultsComeFromTheTable) {
  EXPECT_EQ(uint32_t(get_gui_colour(leaf, 2)), 0x44000000u);
  EXPECT_EQ(uint32_t(get_gui_colour(leaf, 11)), 0xFFFFFFFFu);
  EXPECT_EQ(get_gui_float(leaf, 10), 30);
  EXPECT_EQ(get_gui_float(leaf, 33), 100);
  EXPECT_EQ(get_gui_float(leaf, 34), 1);
  EXPECT_EQ(getw(get_gui_box(leaf, 19)), 10);
  EXPECT_EQ(get_gui_double(leaf, GP_MAX), 1);
  EXPECT_EQ(get_gui_int(leaf, GP_CARET), 0);
  EXPECT_STREQ(get_gui_string(leaf, GP_TEXT), "");
}

TEST_F(Styles, UnregisteredBehaviourIsSkippedAndNoneIsEverDetached) {
  bool on = true;
  // Names are separated by NULs. The unknown one in the middle shows that skipping it does not end
  // the list.
  style.addSheet(when(on), new GuiBehaviorsProperty("solid_box\0no_such\0button\0"));
  restyle();
  // The cast gives the braced list a single element type, which the loop needs to deduce it.
  for (BaseGuiElement* e : {root, root->children[0], static_cast<BaseGuiElement*>(leaf)}) {
    ASSERT_EQ(e->behaviors.size(), 2);
    EXPECT_EQ(e->behaviors[0], get_behavior("solid_box"));
    EXPECT_EQ(e->behaviors[1], get_behavior("button"));
    EXPECT_EQ(e->eventMask, std_behavior_info[STD_SOLID_BOX].mask | std_behavior_info[STD_BUTTON].mask);
  }
  on = false;
  // The sheet no longer matches anything, but behaviours already attached stay.
  restyle(true);
  EXPECT_EQ(leaf->behaviors.size(), 2);
}

TEST_F(Styles, TransitionsStartOnlyForAnimatedIdsOfAChangedElement) {
  struct Case {
    const char* what;
    const char* ids;
    std::vector<int> animated;
  };
  std::vector<int> every;
  for (int k = 0; k < NUM_GUI_PROPS; k++)
    if (gui_prop_info[k].animated) every.push_back(k);
  ASSERT_EQ(every.size(), 22u);
  const Case cases[] = {
      {"empty list: every animated id", "", every},
      // Bytes are id + 1: ids 3, 22, 27, 30 and 31.
      {"listed ids; 22 to 30 never", "\x04\x17\x1c\x1f\x20", {3, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    style.clear();
    // A fresh tree per case keeps animations started by the previous case out of the count.
    delete root;
    root = element("root", vzero(), {element("leaf", vzero())});
    leaf = find(root, "leaf");
    style.addSheet(named("leaf"),
                   chain({new GuiTransitionProperty(new StepTransition, c.ids), fl(3, 1),
                          new GuiProperty<bool>(GP_CHECKED, true)}));
    restyle();
    std::vector<int> animated;
    for (int k = 0; k < NUM_GUI_PROPS; k++)
      if (leaf->anims[k]) animated.push_back(k);
    EXPECT_EQ(animated, c.animated);
  }
}

TEST_F(Styles, AnimationStartsAtTheOldValueAndShowsOnRequest) {
  bool big = false;
  style.addSheet(named("leaf"), chain({new GuiTransitionProperty(new StepTransition, "\x04"), fl(3, 1)}));
  // This matches every element, but only the leaf has a transition. At specificity 2 its 5
  // replaces the leaf's 1, giving the animation a start of 1 and a target of 5.
  style.addSheet(when(big, 2), fl(3, 5));
  restyle();
  big = true;
  leaf->markStyleDirty();
  restyle();
  EXPECT_EQ(get_gui_float(leaf, 3), 5);
  EXPECT_EQ(get_gui_float(leaf, 3, true), 1);  // frame_dt is 0: still at the start
  // Nothing changed: the running animation stays.
  int starts = transition_starts;
  restyle(true);
  EXPECT_EQ(transition_starts, starts);
  EXPECT_EQ(get_gui_float(leaf, 3, true), 1);
}

TEST_F(Styles, ChangingOnlyTheTransitionStartsNothing) {
  bool withTransition = false;
  style.addSheet(named("leaf"), fl(3, 1));
  // Adds a transition but alters no value, so the element does not count as changed and nothing is
  // cloned.
  style.addSheet(when(withTransition), new GuiTransitionProperty(new StepTransition, ""));
  restyle();
  withTransition = true;
  restyle(true);
  EXPECT_EQ(transition_clones, 0);
  for (GuiTransition* a : leaf->anims) EXPECT_EQ(a, nullptr);
}

TEST_F(Styles, SettingALocalToItsValueKeepsTheDirtyFlag) {
  restyle(true);
  BaseGuiElement* mid = leaf->parent;
  ASSERT_FALSE(leaf->styleDirty || mid->styleDirty);
  // A changed local marks the ancestor as well as the leaf.
  set_gui_prop(leaf, 3, 2.0f);
  EXPECT_TRUE(leaf->styleDirty && mid->styleDirty);
  restyle();
  set_gui_prop(leaf, 3, 2.0f);
  EXPECT_FALSE(leaf->styleDirty || mid->styleDirty);
  set_gui_prop(leaf, 3, 4.0f, true);  // quiet
  EXPECT_FALSE(leaf->styleDirty || mid->styleDirty);
  EXPECT_EQ(get_gui_float(leaf, 3), 4);
}

TEST_F(Styles, CleanSubtreesAreNotMatched) {
  style.addSheet(named("leaf"), fl(3, 1));
  restyle(true);
  match_calls = 0;
  restyle();
  EXPECT_EQ(match_calls, 0);
  // Set directly, so mid stays clean and the one sheet is tried on the leaf alone: one call.
  leaf->styleDirty = true;
  restyle();
  EXPECT_EQ(match_calls, 1);
  // Mid and leaf are each tried once, taking the running total from 1 to 3; root is still skipped.
  root->children[0]->styleDirty = true;  // a dirty element restyles its subtree
  restyle();
  EXPECT_EQ(match_calls, 3);
}

TEST_F(Styles, CheckBoxKeepsTheCheckedValueItTookOverAtAttach) {
  bool on = true;
  style.addSheet(named("leaf"), new GuiBehaviorsProperty("checkbox\0"));
  style.addSheet(when(on), new GuiProperty<bool>(GP_CHECKED, true));
  restyle();
  EXPECT_TRUE(leaf->props[GP_CHECKED].isLocal());
  EXPECT_TRUE(get_gui_bool(leaf, GP_CHECKED));
  // Attaching made the value local, so it survives the loss of the sheet that supplied it.
  on = false;
  restyle(true);
  EXPECT_TRUE(get_gui_bool(leaf, GP_CHECKED));
}

TEST_F(Styles, TransitionIdOutOfRangeIsFatal) {
  // The byte is 37, which stands for id 36. EXPECT_EXIT runs the restyle in a child process, so
  // the exit does not end the test run.
  style.addSheet(named("leaf"), new GuiTransitionProperty(new StepTransition, "\x25"));
  EXPECT_EXIT(restyle(), ::testing::ExitedWithCode(100), "NUM_GUI_PROPS");
}

}  // namespace
