// The ImGui backend's CPU cost per frame against ImGui's own work for the
// library's demo window: ImGui's NewFrame to Render, the backend's frame start
// (input feed plus NewFrame, against a bare NewFrame), the backend's drawing of
// the demo's draw data, and the whole frame with present on the device.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_device.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "imguiBackend.h"

namespace {

Shader* bench_imgui_shader;

void open_imgui() {
  open_bench_device();
  if (bench_imgui_shader) return;
  bench_imgui_shader = create_shader("imgui.sh", nullptr);
  if (!bench_imgui_shader) abort();
  init_imgui();
  ImGui::GetIO().IniFilename = nullptr;
  imgui_new_frame();  // makes the font texture
  ImGui::EndFrame();
  imgui_frame_rendered = true;
}

void bind_imgui_shader() {
  set_shader(bench_imgui_shader);
  const float toClip[4] = {2.0f / float(d3d_wd), -2.0f / float(d3d_ht), -1 - 0.5f / float(d3d_wd),
                           1 + 0.5f / float(d3d_ht)};
  set_vs_consts(16, toClip, 1);
}

void demo_frame_body() {
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowSize(ImVec2(600, 680));
  ImGui::ShowDemoWindow();
}

void BM_ImGuiOwnDemoFrame(benchmark::State& state) {
  open_imgui();
  for (auto _ : state) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    demo_frame_body();
    ImGui::Render();
  }
}
BENCHMARK(BM_ImGuiOwnDemoFrame)->Unit(benchmark::kMicrosecond);

void BM_ImGuiBareNewFrame(benchmark::State& state) {
  open_imgui();
  for (auto _ : state) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::EndFrame();
  }
}
BENCHMARK(BM_ImGuiBareNewFrame)->Unit(benchmark::kMicrosecond);

void BM_ImGuiBackendNewFrame(benchmark::State& state) {
  open_imgui();
  for (auto _ : state) {
    imgui_new_frame();
    ImGui::EndFrame();
    imgui_frame_rendered = true;
  }
}
BENCHMARK(BM_ImGuiBackendNewFrame)->Unit(benchmark::kMicrosecond);

void BM_ImGuiBackendDrawDemo(benchmark::State& state) {
  open_imgui();
  ImGui::NewFrame();
  demo_frame_body();
  ImGui::Render();
  bind_imgui_shader();
  for (auto _ : state) imgui_draw_data(ImGui::GetDrawData());
  flush_gpu();
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_ImGuiBackendDrawDemo)->Unit(benchmark::kMicrosecond);

void BM_ImGuiWholeFrameWithPresent(benchmark::State& state) {
  open_imgui();
  for (auto _ : state) {
    imgui_new_frame();
    demo_frame_body();
    set_back_buffer_target();
    clear_view_color(0xFF000000);
    bind_imgui_shader();
    imgui_render();
    present_frame(true);
  }
}
BENCHMARK(BM_ImGuiWholeFrameWithPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
