/*
 * Checks how GUI events reach the elements of a tree, how input turns into hover, capture and key
 * events, and how deferred calls and deletions are drained. The trees carry a logging behaviour
 * that writes "name:type:mode" and answers with the result set on the element, so a test sets
 * results, sends an event and compares the log for order and early exit. Dispatch drives
 * send_event directly, HitTest asks which element claims a point, and ScreenInput puts that same
 * tree under a screen and feeds it through the global input queue. Queue, registry and mouse state
 * are global, so the fixtures must run the base SetUp first and the base TearDown last.
 */
#include <thread>

#include "guiDispatch.h"
#include "guiQueue.h"
#include "guiStdBehaviors.h"
#include "gui_fixture.h"

namespace {

constexpr int ALL_EVENTS = 0xFFFF;

// R { A { a1, a2 }, B { b1 } }, each logging into one behaviour.
class Dispatch : public GuiTest {
 protected:
  LogBehavior logger{ALL_EVENTS};
  BaseGuiElement* root = nullptr;

  // One logger serves all six elements, so its log holds the visits in the order they happened
  // across the tree. It is a fixture member and outlives the tree deleted in TearDown.
  void SetUp() override {
    GuiTest::SetUp();
    __m128 r = make_vec4(0, 0, 1, 1);
    root = element("R", r, {element("A", r, {element("a1", r), element("a2", r)}), element("B", r, {element("b1", r)})});
    for (const char* n : {"R", "A", "a1", "a2", "B", "b1"}) find(root, n)->addBehavior(&logger);
  }
  void TearDown() override {
    delete root;
    GuiTest::TearDown();
  }
};

// Mode 2 asks the element alone, 0 walks down from the outermost ancestor, 1 bubbles up and 3 goes
// depth first. A result of 2 depends on the mode: bubbling returns it like any non-zero answer,
// while depth first takes it as "skip my children" and goes on. With A answering 2 in mode 3, a1
// and a2 are missing from the log, B and b1 are still visited, and the total is 0.
TEST_F(Dispatch, SendEventModes) {
  struct Case {
    const char* what;
    int mode;
    const char* from;
    const char* stop;
    std::map<std::string, int> results;
    std::vector<std::string> order;
    int result;
  };
  const Case cases[] = {
      {"element only", 2, "A", nullptr, {{"A", 1}}, {"A"}, 1},
      {"down the chain: outermost first", 0, "a1", nullptr, {}, {"R", "A", "a1"}, 0},
      {"down the chain: an ancestor's answer ends it", 0, "a1", nullptr, {{"R", 1}}, {"R"}, 1},
      {"down the chain: stop is asked first", 0, "a1", "A", {}, {"A", "a1"}, 0},
      {"bubbling to the root", 1, "a1", nullptr, {}, {"a1", "A", "R"}, 0},
      {"bubbling: first non-zero", 1, "a1", nullptr, {{"A", 2}}, {"a1", "A"}, 2},
      {"bubbling ends after stop declines", 1, "a1", "A", {}, {"a1", "A"}, 0},
      {"depth first over the whole tree", 3, "R", nullptr, {}, {"R", "A", "a1", "a2", "B", "b1"}, 0},
      {"depth first: 2 hides the subtree, not the siblings", 3, "R", nullptr, {{"A", 2}}, {"R", "A", "B", "b1"}, 0},
      {"depth first: a handled child ends it", 3, "R", nullptr, {{"a2", 1}}, {"R", "A", "a1", "a2"}, 1},
      {"depth first: other results pass up", 3, "R", nullptr, {{"a1", 3}}, {"R", "A", "a1"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logger.log.clear();
    // Results stay on the elements from one case to the next, so they are wiped before the new
    // ones are set.
    for (const char* n : {"R", "A", "a1", "a2", "B", "b1"}) find(root, n)->results.clear();
    for (const auto& [name, r] : c.results) find(root, name)->results[GUI_EV_NOTIFY] = r;
    NewGuiNotifyEvent e(0);
    int r = send_event(e, find(root, c.from), c.mode, c.stop ? find(root, c.stop) : nullptr);
    std::vector<std::string> expected;
    // GUI_EV_NOTIFY is logged as type 1, so the first case expects "A:1:2".
    for (const std::string& n : c.order) expected.push_back(n + ":1:" + std::to_string(c.mode));
    EXPECT_EQ(logger.log, expected);
    EXPECT_EQ(r, c.result);
  }
  NewGuiNotifyEvent e(0);
  // A null start element yields 0 instead of being dereferenced.
  EXPECT_EQ(send_event(e, nullptr, 3, nullptr), 0);
}

TEST_F(Dispatch, HandleEventAsksOnlyBehavioursListeningToTheType) {
  TestElement* a = find(root, "A");
  LogBehavior keysOnly(GUI_EV_KEY), notify(GUI_EV_NOTIFY);
  // Removes the fixture's logger, which listens to everything. The mask is a separate field and is
  // zeroed by hand, so it afterwards reflects just the behaviours added here.
  a->behaviors.eraseAll();
  a->eventMask = 0;
  a->addBehavior(&keysOnly);
  NewGuiNotifyEvent e(0);
  // With this set, a logging behaviour that was asked would answer 1. The 0 that follows therefore
  // proves that the key listener was passed over, not that it declined.
  a->results[GUI_EV_NOTIFY] = 1;
  EXPECT_EQ(a->handleEvent(e, 2), 0);
  a->addBehavior(&notify);
  a->addBehavior(&keysOnly);  // already there: nothing changes
  EXPECT_EQ(a->behaviors.size(), 2);
  EXPECT_EQ(a->eventMask, GUI_EV_KEY | GUI_EV_NOTIFY);
  EXPECT_EQ(a->handleEvent(e, 2), 1);
  EXPECT_TRUE(keysOnly.log.empty());
  EXPECT_EQ(notify.log, std::vector<std::string>{"A:1:2"});
}

// Counts attach calls, which shows whether adding the same behaviour again has an effect.
struct CountingBehavior : NewGuiEventHandler {
  int attached = 0;
  CountingBehavior() : NewGuiEventHandler(GUI_EV_KEY) {}
  int handleEvent(NewGuiEvent&, BaseGuiElement*, int) override { return 0; }
  void attach(GuiElement*) override { attached++; }
  void detach(GuiElement*) override {}
};

// Adding by name looks the handler up in the registry and reports whether the name is known. It
// returns true again for a behaviour that is already there, but attaches it just once.
TEST_F(Dispatch, AddBehaviorByNameAndByHandler) {
  CountingBehavior counting, other;
  register_behavior(&counting, "counting");
  register_behavior(&other, "counting");  // the first registration stays
  EXPECT_EQ(get_behavior("counting"), &counting);
  TestElement* b = find(root, "B");
  EXPECT_FALSE(b->addBehavior("missing"));
  EXPECT_TRUE(b->addBehavior("counting"));
  EXPECT_TRUE(b->addBehavior("counting"));
  b->addBehavior(&counting);
  // The cast picks the handler overload over the name one. A null handler changes neither the list
  // nor the mask.
  b->addBehavior(static_cast<NewGuiEventHandler*>(nullptr));
  EXPECT_EQ(counting.attached, 1);
  // The two are the fixture's logger and counting. The key bit already lies within ALL_EVENTS, so
  // the mask stays as it was.
  EXPECT_EQ(b->behaviors.size(), 2);
  EXPECT_EQ(b->eventMask, ALL_EVENTS);
}

// R (0..100) { A (10..40) { a1 (20..30) }, B (60..90) }, all solid.
class HitTest : public GuiTest {
 protected:
  BaseGuiElement* root = nullptr;
  void SetUp() override {
    GuiTest::SetUp();
    root = element("R", make_vec4(0, 0, 100, 100),
                   {element("A", make_vec4(10, 10, 40, 40), {element("a1", make_vec4(20, 20, 30, 30))}),
                    element("B", make_vec4(60, 60, 90, 90))});
    for (const char* n : {"R", "A", "a1", "B"}) find(root, n)->addBehavior(&gui_hittest_box_handler);
  }
  void TearDown() override {
    delete root;
    GuiTest::TearDown();
  }
  // Names the element that claims the point, or gives "-" when none does.
  std::string hit(float x, float y) {
    BaseGuiElement* h = hit_test(root, x, y);
    return h ? static_cast<TestElement*>(h)->name : "-";
  }
};

TEST_F(HitTest, InnermostSolidElementClaimsThePoint) {
  struct Case {
    float x, y;
    const char* hit;
  };
  // The left and top edges are outside, the right and bottom edges inside.
  const Case cases[] = {{25, 25, "a1"}, {35, 35, "A"}, {5, 5, "R"},   {200, 5, "-"}, {10, 25, "R"},
                        {40, 40, "A"},  {30, 30, "a1"}, {75, 75, "B"}, {0, 0, "-"}};
  // For example (10, 25) lies on A's left edge and falls through to R, (40, 40) on A's right and
  // bottom edges still belongs to A, and (0, 0) misses even R.
  for (const Case& c : cases) EXPECT_EQ(hit(c.x, c.y), c.hit) << c.x << "," << c.y;
  find(root, "A")->hidden = true;  // a hidden element claims nothing, its children still may
  EXPECT_EQ(hit(35, 35), "R");
  EXPECT_EQ(hit(25, 25), "a1");
  EXPECT_EQ(hit_test(nullptr, 1, 1), nullptr);
}

// The screen over the hit-test tree, every element logging input events.
class ScreenInput : public HitTest {
 protected:
  TestScreen screen;
  LogBehavior logger{GUI_EV_KEY | GUI_EV_ENTER | GUI_EV_LEAVE | GUI_EV_BUTTON_UP | GUI_EV_BUTTON_DOWN |
                     GUI_EV_MOUSE_MOVE | GUI_EV_WHEEL};
  void SetUp() override {
    HitTest::SetUp();
    for (const char* n : {"R", "A", "a1", "B"}) find(root, n)->addBehavior(&logger);
    // Clearing the fixture's pointer next turns the delete in HitTest::TearDown into a no-op, so
    // the tree isn't deleted twice. Tests of this class must start their lookups from screen.root,
    // as root is null from here on.
    screen.root = root;
    root = nullptr;  // the screen owns it
  }
  // Queues the whole batch and handles it in one processInput pass, returning just what that pass
  // logged. An empty batch still runs the pass, which is how a change without any event is tested.
  std::vector<std::string> run(std::vector<InputEvent> events) {
    logger.log.clear();
    for (const InputEvent& e : events) queue_input_event(e);
    screen.processInput();
    return logger.log;
  }
  std::string name(BaseGuiElement* e) { return e ? static_cast<TestElement*>(e)->name : "-"; }
};

// In the log 16 is enter, 32 leave, 64 button up, 128 button down and 256 move. They arrive in
// mode 2, so they go to one element and its parents are not asked.
TEST_F(ScreenInput, PressDragOutAndBackThenReleaseKeepsTheCapture) {
  const int L = INPUT_LBUTTON;
  EXPECT_EQ(run({input(INPUT_MOUSE_MOVE, 35, 35)}), (std::vector<std::string>{"A:16:2", "A:256:2"}));
  EXPECT_EQ(run({input(INPUT_BUTTON_DOWN, 35, 35, L, 1)}), std::vector<std::string>{"A:128:2"});
  EXPECT_EQ(name(screen.captured), "A");
  // Out over B: A loses the hover, B never gets it, A still gets the move.
  EXPECT_EQ(run({input(INPUT_MOUSE_MOVE, 75, 75, L)}), (std::vector<std::string>{"A:32:2", "A:256:2"}));
  EXPECT_EQ(name(screen.hovered), "-");
  // Back: A regains the hover.
  EXPECT_EQ(run({input(INPUT_MOUSE_MOVE, 35, 35, L)}), (std::vector<std::string>{"A:16:2", "A:256:2"}));
  EXPECT_EQ(name(screen.hovered), "A");
  // Out again and released there: the release goes to A and ends the capture.
  EXPECT_EQ(run({input(INPUT_MOUSE_MOVE, 75, 75, L), input(INPUT_BUTTON_UP, 75, 75, 0, 1)}),
            (std::vector<std::string>{"A:32:2", "A:256:2", "A:64:2"}));
  EXPECT_EQ(name(screen.captured), "-");
  // The release over B did not hover it. The first move after the capture has ended does.
  EXPECT_EQ(run({input(INPUT_MOUSE_MOVE, 76, 76)}), (std::vector<std::string>{"B:16:2", "B:256:2"}));
  EXPECT_EQ(name(screen.hovered), "B");
}

// Then a drag over an element hovers it as with no button down.
TEST_F(ScreenInput, ButtonDownOverNothingCapturesNothing) {
  // (500, 500) lies outside R, so the press finds no element to capture, and the held button alone
  // doesn't hold back the hover.
  EXPECT_EQ(run({input(INPUT_BUTTON_DOWN, 500, 500, INPUT_LBUTTON, 1), input(INPUT_MOUSE_MOVE, 35, 35, INPUT_LBUTTON)}),
            (std::vector<std::string>{"A:16:2", "A:256:2"}));
  EXPECT_EQ(name(screen.captured), "-");
  EXPECT_EQ(name(screen.hovered), "A");
}

// Type 4 is the key event. With a target it bubbles in mode 1 until an element answers non-zero;
// with none it goes to the whole tree in mode 3.
TEST_F(ScreenInput, KeyEventsBubbleFromTheTargetOrGoToTheTree) {
  struct Case {
    const char* what;
    float x, y;  // mouse position: what it hits is the target
    std::map<std::string, int> results;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"target's whole chain declines", 25, 25, {}, {"a1:4:1", "A:4:1", "R:4:1"}},
      {"a parent takes it", 25, 25, {{"A", 1}}, {"a1:4:1", "A:4:1"}},
      {"no target: the tree depth first", 500, 500, {}, {"R:4:3", "A:4:3", "a1:4:3", "B:4:3"}},
      {"no target: the root takes it", 500, 500, {{"R", 1}}, {"R:4:3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"R", "A", "a1", "B"}) find(screen.root, n)->results.clear();
    for (const auto& [n, r] : c.results) find(screen.root, n)->results[GUI_EV_KEY] = r;
    screen.hovered = hit_test(screen.root, c.x, c.y);  // no hover change logged
    std::vector<std::string> log = run({input(INPUT_KEY_DOWN, c.x, c.y, 0, 'A', 'a')});
    EXPECT_EQ(log, c.log);
  }
  TestScreen empty;
  queue_input_event(input(INPUT_KEY_DOWN, 1, 1, 0, 'A', 'a'));
  empty.processInput();  // no root: dropped
  InputEvent dummy;
  // The queue is empty, so the event was taken off it and isn't left over for the next screen.
  EXPECT_FALSE(getEvent(&dummy));
}

TEST_F(ScreenInput, MouseLeavingTheWindowResetsHoverAndHidesTheTooltip) {
  run({input(INPUT_MOUSE_MOVE, 35, 35)});
  EXPECT_EQ(tooltip_calls.hides, 1);  // nothing answered the tooltip query
  mouse_over = false;
  // No event is queued here: the pass itself notices that mouse_over is false and sends A the
  // leave.
  EXPECT_EQ(run({}), std::vector<std::string>{"A:32:2"});
  EXPECT_EQ(name(screen.hovered), "-");
  EXPECT_EQ(tooltip_calls.hides, 2);
}

// EXPECT_EXIT runs the statement in a child process, so the exit with code 100 doesn't end the
// test run. Type 9 stands for a value the screen doesn't handle.
TEST_F(ScreenInput, UnknownInputTypeIsFatal) {
  NewGuiInputEvent e(input(9, 0, 0));
  EXPECT_EXIT(screen.processInputEvent(e, nullptr), ::testing::ExitedWithCode(100), "unknown input event type");
}

// Kept outside the elements, since it is read after they are gone.
int deleted_elements = 0;
struct CountedElement : GuiElement {
  ~CountedElement() override { deleted_elements++; }
};

using Deferred = GuiTest;

TEST_F(Deferred, CallsQueuedByCallsRunInTheSamePassThenQueuedObjectsAreDeleted) {
  std::vector<int> order;
  deleted_elements = 0;
  auto* el = new CountedElement;
  // The nested call is queued while the first one runs, by which time the worker's call is already
  // waiting. That gives the order 1, 2, 3.
  run_when_safe([&] {
    order.push_back(1);
    run_when_safe([&] { order.push_back(3); });
  });
  std::thread worker([&] { run_when_safe([&] { order.push_back(2); }); });
  // Joining before the drain fixes the worker's place in the queue; without it the order would
  // vary.
  worker.join();
  // Queued twice but deleted once. The null below is ignored.
  queue_destruction(el);
  queue_destruction(el);
  queue_destruction(static_cast<BaseGuiElement*>(nullptr));
  auto* screen = new TestScreen;
  screen->root = new CountedElement;
  queue_destruction(screen);
  queue_destruction(screen);
  destroy_queued_gui_elements();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // One is el, the other the root that the screen deletes along with itself.
  EXPECT_EQ(deleted_elements, 2);
  destroy_queued_gui_elements();
  EXPECT_EQ(deleted_elements, 2);
}

}  // namespace
