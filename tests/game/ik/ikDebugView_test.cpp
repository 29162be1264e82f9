/*
 * Draws the debug views of the two constraint actions without a display and checks their text and
 * the row they mark as highlighted. frame runs one whole ImGui frame with the mouse at a given
 * point; ImGui's log carries the drawn text through the clipboard callback into g_clipboard, which
 * frame returns. hover repeats a frame so that the highlight settles. The plot callback sits in a
 * global table and is therefore installed and removed around each test.
 */
#include <imgui.h>

#include <string>

#include "animCurves/scalarCurve.h"
#include "gen/gameobjFuncTable.h"
#include "headlessImgui.h"
#include "ikFixture.h"

namespace {

std::string g_clipboard;
void set_clipboard(void*, const char* text) { g_clipboard = text; }

int g_samples = 0;
float count_samples(void*, int idx) {
  g_samples++;
  return float(idx) / 150.0f;
}

// A headless ImGui context; each frame draws the view in a fixed window with the
// mouse at `mouse` and returns the text the frame wrote.
class IKDebugView : public IKWorld {
 protected:
  // Where the view's first row starts on screen, noted just before drawing so that tests can aim
  // the mouse at a row.
  ImVec2 firstGroup;

  void SetUp() override {
    IKWorld::SetUp();
    ImGuiIO& io = create_headless_imgui();
    io.SetClipboardTextFn = &set_clipboard;  // the frame's log lands here
    gameobj_func_table.soft_constraint_plot = &count_samples;
  }
  void TearDown() override {
    gameobj_func_table.soft_constraint_plot = nullptr;
    ImGui::DestroyContext();
    solver.setAction(nullptr);
    IKWorld::TearDown();
  }

  template <class View>
  std::string frame(View& view, ImVec2 mouse) {
    // Set before NewFrame, which reads the mouse position to work out what is hovered.
    ImGui::GetIO().MousePos = mouse;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 500));
    ImGui::Begin("ik", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
    firstGroup = ImGui::GetCursorScreenPos();
    ImGui::LogToClipboard();
    view.doDebugImgui(&solver);
    // Finishing the log is what calls set_clipboard, so it has to happen before g_clipboard is
    // returned.
    ImGui::LogFinish();
    ImGui::End();
    ImGui::Render();
    return g_clipboard;
  }
  // Two frames at the point: the first makes the window the hovered one.
  template <class View>
  void hover(View& view, ImVec2 at) {
    frame(view, at);
    frame(view, at);
  }
};

TEST_F(IKDebugView, LengthConstraintsShowTheirStretchAndCurve) {
  int a = particle(0, 0, 0), b = particle(0, 3, 0), c = particle(511, 3, 0);
  IKSolveLengthConstraints view(nullptr);
  view.addConstraint(a, b, 2, 0.25f);
  view.addSoftConstraint(b, c, 1000, 0.5f, get_scalar_curve("", "view"));
  g_samples = 0;
  // The mouse is outside the window, so no row may be highlighted. S is distance over rest length:
  // 3 / 2 = 1.50 and 511 / 1000 = 0.51.
  std::string text = frame(view, ImVec2(-100, -100));
  EXPECT_NE(text.find("#0  S: 1.50  RL: 2.000  B: 0.25"), std::string::npos) << text;
  EXPECT_NE(text.find("#1  S: 0.51  RL: 1000.000  B: 0.50"), std::string::npos) << text;  // not wrapped
  EXPECT_EQ(g_samples, 150);
  EXPECT_EQ(view.highlighted, -1);
  float line = ImGui::GetTextLineHeightWithSpacing();
  hover(view, ImVec2(firstGroup.x + 5, firstGroup.y + 3));
  EXPECT_EQ(view.highlighted, 0);
  // One text line further down is the second constraint, as a constraint without a curve takes a
  // single row.
  hover(view, ImVec2(firstGroup.x + 5, firstGroup.y + line + 3));
  EXPECT_EQ(view.highlighted, 1);
  hover(view, ImVec2(490, 490));  // in the window, under no group
  EXPECT_EQ(view.highlighted, -1);
  free_all_anim_curves();
}

TEST_F(IKDebugView, AngularConstraintsShowAngleStretchAndLimit) {
  int a = particle(0, 0, 0), b = particle(0, 0, 2), c = particle(0, 1, 3);
  IKSolveAngularConstraints view;
  view.addConstraint(a, b, c, 4, 0.5235988f);
  view.addConstraint(a, b, -1, 0, 1.0f);
  // From b the direction to c is (0, 1, 1), 45 degrees off the z axis, and the stretch is 2 / 4.
  // Without a third particle the angle shows 0, and without a rest length the stretch shows 1.
  // Limits are given in radians and shown in degrees.
  std::string text = frame(view, ImVec2(-100, -100));
  EXPECT_NE(text.find("#0  A:45.00  S:0.50  AL: 30.00  RL: 4.000"), std::string::npos) << text;
  EXPECT_NE(text.find("#1  A:0.00  S:1.00  AL: 57.30  RL: 0.000"), std::string::npos) << text;
  hover(view, ImVec2(firstGroup.x + 5, firstGroup.y + 3));
  EXPECT_EQ(view.highlighted, 0);
}

}  // namespace
