/*
 * Checks the standard GUI behaviors by attaching them to test elements by name, sending events,
 * and comparing properties and listener calls with what is expected. Mouse input mostly goes
 * through the queue and the screen's processInput, while keys, notifications and resets are sent
 * straight to an element or tree. The Behaviors fixture builds the root element and the helpers,
 * and Slider and TextInput extend it with a control laid out in round numbers. Rectangles of
 * elements are in pixels, whereas the boxes of thumb and caret are in units, pixels divided by
 * uiScale.
 */
#include "guiDispatch.h"
#include "guiProperty.h"
#include "guiStdBehaviors.h"
#include "gui_fixture.h"

namespace {

constexpr int L = INPUT_LBUTTON, R = INPUT_RBUTTON;

// Characters 8 pixels apart from the inner rect's left edge.
struct TextElement : TestElement {
  using TestElement::TestElement;
  __m128 caretPosition(int i) override { return make_vec4(getx(innerRect) + 8.0f * float(i), 0, 0, 0); }
};

class Behaviors : public GuiTest {
 protected:
  TestScreen screen;
  TestElement* root = nullptr;

  void SetUp() override {
    GuiTest::SetUp();
    // Registration comes before the first addBehavior, since behaviors are asked for by name.
    register_std_behaviors();
    root = element("root", make_vec4(0, 0, 1000, 1000));
    root->addBehavior("solid_box");
    screen.root = root;
  }
  TestElement* add(TestElement* parent, TestElement* e, std::initializer_list<const char*> behaviors) {
    parent->addChild(e);
    e->addBehavior("solid_box");
    // A behavior that cannot be added fails the test here and does not show up later as a missing
    // reaction.
    for (const char* b : behaviors) EXPECT_TRUE(e->addBehavior(b));
    return e;
  }
  // Queues the whole list and then processes it in one pass. An empty list still runs a pass,
  // which the tooltip test uses.
  void run(std::vector<InputEvent> events) {
    for (const InputEvent& e : events) queue_input_event(e);
    screen.processInput();
  }
};

TEST_F(Behaviors, ButtonClicksOnlyOnAReleaseInsideWithNoOtherButtonDown) {
  struct Case {
    const char* what;
    std::vector<InputEvent> events;
    int clicks;
    bool pressed, hovered;
    std::vector<std::string> notes;  // pressed/released/hover listener calls
  };
  // The fourth input argument holds the buttons down after the event: 0 when the left one is
  // released, or R while the right one is still held. In that last case the release neither clicks
  // nor ends the pressed state.
  const Case cases[] = {
      {"press and release inside",
       {input(INPUT_MOUSE_MOVE, 30, 30), input(INPUT_BUTTON_DOWN, 30, 30, L, 1), input(INPUT_BUTTON_UP, 30, 30, 0, 1)},
       1, false, true, {"hover 1", "pressed", "released"}},
      {"drag out and release outside",
       {input(INPUT_MOUSE_MOVE, 30, 30), input(INPUT_BUTTON_DOWN, 30, 30, L, 1), input(INPUT_MOUSE_MOVE, 300, 300, L),
        input(INPUT_BUTTON_UP, 300, 300, 0, 1)},
       0, false, false, {"hover 1", "pressed", "hover 0", "released"}},
      {"drag out and back, release inside",
       {input(INPUT_MOUSE_MOVE, 30, 30), input(INPUT_BUTTON_DOWN, 30, 30, L, 1), input(INPUT_MOUSE_MOVE, 300, 300, L),
        input(INPUT_MOUSE_MOVE, 30, 30, L), input(INPUT_BUTTON_UP, 30, 30, 0, 1)},
       1, false, true, {"hover 1", "pressed", "hover 0", "released", "hover 1", "pressed", "released"}},
      {"release with the other button still down",
       {input(INPUT_MOUSE_MOVE, 30, 30), input(INPUT_BUTTON_DOWN, 30, 30, L | R, 1), input(INPUT_BUTTON_UP, 30, 30, R, 1)},
       0, true, true, {"hover 1", "pressed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestElement* btn = add(root, element("btn", make_vec4(10, 10, 50, 50)), {"button"});
    int clicks = 0, key = 0;
    std::vector<std::string> notes;
    add_listener(btn->clickListeners, [&](BaseGuiElement*, int k) { clicks++, key = k; });
    add_listener(btn->pressedListeners, [&] { notes.push_back("pressed"); });
    add_listener(btn->releasedListeners, [&] { notes.push_back("released"); });
    add_listener(btn->hoverChangedListeners, [&](BaseGuiElement*, bool h) { notes.push_back(h ? "hover 1" : "hover 0"); });
    run(c.events);
    EXPECT_EQ(clicks, c.clicks);
    // The listener receives the 1 passed as the last argument of the button events. Without a
    // click, key keeps its initial 0.
    EXPECT_EQ(key, clicks ? 1 : 0);
    EXPECT_EQ(get_gui_bool(btn, GP_PRESSED), c.pressed);
    EXPECT_EQ(get_gui_bool(btn, GP_HOVERED), c.hovered);
    // The order counts too: dragging out ends the hover before it reports the release. Coming back
    // with the button held reports pressed again, so one click can follow two pressed notes.
    EXPECT_EQ(notes, c.notes);
    // The last case ends with the button still pressed, so the screen's state is reset and the
    // child list emptied before the element is deleted. Otherwise pointers to it could remain.
    screen.resetState();
    root->children.eraseAll();
    delete btn;
  }
}

TEST_F(Behaviors, ResetDropsPressedAndHoveredAndReleases) {
  TestElement* btn = add(root, element("btn", make_vec4(10, 10, 50, 50)), {"button"});
  int released = 0;
  add_listener(btn->releasedListeners, [&] { released++; });
  run({input(INPUT_MOUSE_MOVE, 30, 30), input(INPUT_BUTTON_DOWN, 30, 30, L, 1)});
  NewGuiEvent reset(GUI_EV_RESET);
  // The return value 0 means that the button reacts to the reset without claiming the event.
  EXPECT_EQ(send_to_tree(reset, root), 0);
  EXPECT_FALSE(get_gui_bool(btn, GP_PRESSED) || get_gui_bool(btn, GP_HOVERED));
  EXPECT_EQ(released, 1);
}

TEST_F(Behaviors, CheckBoxAndRadioGroup) {
  TestElement* box = add(root, element("box", make_vec4(10, 10, 50, 50)), {"checkbox"});
  TestElement* group = add(root, element("group", make_vec4(100, 0, 400, 100)), {});
  TestElement* r1 = add(group, element("r1", make_vec4(110, 10, 150, 50)), {"radio_button"});
  TestElement* r2 = add(group, element("r2", make_vec4(160, 10, 200, 50)), {"radio_button"});
  TestElement* other = add(group, element("other", make_vec4(210, 10, 250, 50)), {"checkbox"});
  std::vector<std::string> changes;
  for (TestElement* e : {box, r1, r2, other})
    add_listener(e->checkedChangedListeners, [&changes, e](bool v) { changes.push_back(e->name + (v ? "=1" : "=0")); });
  bool clickedState = false;
  add_listener(box->clickedStateListeners, [&](bool v) { clickedState = v; });
  auto click = [&](float x) {
    run({input(INPUT_MOUSE_MOVE, x, 30), input(INPUT_BUTTON_DOWN, x, 30, L, 1), input(INPUT_BUTTON_UP, x, 30, 0, 1)});
  };
  click(30);
  EXPECT_TRUE(get_gui_bool(box, GP_CHECKED));
  EXPECT_TRUE(clickedState);
  click(230);  // other is on
  click(130);  // r1
  click(180);  // r2
  // A click on a radio button reports each radio button of the group in child order, even one that
  // was already off: r1 gives "r1=1" and "r2=0". The checkbox in the same group is left alone.
  EXPECT_EQ(changes, (std::vector<std::string>{"box=1", "other=1", "r1=1", "r2=0", "r1=0", "r2=1"}));
  EXPECT_FALSE(get_gui_bool(r1, GP_CHECKED));
  EXPECT_TRUE(get_gui_bool(r2, GP_CHECKED));
  EXPECT_TRUE(get_gui_bool(other, GP_CHECKED));
}

// Inner rect 100..300 at scale 2, thumb 20 pixels wide: a track of 180 pixels.
class Slider : public Behaviors {
 protected:
  TestElement* slider = nullptr;
  TestElement* thumb = nullptr;
  void SetUp() override {
    Behaviors::SetUp();
    slider = add(root, element("slider", make_vec4(90, 10, 310, 50)), {"h_slider"});
    slider->innerRect = make_vec4(100, 10, 300, 50);
    slider->uiScale = 2;
    thumb = element("thumb", make_vec4(100, 10, 120, 50));
    thumb->flags = GUI_FLAG_THUMB;
    slider->addChild(thumb);
    // The 3 and 4 are there to be kept: dragging may change only the first and third parts of the
    // box.
    set_gui_prop(thumb, GP_BOX, make_vec4(0, 3, 0, 4));
  }
  float thumbLeft() { return getx(get_gui_box(thumb, GP_BOX)); }
};

TEST_F(Slider, DraggingFarOutGivesMinAndMaxExactly) {
  set_gui_prop(slider, GP_MIN, 0.1);
  set_gui_prop(slider, GP_MAX, 0.7);
  int changes = 0;
  add_listener(slider->valueChangedListeners, [&](BaseGuiElement*) { changes++; });
  struct Case {
    float x;
    double value;
    float left;
  };
  // The thumb is centered on the pointer, so x = 200 gives (200 - 10 - 100) / 180 = 0.5 and a left
  // edge of 0.5 * 90 = 45 units. For x = 105 the result is below 0 and is clamped to the minimum.
  // Values are compared without tolerance, so the middle one is written as a weighted sum.
  const Case cases[] = {{-5000, 0.1, 0}, {5000, 0.7, 90}, {200, 0.1 * 0.5 + 0.7 * 0.5, 45}, {105, 0.1, 0}};
  for (const Case& c : cases) {
    run({input(INPUT_MOUSE_MOVE, 150, 30), input(INPUT_BUTTON_DOWN, 150, 30, L, 1), input(INPUT_MOUSE_MOVE, c.x, 30, L)});
    EXPECT_EQ(get_gui_double(slider, GP_VALUE), c.value) << c.x;
    EXPECT_EQ(thumbLeft(), c.left) << c.x;
    __m128 box = get_gui_box(thumb, GP_BOX);
    // Left and right insets together always make up the 90 units of free track.
    EXPECT_EQ(getz(box), 90 - c.left);
    EXPECT_EQ(gety(box), 3);
    EXPECT_EQ(getw(box), 4);
    run({input(INPUT_BUTTON_UP, c.x, 30, 0, 1)});
    EXPECT_FALSE(get_gui_bool(slider, GP_PRESSED));
  }
  EXPECT_EQ(changes, 8);  // the press at 150 and the drag each change it
}

TEST_F(Slider, ValueSetFromOutsideWithAnEmptyRangeUsesARangeOfOne) {
  set_gui_prop(slider, GP_MIN, 5.0);
  set_gui_prop(slider, GP_MAX, 5.0);
  set_gui_prop(slider, GP_VALUE, 5.5);
  NewGuiNotifyEvent e(NOTIFY_SLIDER_VALUE);
  EXPECT_EQ(send_event(e, slider, GUI_SEND_ONLY, nullptr), 1);
  // With the range taken as 1, the position is (5.5 - 5) / 1 = 0.5 of 90 units.
  EXPECT_EQ(thumbLeft(), 45);
  NewGuiNotifyEvent other(NOTIFY_TEXT_REPLACED);
  // Other notifications are not handled, which the 0 shows.
  EXPECT_EQ(send_event(other, slider, GUI_SEND_ONLY, nullptr), 0);
  // Dragging with no range stays at the one value.
  run({input(INPUT_MOUSE_MOVE, 150, 30), input(INPUT_BUTTON_DOWN, 150, 30, L, 1), input(INPUT_MOUSE_MOVE, 280, 30, L)});
  EXPECT_EQ(get_gui_double(slider, GP_VALUE), 5.0);
}

// Inner rect 100..300 at scale 2; the caret child spans from the caret to the
// right edge less 10 units.
class TextInput : public Behaviors {
 protected:
  TextElement* field = nullptr;
  TestElement* caret = nullptr;
  void SetUp() override {
    Behaviors::SetUp();
    // The derived type is needed for its caretPosition, which makes the caret's place predictable
    // at 8 pixels per character.
    field = new TextElement("field");
    field->rect = make_vec4(90, 10, 310, 50);
    field->innerRect = make_vec4(100, 10, 300, 50);
    field->uiScale = 2;
    caret = element("caret", vzero());
    caret->flags = GUI_FLAG_CARET;
    field->addChild(caret);
    add(root, field, {"text_input"});
  }
  int key(int vk, int ch = 0) {
    NewGuiInputEvent e(input(INPUT_KEY_DOWN, 150, 30, 0, vk, ch), GUI_EV_KEY);
    return send_event(e, field, GUI_SEND_BUBBLE, nullptr);
  }
};

TEST_F(TextInput, EditsAtBothEndsAndAClampedCaret) {
  struct Case {
    const char* text;
    int caret, vk, ch;
    const char* after;
    int caretAfter;
  };
  // Code 8 deletes before the caret and 46 after it, 37 and 39 stop at the ends, and 36 and 35
  // jump to the start and end. A key without a character, such as 'Q' with 0, edits nothing. A
  // caret outside the text is clamped first: 9 in "abc" becomes 3, so deleting leaves "ab" with
  // the caret at 2.
  const Case cases[] = {
      {"abc", 3, 'X', 'x', "abcx", 4}, {"abc", 0, 'X', 'x', "xabc", 1}, {"abc", 0, 8, 8, "abc", 0},
      {"abc", 3, 8, 8, "ab", 2},       {"abc", 0, 37, 0, "abc", 0},     {"abc", 3, 39, 0, "abc", 3},
      {"abc", 1, 46, 0, "ac", 1},      {"abc", 3, 46, 0, "abc", 3},     {"abc", 2, 36, 0, "abc", 0},
      {"abc", 1, 35, 0, "abc", 3},     {"abc", 1, 'Q', 0, "abc", 1},    {"", 0, 8, 8, "", 0},
      {"abc", 9, 8, 8, "ab", 2},       {"abc", -4, 'X', 'x', "xabc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.caret) + " " + std::to_string(c.vk));
    set_gui_prop(field, GP_TEXT, c.text);
    set_gui_prop(field, GP_CARET, c.caret);
    // The key counts as handled even when it changes nothing.
    EXPECT_EQ(key(c.vk, c.ch), 1);
    EXPECT_STREQ(get_gui_string(field, GP_TEXT), c.after);
    EXPECT_EQ(get_gui_int(field, GP_CARET), c.caretAfter);
    __m128 box = get_gui_box(caret, GP_BOX);
    float d = 8.0f * float(c.caretAfter);
    // For a caret at 2, d is 16 pixels: the left inset is 16 / 2 = 8 units and the right one (200
    // - 16) / 2 - 10 = 82.
    EXPECT_EQ(getx(box), d / 2);
    EXPECT_EQ(getz(box), (200 - d) / 2 - 10);
  }
}

TEST_F(TextInput, EnterEscapeAndReplacedText) {
  std::vector<std::string> calls;
  add_listener(field->enterKeyListeners, [&](BaseGuiElement*) { calls.push_back("enter"); });
  add_listener(field->escapeKeyListeners, [&](BaseGuiElement*) { calls.push_back("escape"); });
  add_listener(field->valueChangedListeners, [&](BaseGuiElement*) { calls.push_back("value"); });
  set_gui_prop(field, GP_TEXT, "hello");
  key(13, 13);
  key(27, 27);
  key('A', 'a');
  // Enter and escape reach only their own listeners and do not count as a change of the text,
  // although both carry a character code.
  EXPECT_EQ(calls, (std::vector<std::string>{"enter", "escape", "value"}));
  set_gui_prop(field, GP_TEXT, "replaced text");
  NewGuiNotifyEvent e(NOTIFY_TEXT_REPLACED);
  EXPECT_EQ(send_event(e, field, GUI_SEND_ONLY, nullptr), 1);
  // The notification moves the caret to the end of the new text, which has 13 characters.
  EXPECT_EQ(get_gui_int(field, GP_CARET), 13);
  // A key up is handled but edits nothing.
  NewGuiInputEvent up(input(INPUT_KEY_UP, 150, 30, 0, 'B', 'b'), GUI_EV_KEY);
  EXPECT_EQ(send_event(up, field, GUI_SEND_ONLY, nullptr), 1);
  EXPECT_STREQ(get_gui_string(field, GP_TEXT), "replaced text");
}

TEST_F(Behaviors, TooltipBoxShowsItsTextOrHidesTheTooltip) {
  TestElement* tip = add(root, element("tip", make_vec4(10, 10, 50, 50)), {"tooltip_box"});
  // No events are queued in this test, so the pointer position comes from this global. The counts
  // below add up over the passes.
  mouse_pos[0] = mouse_pos[1] = 30;
  run({});
  EXPECT_EQ(tooltip_calls.hides, 1);  // no text
  EXPECT_EQ(tooltip_calls.shows, 0);
  set_gui_prop(tip, GP_TOOLTIP, "Casts a spell");
  run({});
  EXPECT_EQ(tooltip_calls.shows, 1);
  EXPECT_EQ(tooltip_calls.text, "Casts a spell");
  EXPECT_EQ(tooltip_calls.hides, 1);
  // A disabled element hides the tooltip even though it has a text and the pointer is still over
  // it.
  tip->enabled = false;
  run({});
  EXPECT_EQ(tooltip_calls.hides, 2);
  // Now only the position can cause the hide, because the element is enabled again and still has
  // its text.
  mouse_pos[0] = 300;
  tip->enabled = true;
  run({});
  EXPECT_EQ(tooltip_calls.hides, 3);
}

}  // namespace
