// Prints the CPU time of one curve-editor frame with 20 open curves of 100
// points (the current one with its handles) against ImGui drawing the same
// Bezier paths, handles and points in a window of the same size without the
// editor, in the same run (goal: within 2x). ImGui runs without a device: the
// font atlas is built in memory and nothing is rendered.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "animEditorWindow.h"
#include "devTools.h"
#include "imguiBackend.h"
#include "misc/qy_time.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int CURVES = 20, POINTS = 100, FRAMES = 100, ROUNDS = 5;
constexpr float WIDTH = 1000, HEIGHT = 700;

void open_curves() {
  for (int c = 0; c < CURVES; c++) {
    char name[16];
    snprintf(name, sizeof name, "wave%02d", c);
    ScalarCurve* curve = get_scalar_curve("anim/bench.anim", name);
    curve->segments.resize(POINTS);
    for (int i = 0; i < POINTS; i++) {
      float x = float(i) / (POINTS - 1), y = 0.5f + 0.4f * std::sin(x * 12 + float(c) * 0.3f);
      curve->segments[i] = ScalarCurve::Segment{x, 0, 0, 0.1f, y, uint32_t(i % 4 | (i + 1) % 4 << 8)};
    }
    curve->color = 0xFF000000u | uint32_t(c) * 0x0B1D37u;
    open_edited_curve(curve, false);
  }
  anim_editor_view = {0.5f, 0.5f, 1.2f, 1.2f};
}

// What the editor's viewport draws, without the editor: paths, the current
// curve's handle lines and symbols, and the points, at the same pixels.
void plain_curves(ImDrawList* dl, const AnimEditorMapping& m) {
  for (int c = 0; c < anim_editor_curves.size(); c++) {
    const DynArray<AnimEditorPoint>& p = anim_editor_curves[c].points;
    bool current = c == anim_editor_cur_curve;
    auto at = [&](float x, float y) { return ImVec2(m.screenX(x), m.screenY(y)); };
    for (int i = 0; current && i + 1 < p.size(); i++) {
      dl->AddLine(at(p[i].x, p[i].y), at(p[i].h1x, p[i].h1y), 0xFF000000);
      dl->AddCircle(at(p[i].h1x, p[i].h1y), 3, 0xFF000000);
      dl->AddLine(at(p[i + 1].x, p[i + 1].y), at(p[i].h2x, p[i].h2y), 0xFF000000);
      dl->AddCircle(at(p[i].h2x, p[i].h2y), 3, 0xFF000000);
    }
    dl->PathLineTo(at(p[0].x, p[0].y));
    for (int i = 0; i + 1 < p.size(); i++)
      dl->PathBezierCubicCurveTo(at(p[i].h1x, p[i].h1y), at(p[i].h2x, p[i].h2y), at(p[i + 1].x, p[i + 1].y));
    dl->PathStroke(0xFF00FFFF, 0, current ? 2 : 1);
    for (int i = 0; i < p.size(); i++) dl->AddCircleFilled(at(p[i].x, p[i].y), current ? 3 : 1.5f, 0xFF000000, 12);
  }
}

void plain_frame() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT));
  ImGui::Begin("Plain");
  ImGui::InvisibleButton("area", ImGui::GetContentRegionAvail());
  plain_curves(ImGui::GetWindowDrawList(), anim_editor_viewport);  // the editor's viewport, so the same pixels
  ImGui::End();
}

void editor_frame() { anim_editor_imgui(DevTools_Main); }

// Mean microseconds of `body` over FRAMES frames, the mouse over the curves.
double frame_us(void (*body)()) {
  double total = 0;
  for (int i = 0; i < FRAMES; i++) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(WIDTH * 0.75f, HEIGHT * 0.5f);
    ImGui::NewFrame();
    auto t0 = Clock::now();
    body();
    ImGui::Render();
    total += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  return total / FRAMES;
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 720);
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the engine's backend: large meshes split
  unsigned char* pixels;
  int w, h;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
  open_curves();
  show_anim_editor = true;
  frame_us(editor_frame);  // warm-up: the windows' first frames
  ImGui::SetWindowPos("Curve editor", ImVec2(0, 0));
  ImGui::SetWindowSize("Curve editor", ImVec2(WIDTH, HEIGHT));
  frame_us(plain_frame);
  // Rounds alternate, and each keeps its best, so a loaded machine weighs on both alike.
  double editor = 1e30, plain = 1e30;
  for (int round = 0; round < ROUNDS; round++) {
    editor = std::min(editor, frame_us(editor_frame));
    plain = std::min(plain, frame_us(plain_frame));
  }
  printf("curve editor frame, %d curves of %d points: %8.1f us (mean of the best round)\n", CURVES, POINTS, editor);
  printf("the same curves drawn without the editor:   %8.1f us\n", plain);
  printf("ratio %.2f (goal <= 2)\n", editor / plain);
  anim_editor_curves.clear();
  free_all_anim_curves();
  ImGui::DestroyContext();
  return 0;
}
