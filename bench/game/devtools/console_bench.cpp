// Prints the CPU time of one developer-tools frame with the console open over
// a full log (5,000 lines of 80 characters, every fourth one coloured) against
// the same frame with the console closed, in the same run (goal: at most 2 ms
// more). ImGui runs without a device: the font atlas is built in memory and
// nothing is drawn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "devTools.h"
#include "devtoolsConsole.h"
#include "devtoolsDoubles.h"
#include "imguiBackend.h"
#include "misc/qy_log.h"
#include "misc/qy_time.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int LINES = 5000, FRAMES = 200;

void fill_log() {
  std::lock_guard lock(debug_log_mutex);
  debug_log_text.clear();
  debug_log_lines.clear();
  for (int i = 0; i < LINES; i++) {
    char line[96];
    const char* mark = i % 4 == 0 ? "warning" : "message";
    int n = snprintf(line, sizeof line, "%7.2f| %s %05d the quick brown fox jumps over the lazy dog again and ..", i * 0.01,
                     mark, i);
    n = std::min(n, 79);
    line[n++] = '\n';
    debug_log_lines.push(debug_log_text.size());
    debug_log_text.append(n, line);
  }
  debug_log_changed = true;
}

// Mean microseconds of imgui_devtools over FRAMES frames.
double frame_us(bool console) {
  dev_console.showConsole = console;
  double total = 0;
  for (int i = 0; i < FRAMES; i++) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    auto t0 = Clock::now();
    imgui_devtools();
    total += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    imgui_devtools_end_frame();
    ImGui::EndFrame();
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
  unsigned char* pixels;
  int w, h;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
  bind_module_doubles();
  use_imgui_devtools = true;
  fill_log();
  frame_us(true);  // warm-up: the window's first frames and the copies' growth
  double closed = frame_us(false), open = frame_us(true);
  printf("developer tools frame, console closed: %8.1f us\n", closed);
  printf("developer tools frame, console open:   %8.1f us (5,000 log lines, 1 in 4 coloured)\n", open);
  printf("console cost: %.3f ms per frame (goal <= 2 ms)\n", (open - closed) / 1000);
  free_console();
  ImGui::DestroyContext();
  return 0;
}
