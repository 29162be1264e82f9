/*
 * Tests the widget kit on plain values, with no frame drawn: property tables, selectors, the eased
 * transition, layout and what a screen holds. The layout tests build a widget tree under a
 * KitScreen, call setGeometry and only then read rects or draw, as both use the laid-out boxes.
 * The image's output is read back from the batch's vertices instead of pixels. Destroyed elements
 * go through the runtime's queue, which reports them to the screen in current_screen, so that
 * global must name a living screen or be null.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "d3d_device.h"
#include "easedTransition.h"
#include "guiQueue.h"
#include "guiStdBehaviors.h"
#include "kitProps.h"
#include "kitScreen.h"
#include "kitSelector.h"
#include "uiPrimitives.h"
#include "widgetKinds.h"

// Shared with the demo's tests, which declare it extern and point it at their own screen.
KitScreen* current_screen = nullptr;

// As the module binding does: every screen drops what it holds of e.
void on_gui_element_destroyed(BaseGuiElement* e) {
  // Null in the tests that put no screen up, and while a screen itself is destroyed.
  if (current_screen) current_screen->elementDestroyed(e);
}

namespace {

TEST(KitProps, TypesAgreeWithTheRuntimeAndLeaveItsIdsAlone) {
  const int runtimeIds[] = {GP_TEXT, GP_BOX, GP_PRESSED, GP_CHECKED, GP_HOVERED, GP_VALUE, GP_MIN, GP_MAX, GP_CARET,
                            GP_TOOLTIP};
  // The kit's properties live in the runtime's table beside the runtime's own, so an id used twice
  // would make one entry stand for two properties.
  for (const KitPropInfo& p : kit_props) {
    EXPECT_EQ(int(gui_prop_info[p.id].kind), int(p.kind)) << p.id;
    EXPECT_TRUE(gui_prop_info[p.id].animated) << p.id;
    for (int r : runtimeIds) EXPECT_NE(p.id, r);
  }
}

// Specificity is a sum: 100 for a name, 10 for a class, 10 for each state asked for and 1 for a
// kind. A name with two states gives 100 + 10 + 10 = 120, whether or not the widget matches.
TEST(KitSelectors, MatchAndSpecificity) {
  PushButton b("play", "widget big", "Play");
  CheckBox c("sound", "widget", "Sound");
  // The one state set here: the row asking for hovered and checked together fails, since all the
  // states asked for must hold.
  set_gui_prop(&b, GP_HOVERED, true);
  struct Case {
    const char* what;
    KitSelector* sel;
    Widget* w;
    bool matches;
    int specificity;
  };
  const Case cases[] = {
      {"kind", select_kind(WidgetKind::Button), &b, true, 1},
      {"other kind", select_kind(WidgetKind::Button), &c, false, 1},
      {"name", select_name("play"), &b, true, 100},
      {"class among several", select_class("big"), &b, true, 10},
      {"class prefix is not a class", select_class("wid"), &b, false, 10},
      {"hovered state", select_kind(WidgetKind::Button, STATE_HOVERED), &b, true, 11},
      {"pressed state not held", select_class("widget", STATE_PRESSED), &b, false, 20},
      {"two states", select_name("play", STATE_HOVERED | STATE_CHECKED), &b, false, 120},
      {"disabled", select_class("widget", STATE_DISABLED), &c, false, 20},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.sel->matches(k.w), k.matches) << k.what;
    EXPECT_EQ(k.sel->specificity(), k.specificity) << k.what;
    delete k.sel;
  }
  // A widget counts as disabled when its parent is, though its own flag was never touched.
  Panel parent;
  parent.enabled = false;
  parent.addChild(new CheckBox("inner", nullptr, ""));
  KitSelector* disabled = select_kind(WidgetKind::CheckBox, STATE_DISABLED);
  EXPECT_TRUE(disabled->matches(static_cast<Widget*>(parent.children[0])));
  delete disabled;
}

// Each call of value adds its time step to the time already run, so the calls below depend on
// their order.
TEST(KitTransition, EasesFromTheOldValueToTheTarget) {
  EasedTransition proto(0.5f);
  GuiTransition* t = proto.clone();
  t->start(make_vec4(0, 10, 20, 30));
  __m128 target = make_vec4(100, 10, 0, 30);
  // A step of zero still gives the starting value.
  EXPECT_EQ(getx(t->value(target, 0)), 0);
  __m128 half = t->value(target, 0.25f);  // smoothstep(0.5) = 0.5
  EXPECT_FLOAT_EQ(getx(half), 50);
  EXPECT_FLOAT_EQ(getz(half), 10);
  // The second quarter second completes the half: 0.25 + 0.25 = 0.5. A step past the end, as in
  // the next line, stays on the target.
  EXPECT_EQ(getx(t->value(target, 0.25f)), 100);
  EXPECT_EQ(getz(t->value(target, 1)), 0);
  delete t;
  // With no duration the target comes at once, even for a step of zero.
  EasedTransition instant(0);
  instant.start(vzero());
  EXPECT_EQ(getx(instant.value(target, 0)), 100);
}

class KitLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_wd = 400, d3d_ht = 200;  // scale 0.2
    clear_behaviors();
    register_std_behaviors();
  }
  void TearDown() override {
    // The queue is emptied while current_screen is still set, since destroying an element calls
    // back into that screen.
    destroy_queued_gui_elements();
    clear_behaviors();
    current_screen = nullptr;
  }
};

TEST_F(KitLayout, StackedChildrenInUnitsTimesScale) {
  KitScreen screen;
  auto* menu = new Panel("menu");
  menu->x = 100, menu->y = 50, menu->w = 500, menu->h = 800;
  menu->stack = true;
  // In the order left, top, right, bottom, in units like the positions.
  set_gui_prop(menu, KP_PADDING, make_vec4(10, 20, 30, 40));
  set_gui_prop(menu, KP_GAP, 50.0f);
  for (const char* n : {"a", "b"}) {
    auto* b = new PushButton(n, nullptr, n);
    b->h = 100;
    menu->addChild(b);
  }
  // Given no height, it takes what the stack leaves: b ends at 320 units, the gap brings it to
  // 370, and the inner rect ends at 810, so 74 to 162 pixels. With no width set, the children span
  // the inner rect, 110 to 570 units.
  auto* fill = new Panel("fill");
  menu->addChild(fill);
  screen.root = menu;
  screen.setGeometry();
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
  };
  // Inner rect: (100 + 10, 50 + 20) to (600 - 30, 850 - 40) units.
  const Case cases[] = {{"menu", 20, 10, 120, 170}, {"a", 22, 14, 114, 34}, {"b", 22, 44, 114, 64},
                        {"fill", 22, 74, 114, 162}};
  for (const Case& c : cases) {
    __m128 r = menu->find(c.name)->rect;
    EXPECT_FLOAT_EQ(getx(r), c.x0) << c.name;
    EXPECT_FLOAT_EQ(gety(r), c.y0) << c.name;
    EXPECT_FLOAT_EQ(getz(r), c.x1) << c.name;
    EXPECT_FLOAT_EQ(getw(r), c.y1) << c.name;
  }
}

TEST_F(KitLayout, ImageDrawsItsTextureOverTheContentBox) {
  KitScreen screen;
  // The batch's group keeps this address, so the state has to outlive the batch.
  StdRenderBatchState state(nullptr, nullptr, 0, nullptr);
  init_ui_image_state(state, nullptr, nullptr);
  auto* image = new Image("icon", nullptr, &state);
  image->x = 100, image->y = 100, image->w = 200, image->h = 100;
  image->uv = make_vec4(0, 0, 0.5f, 0.5f);
  image->tint = 0xFF8080FF;
  screen.root = image;
  screen.setGeometry();
  RenderBatch batch;
  image->draw(batch);
  ASSERT_EQ(batch.groups.size(), 2);  // the default background (see-through but drawn), then the image
  EXPECT_EQ(batch.groups[1].state, &state);
  RenderBatch::Element* e = batch.groups[1].first;
  // Six vertices of 20 bytes: two triangles, with v[0] the top left corner and v[2] the bottom
  // right.
  EXPECT_EQ(e->bytes, 120);
  UiImageVertex v[6];
  memcpy(v, e->vertices(), sizeof v);
  // Rect (20, 20)-(60, 40) less the default padding of 10 units (2 pixels).
  EXPECT_FLOAT_EQ(v[0].x, 22);
  EXPECT_FLOAT_EQ(v[0].y, 22);
  EXPECT_FLOAT_EQ(v[2].x, 58);
  EXPECT_FLOAT_EQ(v[2].y, 38);
  EXPECT_EQ(v[2].u, 0.5f);
  EXPECT_EQ(uint32_t(v[0].colour), 0xFF8080FFu);
}

TEST_F(KitLayout, ScreenDropsADestroyedWidgetItHolds) {
  auto* screen = new KitScreen;
  current_screen = screen;
  auto* root = new Panel("root");
  auto* b = new PushButton("b", nullptr, "B");
  root->addChild(b);
  screen->root = root;
  screen->hovered = b;
  screen->captured = b;
  // Takes b out of its parent first, so that root keeps no pointer to a widget the queue is about
  // to destroy.
  root->children.eraseAll();
  queue_destruction(b);
  destroy_queued_gui_elements();
  EXPECT_EQ(screen->hovered, nullptr);
  EXPECT_EQ(screen->captured, nullptr);
  queue_destruction(screen);
  // Cleared before the queue runs, or the callback would call into the screen during its own
  // destruction.
  current_screen = nullptr;
  destroy_queued_gui_elements();
}

}  // namespace
