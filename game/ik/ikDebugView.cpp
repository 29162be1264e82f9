// The developer view of the constraint passes, drawn inside the game logic's
// debug window: one ImGui group per constraint; hovering a group highlights it.
#include <imgui.h>

#include <cmath>

#include "gen/gameobjFuncTable.h"
#include "ik/ikActions.h"
#include "ik/ikMath.h"

namespace {

constexpr float kDegrees = 57.29577951308232f;
const ImVec2 kPlotSize(200, 100);

// The reference line under the curve, then the curve through the module's getter.
void plot_curve(IKLengthConstraint& c) {
  ImVec2 at = ImGui::GetCursorPos();
  static const float reference[2] = {0.0f, 2.0f};
  ImGui::PushStyleColor(ImGuiCol_PlotLines, IM_COL32(0, 0, 0, 255));
  ImGui::PushStyleColor(ImGuiCol_PlotLinesHovered, IM_COL32(0, 0, 0, 255));
  ImGui::PlotLines("##reference", reference, 2, 0, nullptr, 0.0f, 1.5f, kPlotSize);
  ImGui::PopStyleColor(2);
  auto getter = gameobj_func_table.soft_constraint_plot;
  if (!getter) return;  // no module bound: nothing to sample the curve with
  ImGui::SetCursorPos(at);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PlotLines("##curve", getter, &c, 150, 0, nullptr, 0.0f, 1.5f, kPlotSize);
  ImGui::PopStyleColor();
}

float angle_degrees(__m128 u, __m128 v) {
  float l = len3(u) * len3(v);
  if (l <= 0.0f) return 0.0f;
  float cosine = getx(dot3(u, v)) / l;
  return acosf(fminf(1.0f, fmaxf(-1.0f, cosine))) * kDegrees;
}

}  // namespace

void IKSolveLengthConstraints::doDebugImgui(IKSolverFields* s) {
  highlighted = -1;
  for (int i = 0; i < constraints.num; i++) {
    IKLengthConstraint& c = constraints[i];
    ImGui::PushID(i);
    ImGui::BeginGroup();
    float current = len3(s->getParticlePos(c.b) - s->getParticlePos(c.a));
    ImGui::Text("#%d  S: %.2f  RL: %.3f  B: %.2f", i, current / c.length, c.length, c.balance);
    if (c.lenFunc) plot_curve(c);
    ImGui::EndGroup();
    if (ImGui::IsItemHovered()) highlighted = i;
    ImGui::PopID();
  }
}

void IKSolveAngularConstraints::doDebugImgui(IKSolverFields* s) {
  highlighted = -1;
  for (int i = 0; i < constraints.num; i++) {
    const IKAngularConstraint& c = constraints[i];
    __m128 a = s->getParticlePos(c.a), b = s->getParticlePos(c.b);
    float angle = c.c < 0 ? 0.0f : angle_degrees(s->getParticlePos(c.c) - b, b - a);
    float stretch = c.length <= 0 ? 1.0f : len3(b - a) / c.length;
    float limit = atan2f(c.sinLimit, c.cosLimit) * kDegrees;
    ImGui::PushID(i);
    ImGui::BeginGroup();
    ImGui::Text("#%d  A:%.2f  S:%.2f  AL: %.2f  RL: %.3f", i, angle, stretch, limit, c.length);
    ImGui::EndGroup();
    if (ImGui::IsItemHovered()) highlighted = i;
    ImGui::PopID();
  }
}
