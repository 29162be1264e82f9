/*
 * Ties the developer window and the script to the frame; without use_dev_tools no script VM is
 * opened, and the per-frame script calls return early.
 */
#include "devTools.h"

#include "appSettings.h"
#include "devScript.h"
#include "imguiBackend.h"

bool use_imgui_devtools = false;

namespace {
bool dev_toggle;

void dev_window() {
  ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
  ImGui::Begin("Developer");
  ImGuiIO& io = ImGui::GetIO();
  ImGui::Text("frame %.2f ms (%.0f fps)", io.DeltaTime * 1000.0f, io.Framerate);
  ImGui::ToggleButton("Toggle", &dev_toggle);
  ImGui::End();
}
}  // namespace

void init_devtools() {
  if (use_dev_tools) init_dev_script();
}

void imgui_devtools() {
  // Checked before the hook runs, so an edited script takes effect in the same frame.
  check_dev_script();
  dev_window();
  dev_script_imgui();
}

void imgui_devtools_end_frame() {}
void close_devtools() { close_dev_script(); }
void check_generator_viewer_files() {}
