/*
 * Drives the curve editor window with posted mouse and keyboard input and checks what comes of it
 * in the curves, the undo stack, the curve files and the stored setting. SetUp puts an empty
 * curves file in the scratch folder, replaces the editor's clock with a counter and opens the
 * window at a fixed place. Tests then build curves with make_curve, show them with opened, and
 * find pixels to click through at, element_at, toolbar_button and list_row. Input takes effect as
 * frames are drawn, so the helpers post events and run a frame before going on. The editor's state
 * is global, and TearDown puts it back for the next test.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "animEditor.h"
#include "animEditorPointEdits.h"
#include "animEditorUndo.h"
#include "animEditorWindow.h"
#include "devTools.h"
#include "devtoolsConfig.h"
#include "devtoolsConsole.h"
#include "devtoolsFixture.h"
#include "devtoolsInput.h"
#include "imguiWindows.h"
#include "misc/qy_time.h"
#include "posted_input.h"

namespace {

using Segment = ScalarCurve::Segment;

constexpr const char* FILE_NAME = "anim/window_test.anim";
// The editor's time in ticks. It stands still unless a test adds to it, so edits count as
// simultaneous by default.
int64_t fake_now = 0;

// Four points whose handles lie well apart on screen in the test view.
const std::vector<AnimEditorPoint> four_points = {
    {0, 0, 1.0f / 3, 0.5f, 2.0f / 3, 1.0f, HANDLE_FREE, HANDLE_FREE},
    {1, 1, 4.0f / 3, 1.2f, 5.0f / 3, 0.3f, HANDLE_FREE, HANDLE_LINKED},
    {2, 0.5f, 7.0f / 3, 0.8f, 8.0f / 3, 1.2f, HANDLE_FREE, HANDLE_FREE},
    {3, 1.5f, 3, 1.5f, 3, 1.5f, HANDLE_FREE, HANDLE_FREE},
};

// Copies the segments' raw memory, so that comparing two results is bit-exact: even 0 and -0
// differ, and no tolerance hides a lost digit.
std::vector<uint8_t> bytes_of(const DynArray<Segment>& s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data);
  return std::vector<uint8_t>(p, p + size_t(s.size()) * sizeof(Segment));
}

// Takes no arguments, so that it can be handed to logged_frame as the function to draw with.
void editor_alone() { anim_editor_imgui(DevTools_Main); }

// The setters find the window by its title and have to run inside a frame, so this is passed to
// frame rather than called directly.
void place_window() {
  ImGui::SetWindowPos("Curve editor", ImVec2(10, 30));
  ImGui::SetWindowSize("Curve editor", ImVec2(1000, 600));
}

class AnimEditorWindow : public DevtoolsTest {
 protected:
  void SetUp() override {
    DevtoolsTest::SetUp();
    // An empty curves file the editor's curves are saved into.
    std::filesystem::create_directories(scratch_dir() + "anim");
    // Two 32-bit words, the version and a zero. The string is built with an explicit length
    // because the zero bytes would otherwise end it.
    const uint32_t header[2] = {CURVES_FILE_VERSION, 0};
    write_text_file(FILE_NAME, std::string(reinterpret_cast<const char*>(header), sizeof header));
    anim_editor_clock = [] { return fake_now; };
    fake_now = 0;
    dev_console.showConsole = false;
    show_anim_editor = true;
    // The second frame lets the window lay itself out at the place and size just set, before a
    // test reads positions from it.
    frame(place_window);
    frame();
  }
  void TearDown() override {
    clear_anim_editor_undo();
    // The edited curves point at ScalarCurve objects, so the list is emptied before
    // free_all_anim_curves runs.
    anim_editor_curves.clear();
    anim_editor_cur_curve = anim_editor_selection = anim_editor_edited_element = -1;
    free_all_anim_curves();
    show_anim_editor = pin_anim_editor = false;
    // A pass with the window closed makes the next test's opening list the folder afresh.
    editor_alone();
    anim_editor_view = {};
    anim_editor_show_browser = true;
    anim_editor_clock = get_ref_time;
    DevtoolsTest::TearDown();
  }

  // Builds a curve from points without opening it in the editor: a temporary AnimEditorCurve turns
  // the points into the curve's segments. The changed flag is cleared afterwards so that the setup
  // does not pass for an edit.
  ScalarCurve* make_curve(const char* name, std::vector<AnimEditorPoint> pts) {
    ScalarCurve* c = get_scalar_curve(FILE_NAME, name);
    AnimEditorCurve e{c, {}};
    e.points.setFrom(pts.data(), int(pts.size()));
    e.updateCurve();
    c->changed = false;
    return c;
  }
  // Types text into the Rename field of the browser's first file and presses Enter.
  void rename_first_file(const char* text) {
    frame();
    WindowPlace browser = find_imgui_child("Curve editor", "FileBrowser");
    right_click(ImVec2(browser.pos.x + 60, browser.pos.y + ImGui::GetFontSize() / 2 + 1));
    WindowPlace menu = find_open_popup();
    // A failed ASSERT returns only from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(menu.found);
    const ImGuiStyle& s = ImGui::GetStyle();
    // Aims 4 pixels inside the right end of a field 16 font sizes wide, past the text in it. The
    // caret lands at the end, so what is typed is appended to the name.
    click(ImVec2(menu.pos.x + s.WindowPadding.x + ImGui::GetFontSize() * 16 - 4,
                 menu.pos.y + s.WindowPadding.y + ImGui::GetFrameHeight() / 2));
    type(text);
    press(int(DevKey::Enter));
  }

  // Opened, current, in a view from x -1 to 4 and y -0.5 to 2.
  AnimEditorCurve& opened(ScalarCurve* c) {
    open_edited_curve(c, false);
    // Centre, then size: 1.5 plus and minus 2.5 gives x from -1 to 4, and 0.75 plus and minus 1.25
    // gives y from -0.5 to 2. The frame after it brings anim_editor_viewport up to date, which at
    // depends on.
    anim_editor_view = {1.5f, 0.75f, 5.0f, 2.5f};
    frame();
    return *current_edited_curve();
  }
  // Screen position of a curve position, rounded because mouse events carry whole pixels. The
  // pixel therefore stands for a value slightly off the one asked for, and tests that compare
  // exactly have to convert it back.
  ImVec2 at(float x, float y) const {
    const AnimEditorMapping& m = anim_editor_viewport;
    return ImVec2(std::round(m.screenX(x)), std::round(m.screenY(y)));
  }
  // Elements are numbered three to a point: 3 * i is point i, 3 * i + 1 its h1 and 3 * i + 2 its
  // h2. The second handle belongs to the far end of the segment, so element 8 = 3 * 2 + 2 is
  // stored in point 2 but is the left handle of point 3.
  ImVec2 element_at(int element) const {
    const AnimEditorPoint& p = current_edited_curve()->points[element / 3];
    if (element % 3 == 1) return at(p.h1x, p.h1y);
    return element % 3 == 2 ? at(p.h2x, p.h2y) : at(p.x, p.y);
  }
  // Posts all the keys, then draws one frame. An empty list still draws it, so a case without
  // modifiers runs through the same number of frames.
  void hold(const std::vector<DevKey>& keys, bool down) {
    for (DevKey k : keys) post_key(k, down);
    frame();
  }
  // The move gets a frame of its own so that the target is already hovered when the button goes
  // down, and press and release fall in different frames so that each is seen.
  void right_click(ImVec2 p) {
    post_mouse_move(int(p.x), int(p.y));
    frame();
    post_mouse_button(false, true, int(p.x), int(p.y));
    frame();
    post_mouse_button(false, false, int(p.x), int(p.y));
    frame();
  }
  // The key stays down until after the frame that sees the button released, since an action may be
  // taken on either end of the click.
  void click_with(DevKey key, ImVec2 p, bool left) {
    hold({key}, true);
    if (left)
      click(p);
    else
      right_click(p);
    hold({key}, false);
  }
  // The toolbar's n-th button: browser, new file, save, reload, undo, redo.
  ImVec2 toolbar_button(int n) const {
    const ImGuiStyle& s = ImGui::GetStyle();
    WindowPlace w = find_imgui_window("Curve editor");
    // Left edges of the buttons, measured from the window's padding; the 15 added below leads to a
    // button's middle. With an ItemSpacing.x of 8, undo (n = 4) starts at 188 and is clicked at
    // 203. The index has to be 0 to 5.
    const float x[] = {0, 50, 100, 130 + s.ItemSpacing.x, 180 + s.ItemSpacing.x, 210 + 2 * s.ItemSpacing.x};
    return ImVec2(w.pos.x + s.WindowPadding.x + x[n] + 15, w.pos.y + ImGui::GetFrameHeight() + s.WindowPadding.y + 15);
  }
  // Row i of the open curves' list, at the colour button, the name or the close glyph.
  enum RowPart { NAME, CLOSE };
  // The name starts one spacing after a 20 pixel wide colour button; 70 further is its middle, and
  // the close glyph follows 140 pixels and a spacing after its start. Rows repeat every 20 pixels
  // plus the spacing, so with a spacing of 4 row 1 lies 24 pixels below row 0.
  ImVec2 list_row(int i, RowPart part) const {
    const ImGuiStyle& s = ImGui::GetStyle();
    WindowPlace list = find_imgui_child("Curve editor", "EditedCurves");
    float name = list.pos.x + 20 + s.ItemSpacing.x;
    float x = part == NAME ? name + 70 : name + 140 + s.ItemSpacing.x + 8;
    return ImVec2(x, list.pos.y + float(i) * (20 + s.ItemSpacing.y) + 9);
  }
};

TEST_F(AnimEditorWindow, WheelZoomsTheAxesItsModifiersName) {
  struct Case {
    const char* keys;
    std::vector<DevKey> held;
    bool width, height;
  } cases[] = {{"none", {}, true, false}, {"Shift", {DevKey::Shift}, false, true}, {"Alt", {DevKey::Alt}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    anim_editor_view = {};
    // Only the screen rectangle is taken from the mapping, so it does not matter that it was last
    // updated before the view was reset.
    const AnimEditorMapping& m = anim_editor_viewport;
    post_mouse_move(int(m.left + m.width / 2), int(m.top + m.height / 2));
    hold(c.held, true);
    post_wheel(1);
    frame();
    hold(c.held, false);
    // One notch divides an axis by 1.2, from the default 1.5 to 1.25; an axis the modifiers leave
    // out keeps exactly 1.5.
    EXPECT_FLOAT_EQ(anim_editor_view.w, c.width ? 1.5f / 1.2f : 1.5f);
    EXPECT_FLOAT_EQ(anim_editor_view.h, c.height ? 1.5f / 1.2f : 1.5f);
  }
}

TEST_F(AnimEditorWindow, RightDragPansWithTheMouse) {
  opened(make_curve("pan", four_points));
  ImVec2 before = at(1, 1);
  post_mouse_move(int(before.x), int(before.y));
  frame();
  post_mouse_button(false, true, int(before.x), int(before.y));
  frame();
  // Four moves of (10, 5), a frame each, add up to (40, 20), which is how far the curve position
  // (1, 1) has to travel on screen.
  for (int step = 1; step <= 4; step++) {
    post_mouse_move(int(before.x) + 10 * step, int(before.y) + 5 * step);
    frame();
  }
  post_mouse_button(false, false, int(before.x) + 40, int(before.y) + 20);
  frame();
  ImVec2 after = at(1, 1);
  // Both positions were rounded to whole pixels, so their difference may be off by one.
  EXPECT_NEAR(after.x, before.x + 40, 1);
  EXPECT_NEAR(after.y, before.y + 20, 1);
  EXPECT_TRUE(anim_editor_undo_stack.empty());
}

TEST_F(AnimEditorWindow, CtrlRightClickRemovesAPointButKeepsTwo) {
  // With two points left the removal is refused, and a refused edit must not leave an undo record
  // either.
  AnimEditorCurve& two = opened(make_curve("two", {four_points[0], four_points[3]}));
  click_with(DevKey::Ctrl, element_at(3), false);
  EXPECT_EQ(two.points.size(), 2);
  EXPECT_TRUE(anim_editor_undo_stack.empty());

  std::vector<AnimEditorPoint> three(four_points.begin(), four_points.begin() + 3);
  // No segment starts at the last point, so its handles lie on the point itself, as in
  // four_points.
  three[2] = {2, 0.5f, 2, 0.5f, 2, 0.5f, HANDLE_FREE, HANDLE_FREE};
  AnimEditorCurve& e = opened(make_curve("three", three));
  AnimEditorPoint removed = e.points[1];
  click_with(DevKey::Ctrl, element_at(3), false);
  ASSERT_EQ(e.points.size(), 2);
  // The point at x 2 moves down to index 1. The joined segment keeps point 0's own first handle,
  // at y 0.5, and takes the removed point's second one, at y 0.3, together with its type.
  EXPECT_EQ(e.points[1].x, 2.0f);
  EXPECT_NEAR(e.points[0].h2y, removed.h2y, 1e-5f);  // joined by the removed point's outgoing handle
  EXPECT_EQ(e.points[0].t1, removed.t1);
  EXPECT_NEAR(e.points[0].h1y, three[0].h1y, 1e-5f);
  EXPECT_EQ(anim_editor_undo_stack.size(), 1);
}

TEST_F(AnimEditorWindow, CtrlClickBeforeTheFirstPointAddsALinkedSegment) {
  AnimEditorCurve& e = opened(make_curve("insert", four_points));
  ImVec2 p = at(-0.5f, 0.8f);
  // The expected values come from the rounded pixel, not from -0.5 and 0.8, which is what allows
  // the exact comparisons below. d is the distance to the old first point at x 0.
  float x = anim_editor_viewport.curveX(p.x), y = anim_editor_viewport.curveY(p.y), d = 0 - x;
  click_with(DevKey::Ctrl, p, true);
  ASSERT_EQ(e.points.size(), 5);
  const AnimEditorPoint& n = e.points[0];
  EXPECT_EQ(n.x, x);
  EXPECT_EQ(n.y, y);
  // The handles sit at thirds of the new segment, level with the point each belongs to: with x
  // near -0.5 they lie near -0.333 and -0.167.
  EXPECT_NEAR(n.h1x, x + d / 3, 1e-5f);
  EXPECT_NEAR(n.h1y, y, 1e-5f);
  EXPECT_NEAR(n.h2x, -d / 3, 1e-5f);
  EXPECT_NEAR(n.h2y, 0, 1e-5f);
  // The low byte of the flags holds the type of the first handle and the next byte that of the
  // second, so both are Linked.
  EXPECT_EQ(e.curve->segments[0].flags, 0x0101u);
  EXPECT_EQ(e.points[1].x, 0.0f);
  EXPECT_EQ(anim_editor_selection, -1);  // released
  EXPECT_EQ(anim_editor_undo_label(), std::string("changes to 'insert'"));
}

TEST_F(AnimEditorWindow, DraggingAPointStopsBeforeItsNeighbourAndKeepsWhatItsKeysHold) {
  struct Case {
    const char* keys;
    std::vector<DevKey> held;
    float toX, toY;
    bool timeMoves, valueMoves;
  } cases[] = {
      {"none", {}, 3.5f, 1.4f, true, true},
      {"Shift", {DevKey::Shift}, 1.4f, 0.6f, false, true},
      {"Alt", {DevKey::Alt}, 1.4f, 0.6f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The previous case left its drag on the stack; without this the count of one record below
    // would fail from the second case on.
    clear_anim_editor_undo();
    AnimEditorCurve& e = opened(make_curve(c.keys, four_points));
    hold(c.held, true);
    // Element 3 is point 1, at (1, 1). The first case pulls it to x 3.5, beyond point 2 at x 2, so
    // it has to stop CURVE_POINT_GAP short of that; the others stay between the neighbours. Shift
    // holds the time and Alt the value.
    drag(element_at(3), at(c.toX, c.toY));
    hold(c.held, false);
    const Segment& s = e.curve->segments[1];
    if (c.timeMoves && c.toX > 2) {
      EXPECT_EQ(s.x0, 2.0f - CURVE_POINT_GAP);
    } else {
      EXPECT_EQ(s.x0 != 1.0f, c.timeMoves);
    }
    // d is the segment's value at its start, so it changes exactly when the point's value does.
    EXPECT_EQ(s.d != 1.0f, c.valueMoves);
    EXPECT_EQ(anim_editor_undo_stack.size(), 1);  // the whole drag is one record
    EXPECT_EQ(anim_editor_undo_label(), "changes to '" + std::string(c.keys) + "'");
  }
}

TEST_F(AnimEditorWindow, AClickWithoutAMoveLeavesARecord) {
  AnimEditorCurve& e = opened(make_curve("still", four_points));
  // Element 6 is point 2, at (2, 0.5). The press alone makes the record, yet the point must not
  // jump to the value of the rounded pixel, hence the exact checks on x0 and d.
  click(element_at(6));
  EXPECT_EQ(anim_editor_undo_stack.size(), 1);
  EXPECT_EQ(anim_editor_undo_label(), std::string("changes to 'still'"));
  EXPECT_EQ(e.curve->segments[2].x0, 2.0f);
  EXPECT_EQ(e.curve->segments[2].d, 0.5f);
}

TEST_F(AnimEditorWindow, AltRightClickCyclesAHandleType) {
  struct Case {
    uint8_t from, to;
  } cases[] = {{HANDLE_FREE, HANDLE_LINKED}, {HANDLE_LINKED, HANDLE_SMOOTH}, {HANDLE_SMOOTH, HANDLE_LINEAR},
               {HANDLE_LINEAR, HANDLE_FREE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.from));
    std::vector<AnimEditorPoint> pts = four_points;
    pts[0].t0 = c.from;
    // The type goes into the name so that each case edits a curve of its own.
    AnimEditorCurve& e = opened(make_curve(("cycle" + std::to_string(c.from)).c_str(), pts));
    // Element 1 is point 0's first handle, whose type t0 ends up in the low byte of the flags.
    click_with(DevKey::Alt, element_at(1), false);
    EXPECT_EQ(e.curve->segments[0].flags & 0xFF, c.to);
  }
}

TEST_F(AnimEditorWindow, ClosingTheCurrentCurveKeepsAValidIndex) {
  opened(make_curve("a", four_points));
  opened(make_curve("b", four_points));
  ASSERT_EQ(anim_editor_cur_curve, 1);
  // Closing the last row takes the index from 1 to 0, and closing the only one left takes it to
  // -1, which stands for no current curve.
  click(list_row(1, CLOSE));
  EXPECT_EQ(anim_editor_curves.size(), 1);
  EXPECT_EQ(anim_editor_cur_curve, 0);
  click(list_row(0, CLOSE));
  EXPECT_TRUE(anim_editor_curves.empty());
  EXPECT_EQ(anim_editor_cur_curve, -1);
  frame();  // a frame without a current curve
}

TEST_F(AnimEditorWindow, ClickingANameMakesItCurrent) {
  opened(make_curve("a", four_points));
  opened(make_curve("b", four_points));
  // An element number refers to the points of the current curve, so it has to be dropped when
  // another curve becomes current.
  anim_editor_edited_element = 4;
  click(list_row(0, NAME));
  EXPECT_EQ(anim_editor_cur_curve, 0);
  EXPECT_EQ(anim_editor_edited_element, -1);
}

TEST_F(AnimEditorWindow, FileRenameIsNotUndoable) {
  ScalarCurve* c = make_curve("renamed file", four_points);
  ASSERT_NO_FATAL_FAILURE(rename_first_file(".bak"));
  EXPECT_EQ(std::string(c->file->fileName.ptr()), std::string(FILE_NAME) + ".bak");
  EXPECT_TRUE(c->file->changed);
  EXPECT_TRUE(anim_editor_undo_stack.empty());
  EXPECT_FALSE(find_open_popup().found);
}

TEST_F(AnimEditorWindow, FileRenameLeavingTheFolderIsRefused) {
  ScalarCurve* c = make_curve("kept file", four_points);
  // Cleared so that a flag set afterwards could only come from the rename.
  c->file->changed = false;
  // Appended to the name this gives anim/window_test.anim/../../x, which climbs out of anim.
  ASSERT_NO_FATAL_FAILURE(rename_first_file("/../../x"));
  EXPECT_STREQ(c->file->fileName.ptr(), FILE_NAME);
  EXPECT_FALSE(c->file->changed);
  EXPECT_TRUE(find_open_popup().found) << "the menu stays open for another name";
}

TEST_F(AnimEditorWindow, PointEditorTitleNamesTheElementAndEscapeClosesOnlyIt) {
  struct Case {
    int element;
    const char* title;
  } cases[] = {{8, "Point #3 left handle"}, {4, "Point #1 right handle"}, {6, "Point #2"}};
  opened(make_curve("edited", four_points));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    click_with(DevKey::Alt, element_at(c.element), true);
    EXPECT_EQ(anim_editor_edited_element, c.element);
    std::string text = logged_frame(editor_alone);
    EXPECT_NE(text.find(c.title), std::string::npos) << text;
    if (c.element == 6) {
      // "Point #2" is also the beginning of a handle's title; with the space after it absent, the
      // title is the point's own.
      EXPECT_EQ(text.find("Point #2 "), std::string::npos);
    }
    press(int(DevKey::Escape));
    EXPECT_EQ(anim_editor_edited_element, -1);
    EXPECT_FALSE(find_open_popup().found);
    // Escape must be used up by the point editor and not close the developer tools as well.
    EXPECT_TRUE(use_imgui_devtools);
  }
}

// Edits made with the mouse, each more than a second after the last, then undone
// and redone through the toolbar: every step has its exact segment bytes back.
TEST_F(AnimEditorWindow, ToolbarUndoAndRedoRestoreEachStep) {
  AnimEditorCurve& e = opened(make_curve("steps", four_points));
  std::map<int, std::vector<uint8_t>> steps = {{0, bytes_of(e.curve->segments)}};
  // Files the current bytes under the undo position the edit ended at, then moves the clock on by
  // two seconds so that the next edit does not join this one.
  auto step_done = [&] {
    steps[anim_editor_cur_undo] = bytes_of(e.curve->segments);
    fake_now += msec_to_ticks(2000);
  };
  click_with(DevKey::Alt, element_at(1), false);
  step_done();
  drag(element_at(3), at(1.3f, 1.4f));
  step_done();
  click_with(DevKey::Ctrl, at(2.5f, 0.2f), true);
  step_done();
  int top = anim_editor_cur_undo;
  ASSERT_GE(top, 4);
  while (anim_editor_cur_undo > 0) {
    click(toolbar_button(4));
    // An edit may pass through positions at which no step ended. Those have no bytes on file, and
    // looking them up with [] would add an empty entry.
    if (steps.count(anim_editor_cur_undo)) {
      EXPECT_EQ(bytes_of(e.curve->segments), steps[anim_editor_cur_undo]);
    }
  }
  while (anim_editor_cur_undo < top) {
    click(toolbar_button(5));
    if (steps.count(anim_editor_cur_undo)) {
      EXPECT_EQ(bytes_of(e.curve->segments), steps[anim_editor_cur_undo]);
    }
  }
}

TEST_F(AnimEditorWindow, CurveEditedWithTheMouseSavesAndLoadsBack) {
  AnimEditorCurve& e = opened(make_curve("saved", four_points));
  click_with(DevKey::Alt, element_at(2), false);  // the left handle of point 1: Linked
  fake_now += msec_to_ticks(2000);
  drag(element_at(6), at(2.2f, 0.1f));
  click(toolbar_button(2));
  std::string path = scratch_dir() + FILE_NAME;
  std::string saved = read_binary_file(path);
  ASSERT_FALSE(saved.empty());
  EXPECT_FALSE(e.curve->file->isModified());

  // A second CurveFile reads the file from disk by itself, so the comparison covers what was
  // written and not the curve still in memory.
  CurveFile copy(FILE_NAME);
  ASSERT_TRUE(copy.load());
  ScalarCurve* back = copy.findCurve("saved");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(bytes_of(back->segments), bytes_of(e.curve->segments));
  // Element 2 is point 0's second handle. Its type went from Free to Linked, which sets the second
  // byte and leaves the first at zero.
  EXPECT_EQ(back->segments[0].flags, 0x0100u);
  for (const Segment& s : back->segments)
    for (float v : {s.x0, s.a, s.b, s.c, s.d}) EXPECT_TRUE(std::isfinite(v));

  // Saving again without an edit has to give the same bytes.
  click(toolbar_button(2));
  EXPECT_EQ(read_binary_file(path), saved);
}

TEST_F(AnimEditorWindow, CloseBoxStoresTheSetting) {
  WindowPlace w = find_imgui_window("Curve editor");
  const ImGuiStyle& s = ImGui::GetStyle();
  float fs = ImGui::GetFontSize();
  // Half a font size in from the frame padding at the top right corner is the middle of the close
  // box.
  click(ImVec2(w.pos.x + w.size.x - s.FramePadding.x - fs / 2, w.pos.y + s.FramePadding.y + fs / 2));
  EXPECT_FALSE(show_anim_editor);
  frame();
  ASSERT_TRUE(config_written());
  EXPECT_NE(config_file().find("showAnimEditor"), std::string::npos);
  // Set to the opposite of what was stored, so that only reading the config can turn it false
  // again.
  show_anim_editor = true;
  load_anim_editor_config();
  EXPECT_FALSE(show_anim_editor);
}

// The Tools menu's item toggles the window and stores the setting.
TEST_F(AnimEditorWindow, ToolsMenuItemTogglesTheWindow) {
  const ImGuiStyle& s = ImGui::GetStyle();
  ImVec2 glow = menu_button(5);
  // Tools is located from its neighbour: half the text width and the frame padding lead from
  // Glow's centre to its right edge, and the gaps up to Tools are added from there.
  float glowRight = glow.x + ImGui::CalcTextSize("Glow").x / 2 + s.FramePadding.x;
  ImVec2 tools(glowRight + 2.5f * s.ItemSpacing.x + 50 + ImGui::CalcTextSize("Tools").x / 2, glow.y);
  // SetUp opened the window, so the first click hides it and the second shows it.
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    click(tools);
    WindowPlace menu = find_open_popup();
    ASSERT_TRUE(menu.found);
    click(ImVec2(menu.pos.x + s.WindowPadding.x + 20, menu.pos.y + s.WindowPadding.y + ImGui::GetFontSize() / 2));
    EXPECT_EQ(show_anim_editor, shown);
    EXPECT_EQ(find_imgui_window("Curve editor").active, shown);
    const ConfigNode* node = get_devtools_config().getNode("animEditor");
    ASSERT_NE(node, nullptr);
    // The default of -1 tells a setting that was not stored from a stored 0.
    EXPECT_EQ(node->getInt("showAnimEditor", -1), shown ? 1 : 0);
  }
  EXPECT_TRUE(config_written());
}

// Curve files on disk that nothing has used are listed as the window opens,
// and one added later when it opens again or on "Reload curve files".
TEST_F(AnimEditorWindow, OpeningListsTheCurveFilesOnDisk) {
  // No curve has been asked for in this test, so the file can only be known from the listing made
  // as SetUp opened the window.
  EXPECT_NE(find_curve_file(FILE_NAME), nullptr);
  const uint32_t header[2] = {CURVES_FILE_VERSION, 0};
  const std::string empty(reinterpret_cast<const char*>(header), sizeof header);
  write_text_file("anim/later.anim", empty);
  // A frame with the window already open does not list the folder again; it takes a frame closed
  // and then one open.
  frame();
  EXPECT_EQ(find_curve_file("anim/later.anim"), nullptr);
  show_anim_editor = false;
  frame();
  show_anim_editor = true;
  frame();
  EXPECT_NE(find_curve_file("anim/later.anim"), nullptr);
  write_text_file("anim/reloaded.anim", empty);
  write_text_file("anim/notes.txt", "not a curve file");
  reload_curve_files();
  EXPECT_NE(find_curve_file("anim/reloaded.anim"), nullptr);
  EXPECT_EQ(find_curve_file("anim/notes.txt"), nullptr);
}

TEST_F(AnimEditorWindow, Screenshot) {
  ScalarCurve* other = make_curve("other", {{0, 1.2f, 1, 1.5f, 2, -0.2f, HANDLE_SMOOTH, HANDLE_SMOOTH},
                                            {3, 0.2f, 3, 0.2f, 3, 0.2f, HANDLE_FREE, HANDLE_FREE}});
  other->color = 0xFF30C0FF;
  other->oob = OOB_REPEAT;
  opened(other);
  std::vector<AnimEditorPoint> pts = four_points;
  pts[1].t0 = HANDLE_SMOOTH, pts[2].t1 = HANDLE_LINEAR, pts[2].t0 = HANDLE_LINKED;
  ScalarCurve* current = make_curve("current", pts);
  current->color = 0xFFFF8020;
  AnimEditorCurve& e = opened(current);
  e.curve->changed = true;
  ImVec2 hovered = element_at(4);
  post_mouse_move(int(hovered.x), int(hovered.y));
  frame();
  std::string text = logged_frame(editor_alone);
  for (const char* shown : {FILE_NAME, "current", "other"}) EXPECT_NE(text.find(shown), std::string::npos) << shown;
  const AnimEditorMapping& m = anim_editor_viewport;
  // The pixel 3 in from the canvas's top right corner, where no curve is expected; pixels are
  // stored row by row, SW to a row.
  EXPECT_EQ(pixels[size_t(m.top + 3) * SW + size_t(m.left + m.width - 3)], 0xFF444444u);
  save_screenshot("curve_editor.png");
}

}  // namespace
