/*
 * Tests the state behind the curve editor: turning stored cubic segments into editable points and
 * back, creating and renaming curves and files, and undo. A test fills a curve's segments, opens
 * it to get its points, changes those, and writes them back with updateCurve, or with
 * commit_curve_points, which also records the change. The editor's state is global, so the fixture
 * empties it after each test. It also swaps the editor's clock for a fake one, because edits close
 * together in time merge into one undo record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animEditor.h"
#include "animEditorUndo.h"
#include "devtoolsConfig.h"
#include "misc/qy_time.h"

namespace {

using Segment = ScalarCurve::Segment;

// Kept at namespace scope so that the clock lambda in SetUp, which captures nothing, can read it.
int64_t fake_now = 0;
void at_msec(int ms) { fake_now = msec_to_ticks(ms); }

class AnimEditorModel : public ::testing::Test {
 protected:
  void SetUp() override {
    init_timer();
    anim_editor_clock = [] { return fake_now; };
    at_msec(0);
  }
  // Open editor curves hold pointers to the scalar curves, so they are dropped before
  // free_all_anim_curves. The real clock is put back because the hook is global and outlives the
  // fixture.
  void TearDown() override {
    clear_anim_editor_undo();
    anim_editor_curves.clear();
    anim_editor_cur_curve = anim_editor_selection = anim_editor_edited_element = -1;
    free_all_anim_curves();
    get_devtools_config().clear();
    anim_editor_clock = get_ref_time;
  }
  ScalarCurve* curve(const char* name, std::vector<Segment> segs) {
    ScalarCurve* c = get_scalar_curve("anim/model_test.anim", name);
    c->segments.setFrom(segs.data(), int(segs.size()));
    return c;
  }
  // The reference points into anim_editor_curves, so use it only until that array changes.
  AnimEditorCurve& opened(ScalarCurve* c) {
    open_edited_curve(c, false);
    return anim_editor_curves[anim_editor_cur_curve];
  }
  static bool same_bytes(const DynArray<Segment>& a, const std::vector<Segment>& b) {
    return a.size() == int(b.size()) && memcmp(a.data, b.data(), b.size() * sizeof(Segment)) == 0;
  }
};

// Continuous cubics whose handle heights are exact in float.
const std::vector<Segment> free_curve = {
    {0, 4, -6, 3, 0, 0x0000}, {1, -2, 6, -3, 1, 0x0000}, {3, 0, 0, 0, 2, 0}};

TEST_F(AnimEditorModel, RebuildThenUpdateKeepsTheSegmentBytes) {
  std::vector<Segment> typed = free_curve;
  // The low byte of the flags is t0, the type of the point's right handle; the high byte is t1,
  // the type of the next point's left handle.
  typed[0].flags = 0x0100, typed[1].flags = 0x0001;  // Linked handles whose heights stay as stored
  for (const std::vector<Segment>& segs : {free_curve, typed}) {
    AnimEditorCurve& e = opened(curve("round trip", segs));
    ASSERT_EQ(e.points.size(), 3);
    // With t running from 0 to 1 across a segment, its value is a t^3 + b t^2 + c t + d. The
    // handle heights are d + c / 3 and d + (2c + b) / 3: here 0 + 3 / 3 = 1 and 0 + (6 - 6) / 3 =
    // 0. h1 is the point's right handle and h2 the next point's left one, so a segment's two
    // handles are both stored with the point it starts at.
    EXPECT_EQ(e.points[0].h1x, 1.0f / 3);
    EXPECT_EQ(e.points[0].h1y, 1.0f);
    EXPECT_EQ(e.points[0].h2y, 0.0f);
    EXPECT_EQ(e.points[2].h1x, 3.0f);  // the last point's handles sit on it
    e.updateCurve();
    EXPECT_TRUE(same_bytes(e.curve->segments, segs));
    EXPECT_TRUE(e.curve->changed);
  }
}

TEST_F(AnimEditorModel, AllLinearCurveIsPiecewiseLinear) {
  // The 9s are not the coefficients of these lines. Type 3 on both handles means linear, so the
  // right values appear only if the coefficients are computed anew from the points.
  AnimEditorCurve& e = opened(curve("linear", {{0, 9, 9, 9, 0, 0x0303}, {1, 9, 9, 9, 2, 0x0303}, {3, 0, 0, 0, -2, 0}}));
  e.updateCurve();
  struct Case {
    float x, y;
  } cases[] = {{0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {1, 2}, {1.5f, 1}, {2, 0}, {2.5f, -1}, {3, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(e.curve->eval(c.x, OOB_CONST), c.y, 1e-5f);
  }
}

TEST_F(AnimEditorModel, SmoothHandlesFollowTheCentralDifference) {
  // Points (0, 0), (1, 1), (2, 4): the slope at the middle is (4 - 0) / (2 - 0).
  AnimEditorCurve& e = opened(curve("smooth", {{0, 0, 0, 3, 0, 0}, {1, 0, 0, 9, 1, 0}, {2, 0, 0, 0, 4, 0}}));
  e.points[1].t0 = HANDLE_SMOOTH;
  e.updateRightHandle(1);
  EXPECT_FLOAT_EQ(e.points[1].h1y, 1 + 2.0f / 3);
  // Point 1's left handle is stored in point 0, so its type is set there and the result is read
  // from there. The slope 2 over a third of the segment's width 1 gives 1 - 2 / 3, and 1 + 2 / 3
  // on the right side.
  e.points[0].t1 = HANDLE_SMOOTH;
  e.updateLeftHandle(1);
  EXPECT_FLOAT_EQ(e.points[0].h2y, 1 - 2.0f / 3);
  e.updateCurve();
  EXPECT_FLOAT_EQ(e.curve->segments[1].c, 2);  // the value's slope leaving the point, per unit of t = x here
  EXPECT_EQ(e.curve->segments[1].flags, 0x0002u);
  EXPECT_EQ(e.curve->segments[0].flags, 0x0200u);
}

// Point 1 of (0, 0), (1, 1), (2, 0) moves up by 1; its right handle's slope was 0.5.
TEST_F(AnimEditorModel, MovingAMiddlePointKeepsALinkedTangent) {
  struct Case {
    uint8_t in, out;  // the point's left (incoming) and right handle types
    bool keeps;
  } cases[] = {{HANDLE_FREE, HANDLE_LINKED, true},
               {HANDLE_LINKED, HANDLE_LINKED, true},
               {HANDLE_LINKED, HANDLE_FREE, true},
               {HANDLE_FREE, HANDLE_FREE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.in) * 10 + c.out);
    AnimEditorCurve& e = opened(curve("move", {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 0, 0}}));
    const float s0 = 0.5f;
    e.points[0].t1 = c.in, e.points[1].t0 = c.out;
    e.points[1].h1y = 1 + s0 / 3, e.points[0].h2y = 1 - s0 / 3;
    e.points[1].y = 2;
    // The slope passed in is the one from before the move. One linked side is enough to carry both
    // handles along: the right one goes to 2 + 0.5 / 3. Handles sit a third of the way along
    // segments of width 1, hence the factor 3 below.
    e.pointMoved(1, s0);
    float right = (e.points[1].h1y - e.points[1].y) * 3, left = (e.points[1].y - e.points[0].h2y) * 3;
    if (c.keeps) {
      EXPECT_FLOAT_EQ(right, s0);
      EXPECT_FLOAT_EQ(left, s0);
    } else {
      EXPECT_FLOAT_EQ(e.points[1].h1y, 1 + s0 / 3);  // free handles stay where they were
      EXPECT_FLOAT_EQ(e.points[0].h2y, 1 - s0 / 3);
    }
  }
}

// Names hold at most 255 characters. A suffix is added only if the plain name is taken, and it
// counts up to a free number. It needs 4 characters, so a name of full length is cut to 251 first.
TEST_F(AnimEditorModel, NewCurveNamesAreUniqueAndFit) {
  std::string base255(255, 'n'), long300(300, 'l');
  struct Case {
    std::vector<std::string> existing;
    std::string asked, made;
  } cases[] = {
      {{}, "unnamed", "unnamed"},
      {{"unnamed", "unnamed.001"}, "unnamed", "unnamed.002"},
      {{"unnamed.001"}, "unnamed", "unnamed"},
      {{}, long300, long300.substr(0, 255)},
      {{base255}, base255, base255.substr(0, 251) + ".001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made.substr(0, 20));
    CurveFile* f = new_curve_file();
    for (const std::string& name : c.existing) f->addCurve(name.c_str());
    ScalarCurve* made = add_curve_to_file(f, c.asked.c_str());
    EXPECT_EQ(std::string(made->name.ptr()), c.made);
    EXPECT_EQ(made->file, f);
    EXPECT_TRUE(f->changed);
    EXPECT_EQ(made->color >> 24, 0xFFu);
    EXPECT_TRUE(same_bytes(made->segments, {{0, 0, 0, 0, 0, 0x0202}, {1.0f, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(anim_editor_curves[anim_editor_cur_curve].curve, made);
    EXPECT_EQ(anim_editor_cur_undo, 0);  // the caller records it
  }
}

TEST_F(AnimEditorModel, FileRenameRefusesNamesOutsideTheProgramFolder) {
  struct Case {
    const char* name;
    bool taken;
  } cases[] = {{"anim/renamed.anim", true}, {"other.anim", true},   {"", false},
               {"../x.anim", false},        {"anim/../../x", false}, {"/tmp/x.anim", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveFile* f = new_curve_file();
    // Cleared so that the flag shows whether the rename itself set it; a refused name must leave
    // it false.
    f->changed = false;
    std::string before = f->fileName.ptr();
    EXPECT_EQ(rename_curve_file(f, c.name), c.taken);
    EXPECT_EQ(std::string(f->fileName.ptr()), c.taken ? c.name : before);
    EXPECT_EQ(f->changed, c.taken);
    EXPECT_EQ(anim_editor_cur_undo, 0) << "no undo record";
  }
}

TEST_F(AnimEditorModel, QuickColourChangesMergeWithinASecondOfTheFirst) {
  ScalarCurve* c = curve("colour", free_curve);
  c->color = 0xFF000001;
  set_curve_color(c, 0xFF000002);
  at_msec(300);
  set_curve_color(c, 0xFF000003);
  EXPECT_EQ(anim_editor_undo_stack.size(), 1);
  // 1500 ms is more than a second after the first change at 0, so a second record begins. The
  // merged record spans colours 1 to 3: undo returns to the first old colour, redo to the last new
  // one.
  at_msec(1500);
  set_curve_color(c, 0xFF000004);
  EXPECT_EQ(anim_editor_undo_stack.size(), 2);
  anim_editor_undo();
  EXPECT_EQ(c->color, 0xFF000003u);
  anim_editor_undo();
  EXPECT_EQ(c->color, 0xFF000001u);
  anim_editor_redo();
  EXPECT_EQ(c->color, 0xFF000003u);
  set_curve_color(c, 0xFF000003);  // equal: nothing, the redo history stays
  EXPECT_EQ(anim_editor_undo_stack.size(), 2);
}

TEST_F(AnimEditorModel, NoOpPointEditLeavesNoRecordButCutsRedo) {
  ScalarCurve* c = curve("no-op", free_curve);
  AnimEditorCurve& e = opened(c);
  set_curve_oob_mode(c, OOB_REPEAT);
  at_msec(5000);
  rename_curve(c, "renamed");
  anim_editor_undo();
  ASSERT_EQ(anim_editor_redo_label(), std::string("rename of 'no-op'"));
  // The points are unchanged, so nothing is pushed, yet the undone rename is cut off: the stack
  // drops from 2 records to 1 and the position stays at 1.
  commit_curve_points(e, false);
  EXPECT_EQ(anim_editor_undo_stack.size(), 1);
  EXPECT_EQ(anim_editor_cur_undo, 1);
  EXPECT_EQ(anim_editor_redo_label(), std::string("[no more redo]"));
  e.points[1].y = 5;
  commit_curve_points(e, false);
  EXPECT_EQ(anim_editor_undo_stack.size(), 2);
  EXPECT_EQ(anim_editor_undo_label(), std::string("changes to 'no-op'"));
  at_msec(5500);
  e.points[1].y = 6;
  commit_curve_points(e, false);  // merged: undo goes back past both edits
  EXPECT_EQ(anim_editor_undo_stack.size(), 2);
  anim_editor_undo();
  EXPECT_TRUE(same_bytes(c->segments, free_curve));
}

TEST_F(AnimEditorModel, UndoWithAnEmptyStackChangesNothing) {
  ScalarCurve* c = curve("empty", free_curve);
  anim_editor_undo();
  anim_editor_redo();
  EXPECT_EQ(anim_editor_cur_undo, 0);
  EXPECT_EQ(anim_editor_undo_label(), std::string("[no more undo]"));
  EXPECT_EQ(anim_editor_redo_label(), std::string("[no more redo]"));
  EXPECT_TRUE(same_bytes(c->segments, free_curve));
}

TEST_F(AnimEditorModel, UndoingARemovalAppendsTheCurve) {
  ScalarCurve* a = curve("a", free_curve);
  ScalarCurve* b = curve("b", free_curve);
  ScalarCurve* c = curve("c", free_curve);
  opened(a);
  // Removal also closes the curve in the editor. The curve object outlives it, so the same pointer
  // comes back on undo, but its old place, first in the file, is not restored.
  remove_curve(a);
  EXPECT_EQ(a->file->curves.indexOf(a), -1);
  EXPECT_TRUE(anim_editor_curves.empty());
  EXPECT_EQ(anim_editor_cur_curve, -1);
  anim_editor_undo();
  std::vector<ScalarCurve*> order(a->file->curves.begin(), a->file->curves.end());
  EXPECT_EQ(order, (std::vector<ScalarCurve*>{b, c, a}));
}

TEST_F(AnimEditorModel, ReloadEmptiesTheUndoStack) {
  ScalarCurve* c = curve("reload", free_curve);
  set_curve_oob_mode(c, OOB_REPEAT);
  reload_curve_files();
  EXPECT_TRUE(anim_editor_undo_stack.empty());
  EXPECT_EQ(anim_editor_undo_label(), std::string("[no more undo]"));
}

// Each record: its label, the state after undo and after redo.
TEST_F(AnimEditorModel, EveryRecordsLabelUndoAndRedo) {
  struct Case {
    const char* label;
    void (*edit)(ScalarCurve*);
    std::string (*state)(ScalarCurve*);
    std::string before, after;
  } cases[] = {
      {"new curve 'x'", [](ScalarCurve* c) { record_new_curve(c); },
       [](ScalarCurve* c) { return std::to_string(c->file->curves.indexOf(c) >= 0); }, "0", "1"},
      {"remove curve 'x'", [](ScalarCurve* c) { remove_curve(c); },
       [](ScalarCurve* c) { return std::to_string(c->file->curves.indexOf(c) >= 0); }, "1", "0"},
      {"color of 'x'", [](ScalarCurve* c) { set_curve_color(c, 0xFF123456); },
       [](ScalarCurve* c) { return std::to_string(c->color); }, std::to_string(0xFFFFFFFFu), std::to_string(0xFF123456u)},
      {"rename of 'x'", [](ScalarCurve* c) { rename_curve(c, "y"); },
       [](ScalarCurve* c) { return std::string(c->name.ptr()); }, "x", "y"},
      {"OOB mode of 'x'", [](ScalarCurve* c) { set_curve_oob_mode(c, OOB_REPEAT); },
       [](ScalarCurve* c) { return std::to_string(c->oob); }, std::to_string(OOB_CONST), std::to_string(OOB_REPEAT)},
      {"changes to 'x'",
       [](ScalarCurve* c) {
         open_edited_curve(c, false);
         anim_editor_curves[anim_editor_cur_curve].points[0].y = 7;
         commit_curve_points(anim_editor_curves[anim_editor_cur_curve], false);
       },
       [](ScalarCurve* c) { return std::to_string(c->segments[0].d); }, std::to_string(0.0f), std::to_string(7.0f)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    clear_anim_editor_undo();
    ScalarCurve* c = curve("x", free_curve);
    c->color = 0xFFFFFFFF, c->oob = OOB_CONST;
    // The curve() helper has already listed 'x' in its file. It is taken out before the recording;
    // afterwards undo must leave it out and redo must list it.
    if (std::string(k.label).starts_with("new")) c->file->curves.erase(c->file->curves.indexOf(c), 1);
    k.edit(c);
    // The label names the curve as it was before the edit, so it says 'x' even while the curve is
    // called y.
    EXPECT_EQ(anim_editor_undo_label(), std::string(k.label));
    anim_editor_undo();
    EXPECT_EQ(k.state(c), k.before);
    EXPECT_EQ(anim_editor_redo_label(), std::string(k.label));
    anim_editor_redo();
    EXPECT_EQ(k.state(c), k.after);
    if (c->file->curves.indexOf(c) < 0) c->file->curves.push(c);  // back for the curves' shutdown
    free_all_anim_curves();
    // The open editor curve still points at the curve just freed, so the array and its index are
    // reset before the next case.
    anim_editor_curves.clear();
    anim_editor_cur_curve = -1;
  }
}

TEST_F(AnimEditorModel, SettingsFromTheToolsConfiguration) {
  show_anim_editor = pin_anim_editor = false;
  load_anim_editor_config();
  EXPECT_FALSE(show_anim_editor);
  ConfigNode& node = get_devtools_config().getOrAddNode("animEditor");
  // A 2 has to count as on as well, so the number must not be compared with 1.
  node.setInt("showAnimEditor", 2);
  node.setInt("pinEditorWindow", 1);
  load_anim_editor_config();
  EXPECT_TRUE(show_anim_editor);
  EXPECT_TRUE(pin_anim_editor);
  // TearDown does not reset these two flags, so the test does it for those that follow.
  show_anim_editor = pin_anim_editor = false;
}

}  // namespace
