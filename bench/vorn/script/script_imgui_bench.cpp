// A script window of 200 widgets per frame against the same widgets drawn from
// C++ in the same run (goal: within 3x), each a whole ImGui frame without a
// renderer: new frame, the widgets, render to draw lists.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "imguiScript.h"
#include "misc/qy_time.h"
#include "squirrel/sqbind.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int GROUPS = 40;  // five widgets each

const char* script =
    "state <- { v = 0.5, box = false };\n"
    "function widgets() {\n"
    "  ImGuiBegin(\"bench\");\n"
    "  for (local i = 0; i < 40; i++) {\n"
    "    ImGuiPushID(i);\n"
    "    ImGuiText(\"label text\");\n"
    "    ImGuiSameLine();\n"
    "    if (ImGuiButton(\"button\")) state.v = 0.0;\n"
    "    state.box = ImGuiCheckbox(\"check\", state.box);\n"
    "    state.v = ImGuiSliderFloat(\"slider\", state.v, 0.0, 1.0, \"%.3f\");\n"
    "    ImGuiSeparator();\n"
    "    ImGuiPopID();\n"
    "  }\n"
    "  ImGuiEnd();\n"
    "}\n";

void native_widgets() {
  static float v = 0.5f;
  static bool box = false;
  ImGui::Begin("bench");
  for (int i = 0; i < GROUPS; i++) {
    ImGui::PushID(i);
    ImGui::TextUnformatted("label text");
    ImGui::SameLine();
    if (ImGui::Button("button")) v = 0;
    ImGui::Checkbox("check", &box);
    ImGui::SliderFloat("slider", &v, 0, 1, "%.3f", 0);
    ImGui::Separator();
    ImGui::PopID();
  }
  ImGui::End();
}

template <class F>
double us_per_frame(F widgets) {
  double best = 1e30;
  for (int run = 0; run < 5; run++) {
    const int frames = 200;
    auto t0 = Clock::now();
    for (int f = 0; f < frames; f++) {
      ImGui::NewFrame();
      widgets();
      ImGui::Render();
    }
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / frames);
  }
  return best;
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 4000);
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels;
  int w, h;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

  SQVM* vm = sqbind::create_vm(1024);
  bind_imgui(vm);
  sqbind::compile_buffer(vm, script, int(strlen(script)), "bench");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
  sqbind::SqFunc<void> widgets;
  widgets.set(vm, "widgets");

  double native = us_per_frame(native_widgets);
  double scripted = us_per_frame([&] {
    widgets();
    close_script_imgui_stacks();
  });
  printf("%d widgets per frame: script %.1f us, C++ %.1f us, ratio %.2f\n", GROUPS * 5, scripted, native,
         scripted / native);
  widgets = sqbind::SqFunc<void>();
  sqbind::close_vm(vm);
  ImGui::DestroyContext();
}
