/*
 * Runs short script snippets against the bound ImGui functions in an ImGui context that needs no
 * window, then checks returned values, draw data, script errors and log text. The fixture binds
 * the functions and two native grab helpers into the VM, and frame() builds one whole ImGui frame
 * around a snippet. Snippets leave values in the script table `state` and rectangles in file-level
 * globals, which the tests read once the frame has ended. ImGui recognises a click only over
 * several frames, so input tests submit the same snippet repeatedly while the mouse state changes.
 */
#include "imguiScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "headlessImgui.h"
#include "imguiSliderFormat.h"
#include "vec4f_fixture.h"

namespace {

using testing::HasSubstr;

// The rectangle of the window or item a script last grabbed.
struct Rect {
  ImVec2 min, max;
  ImVec2 center() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
  float width() const { return max.x - min.x; }
};
// Globals because the bound helpers are plain functions with no fixture to write to. They keep
// their value until the next grab, even across frames.
Rect grabbed_item, grabbed_window;

// Reads the item submitted last, so a script must call it directly after the widget it wants to
// measure.
void grab_item() { grabbed_item = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}; }
void grab_window() {
  // Refers to the current window, so the script must call it between ImGuiBegin and ImGuiEnd.
  ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
  grabbed_window = {p, ImVec2(p.x + s.x, p.y + s.y)};
}

// A binding VM with the ImGui functions over a headless ImGui context: frames
// build draw lists that the tests inspect; input is the mouse set before a frame.
class ImguiScript : public Vec4fTest {
 protected:
  // How many entries the host had to close after the last frame's script; 0 means the script
  // balanced its own calls.
  int leftOpen = 0;

  void SetUp() override {
    Vec4fTest::SetUp();
    create_headless_imgui();
    bind_devtools_imgui(vm);
    sqbind::bindFunction(vm, &grab_item, "grab_item");
    sqbind::bindFunction(vm, &grab_window, "grab_window");
    // Bodies store results with `state.key <- value`, which needs this table to exist first.
    ASSERT_TRUE(runQuiet("state <- {};"));
  }
  void TearDown() override {
    ImGui::DestroyContext();
    Vec4fTest::TearDown();
  }

  // One frame: `body` runs as a script function inside a host window with the
  // mouse at `mouse`; the host then closes what the script left open. Returns
  // the script's error, "no error" when it ran through.
  std::string frame(const std::string& body, ImVec2 mouse = ImVec2(-100, -100), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    // Input must be in place before NewFrame, which turns it into this frame's hover, press and
    // release. The default position (-100, -100) lies outside the host window, so nothing is
    // hovered.
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    // A fixed place and size keep a rectangle grabbed in one frame valid for the mouse position of
    // the next; NoMove stops a held button from dragging the host.
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
    std::string err = error(body);
    // Must come before End: with a script window still open, End would close that one instead of
    // the host.
    leftOpen = close_script_imgui_stacks();
    ImGui::End();
    ImGui::Render();
    return err;
  }
  // Hover, press and release on the center of `target`; the result of the
  // releasing frame's body.
  std::string click(const std::string& body, const Rect& target) {
    // The press makes the widget active and the release over it counts as the click, so all three
    // frames must lay it out at the same spot. `target` may be grabbed_item itself, which the body
    // rewrites each frame; an unchanged layout keeps it valid.
    frame(body, target.center());
    frame(body, target.center(), true);
    return frame(body, target.center());
  }
  // Vertices of the last frame inside `r` with this colour.
  int verticesColored(const Rect& r, ImU32 color) const {
    int n = 0;
    // Draw data lasts from Render to the next NewFrame, so call this before starting another
    // frame. The exact colour match leaves out the transparent edge vertices of antialiased
    // shapes.
    ImDrawData* d = ImGui::GetDrawData();
    for (int l = 0; l < d->CmdListsCount; l++)
      for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
        n += v.col == color && v.pos.x >= r.min.x && v.pos.x <= r.max.x && v.pos.y >= r.min.y && v.pos.y <= r.max.y;
    return n;
  }
  // Gives type and value as text, for example "bool false", so a result of the wrong type fails
  // too.
  std::string state(const char* key) { return show(std::string("state.") + key); }
};

TEST_F(ImguiScript, CheckboxIsTrueInItsClickFrame) {
  // The script passes a constant false each time, so a true result can come only from the click
  // and is gone one frame later.
  const char* body = "state.box <- ImGuiCheckbox(\"x\", false); grab_item();";
  ASSERT_EQ(frame(body), "no error");
  EXPECT_EQ(state("box"), "bool false");
  // A copy, as every later frame overwrites grabbed_item.
  Rect box = grabbed_item;
  frame(body, box.center());
  EXPECT_EQ(state("box"), "bool false");
  frame(body, box.center(), true);
  EXPECT_EQ(state("box"), "bool false");
  frame(body, box.center());
  EXPECT_EQ(state("box"), "bool true");
  frame(body, box.center());
  EXPECT_EQ(state("box"), "bool false");
}

TEST_F(ImguiScript, RadioButtonForms) {
  // Two forms: with a flag the result tells whether the button was pressed; with (0, 1) the first
  // number is the current value and the second the button's own, so the result stays 0 until a
  // click makes it 1.
  const char* body =
      "state.a <- ImGuiRadioButton(\"a\", false); grab_item(); state.ra <- grab_item;"
      "state.b <- ImGuiRadioButton(\"b\", 0, 1);";
  ASSERT_EQ(frame(body), "no error");
  EXPECT_EQ(state("a"), "integer 0");
  EXPECT_EQ(state("b"), "integer 0");
  click(body, grabbed_item);
  EXPECT_EQ(state("a"), "integer 1");
  const char* second = "ImGuiRadioButton(\"a\", false); state.b <- ImGuiRadioButton(\"b\", 0, 1); grab_item();";
  // Run once first so that grabbed_item holds b's rectangle rather than a's when click() takes its
  // center.
  frame(second);
  click(second, grabbed_item);
  EXPECT_EQ(state("b"), "integer 1");
  EXPECT_THAT(frame("ImGuiRadioButton(\"c\");"), IsNativeException());
  EXPECT_THAT(frame("ImGuiRadioButton(\"c\", 1, 2, 3);"), IsNativeException());
  EXPECT_THAT(logged(), HasSubstr("invalid number of arguments for ImGuiRadioButton"));
}

TEST_F(ImguiScript, CloseButtonClosesTheWindow) {
  ASSERT_EQ(frame("ImGuiBegin(\"plain\"); state.plain <- ImGuiIsWindowOpen(); ImGuiEnd();"), "no error");
  EXPECT_EQ(state("plain"), "bool true");
  const char* body =
      "ImGuiBegin(\"w\", true); ImGuiText(\"a line of text\"); grab_window(); state.open <- ImGuiIsWindowOpen();"
      "ImGuiEnd();";
  ASSERT_EQ(frame(body), "no error");
  frame(body);  // a new window takes its size in its second frame
  EXPECT_EQ(state("open"), "bool true");
  float font = ImGui::GetFontSize(), pad = ImGui::GetStyle().FramePadding.y;
  // The close button is taken as a font-sized square, 4 pixels in from the right edge. With a
  // right edge at 200 and a font size of 13 it spans x 183 to 196, and the click lands at 189.5.
  Rect close = {ImVec2(grabbed_window.max.x - font - 4, grabbed_window.min.y + pad),
                ImVec2(grabbed_window.max.x - 4, grabbed_window.min.y + pad + font)};
  click(body, close);
  EXPECT_EQ(state("open"), "bool false");
  // Calls error() directly, after Render has ended the last frame, so no window is current.
  EXPECT_THAT(error("ImGuiIsWindowOpen();"), IsNativeException()) << "only inside a frame";
}

// A formatted "%d%s" would read arguments that are not there and differ in width.
TEST_F(ImguiScript, TextsAreDrawnLiterally) {
  struct Case {
    const char* call;
    bool bullet;
  } cases[] = {{"ImGuiText(\"%d%s\")", false},         {"ImGuiTextColored(0xFF00FF00, \"%d%s\")", false},
               {"ImGuiTextDisabled(\"%d%s\")", false}, {"ImGuiTextWrapped(\"%d%s\")", false},
               {"ImGuiBulletText(\"%d%s\")", true}};
  for (const Case& c : cases) {
    ASSERT_EQ(frame(std::string(c.call) + "; grab_item();"), "no error") << c.call;
    ImGui::NewFrame();
    // CalcTextSize takes plain text, not a format, so this is the width of the four characters as
    // written.
    float expected = ImGui::CalcTextSize("%d%s").x;
    // A bullet item also spans the bullet, one font size wide, and the frame padding on both
    // sides.
    if (c.bullet) expected += ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::EndFrame();
    EXPECT_FLOAT_EQ(grabbed_item.width(), expected) << c.call;
  }
}

TEST_F(ImguiScript, StyleColorsReachThisImguisSlots) {
  // The colour is given as an integer here and as an array of four floats below; both forms must
  // reach the draw data.
  ASSERT_EQ(frame("ImGuiPushStyleColor(21, 0xFF00FF00); ImGuiButton(\"b\", 50, 20); grab_item(); ImGuiPopStyleColor();"),
            "no error");
  EXPECT_GT(verticesColored(grabbed_item, IM_COL32(0, 255, 0, 255)), 0);
  const char* plot =
      "ImGuiPushStyleColor(ImGuiCol_PlotLines, [1.0, 0.0, 0.0, 1.0]);"
      "ImGuiPlotLines(\"p\", @(i) i % 2, 16, 0, null, 0.0, 1.0, 200, 40); grab_item(); ImGuiPopStyleColor(1);";
  ASSERT_EQ(frame(plot), "no error");
  // Sixteen values make fifteen line segments, so more than 16 red vertices means the curve itself
  // took the colour.
  EXPECT_GT(verticesColored(grabbed_item, IM_COL32(255, 0, 0, 255)), 16);
}

TEST_F(ImguiScript, Constants) {
  // Pins the numbers scripts see. ImGuiCol_COUNT is 42, so 41 is the last valid slot, and
  // MistakesAreScriptErrors pushes 42 as the first invalid one.
  expectShown((ShowCase[]){
      {"ImGuiWindowFlags_NoTitleBar", "integer 1"},
      {"ImGuiWindowFlags_NoInputs", "integer 512"},
      {"ImGuiWindowFlags_AlwaysUseWindowPadding", "integer 65536"},
      {"ImGuiCol_TitleBgActive", "integer 11"},
      {"ImGuiCol_TitleBgCollapsed", "integer 12"},
      {"ImGuiCol_ResizeGrip", "integer 30"},
      {"ImGuiCol_PlotLines", "integer 33"},
      {"ImGuiCol_ModalWindowDarkening", "integer 38"},
      {"ImGuiCol_COUNT", "integer 42"},
      {"DevTools_Main", "integer 0"},
      {"DevTools_Help", "integer 4"},
  });
}

TEST_F(ImguiScript, SliderFormats) {
  // Accepted formats hold one float conversion with width and precision of at most two digits: 99
  // passes, 100 fails. "%%" prints a percent sign and does not count as a conversion, length
  // modifiers are refused, and "*" would read an extra argument.
  struct Case {
    const char* format;
    bool ok;
  } cases[] = {
      {"%.3f", true},   {"v = %-+8.2f %%", true}, {"%e", true},     {"%G", true},   {"%99.99a", true},
      {"%d", false},    {"%s", false},            {"%n", false},    {"%f %f", false}, {"none", false},
      {"%100f", false}, {"%.100f", false},        {"%lf", false},   {"%Lf", false}, {"%", false},
      {"%%", false},    {"%*f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_single_float_format(c.format), c.ok) << c.format;
  ASSERT_EQ(frame("state.v <- ImGuiSliderFloat(\"s\", 0.25, 0.0, 1.0, \"%.2f\");"), "no error");
  EXPECT_EQ(state("v"), "float 0.25");
  EXPECT_THAT(frame("ImGuiSliderFloat(\"s\", 0.25, 0.0, 1.0, \"%s%s%s\");"), IsNativeException());
  EXPECT_THAT(frame("ImGuiSliderFloat(\"s\", 0.25, 0.0, 1.0);"), IsNativeException());
  EXPECT_THAT(logged(), HasSubstr("ImGuiSliderFloat: format \"%s%s%s\" must hold exactly one float conversion"));
}

// Each mistake is a script error; the next frame runs on.
TEST_F(ImguiScript, MistakesAreScriptErrors) {
  // Several entries fail only through their combination: popping two colours after pushing one,
  // popping inside a window a colour pushed outside it, or ending a window with an id still
  // pushed. The slider's -3e38 is a finite float, but beyond half the float range.
  const char* mistakes[] = {
      "ImGuiPushID(1.5);",
      "ImGuiPushID(null);",
      "ImGuiPushID([1]);",
      "ImGuiPushStyleColor(42, 0);",
      "ImGuiPushStyleColor(-1, 0);",
      "ImGuiPopID();",
      "ImGuiPopStyleColor();",
      "ImGuiPushStyleColor(0, 0); ImGuiPopStyleColor(2);",
      "ImGuiPushStyleColor(0, 0); ImGuiBegin(\"w\"); ImGuiPopStyleColor();",
      "ImGuiEnd();",
      "ImGuiBegin(\"w\"); ImGuiPushID(1); ImGuiEnd();",
      "ImGuiEndGroup();",
      "ImGuiBegin(\"\");",
      "ImGuiBegin(\"w\", null, 1 << 24);",
      "ImGuiInvisibleButton(\"i\", 0, 5);",
      "ImGuiSliderFloat(\"s\", 0.0, -3e38, 1.0, \"%f\");",
      "ImGuiPlotLines(\"p\", 3, 4);",
  };
  for (const char* m : mistakes) {
    std::string err = frame(m);
    EXPECT_THAT(err, IsNativeException()) << m;
    // A balanced frame straight after the mistake shows that nothing leaked into it; leftOpen
    // below belongs to this frame, not the failing one.
    EXPECT_EQ(frame("ImGuiPushID(\"a\"); ImGuiPushID(7); ImGuiText(\"ok\"); ImGuiPopID(); ImGuiPopID();"), "no error")
        << "after " << m;
    EXPECT_EQ(leftOpen, 0);
  }
}

TEST_F(ImguiScript, HostClosesWhatAScriptLeftOpen) {
  EXPECT_EQ(frame("ImGuiBegin(\"w\"); ImGuiBeginGroup(); ImGuiPushID(1); ImGuiPushStyleColor(3, 0);"
                  "ImGuiBegin(\"inner\"); ImGuiPushID(\"x\"); throw \"mid-window\";"),
            "mid-window");
  // Two windows, one group, two ids and one colour make 6; the host's own window is not counted.
  EXPECT_EQ(leftOpen, 6);
  EXPECT_THAT(logged(), HasSubstr("script left ImGui open: 2 windows, 1 groups, 2 ids, 1 colours; closed"));
  EXPECT_EQ(frame("ImGuiBegin(\"w\"); ImGuiEnd();"), "no error");
  EXPECT_EQ(leftOpen, 0);
}

TEST_F(ImguiScript, FailingPlotGetterRaisesAfterDrawing) {
  // The getter's `calls++` needs an existing slot.
  ASSERT_TRUE(runQuiet("state.calls <- 0;"));
  const char* body =
      "ImGuiPlotHistogram(\"h\", function(i) { state.calls++; if (i == 3) throw \"bad value\"; return i; }, 10);";
  EXPECT_THAT(frame(body), IsNativeException());
  // The getter throws at i == 3, after running for 0, 1, 2 and 3. A count of 4 shows that it is
  // not called again, although the plot has 10 values.
  EXPECT_EQ(state("calls"), "integer 4");
  EXPECT_THAT(frame("ImGuiPlotLines(\"l\", @(i) \"text\", 5); "), IsNativeException());
  // The getter runs while ImGui is in the middle of drawing the plot, so ImGui calls from inside
  // it are refused.
  EXPECT_THAT(frame("ImGuiPlotLines(\"l\", @(i) ImGuiText(\"x\"), 5); "), IsNativeException());
  std::string log = logged();
  EXPECT_THAT(log, HasSubstr("h: values getter failed (SqFunc<> call failed)"));
  EXPECT_THAT(log, HasSubstr("l: values getter failed (sq_get*() failed (type error))"));
  EXPECT_THAT(log, HasSubstr("ImGui call inside a plot's values getter"));
  EXPECT_EQ(frame("ImGuiPlotLines(\"l\", @(i) i * 0.5, 5, 2, \"over\", 0.0, 2.0, 100, 30);"), "no error");
}

TEST_F(ImguiScript, OptionalArgumentsAndReadBacks) {
  const char* body =
      "ImGuiButton(\"b\"); grab_item(); state.bw <- ImGuiCalcItemWidth();"
      "ImGuiSameLine(); state.x <- ImGuiGetCursorPosX();"
      "ImGuiNewLine(); ImGuiIndent(); state.ix <- ImGuiGetCursorPosX(); ImGuiUnindent(); ImGuiIndent(33.0);"
      "state.ix2 <- ImGuiGetCursorPosX(); ImGuiUnindent(33.0);"
      "ImGuiSetCursorPosY(120.0); state.y <- ImGuiGetCursorPosY(); ImGuiDummy(10, 10); ImGuiSpacing();"
      "ImGuiSeparator(); ImGuiBullet(); ImGuiLabelText(\"l\", \"t\"); ImGuiSmallButton(\"s\");"
      "ImGuiProgressBar(0.5); ImGuiProgressBar(0.5, 80.0, 9.0); ImGuiMenuItem(\"m\"); ImGuiMenuItem(\"m2\", true, false);"
      "ImGuiCollapsingHeader(\"c\"); ImGuiSetItemAllowOverlap(); ImGuiBeginGroup(); ImGuiEndGroup();"
      "ImGuiButton(\"sized\", 60.0, 25.0); grab_item();";
  ASSERT_EQ(frame(body), "no error");
  const ImGuiStyle& st = ImGui::GetStyle();
  // The default item width is 65 percent of the host's 400 pixels, cut to a whole number: 260.
  EXPECT_EQ(state("bw"), "float " + std::to_string(int(400 * 0.65f)));
  EXPECT_EQ(state("ix"), "float " + std::to_string(int(st.WindowPadding.x + st.IndentSpacing)));
  // The plain ImGuiUnindent before it returned the cursor to the window padding, so the 33 pixels
  // are measured from there and not added to the default indent.
  EXPECT_EQ(state("ix2"), "float " + std::to_string(int(st.WindowPadding.x + 33)));
  EXPECT_EQ(state("y"), "float 120");
  EXPECT_FLOAT_EQ(grabbed_item.max.x - grabbed_item.min.x, 60);
  EXPECT_FLOAT_EQ(grabbed_item.max.y - grabbed_item.min.y, 25);
}

}  // namespace
