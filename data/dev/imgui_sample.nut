// The sample developer script: with "devkeys" set the game runs it with the
// common script library and ImGui, and calls do_imgui inside every ImGui frame.
// Edit the copy in the program folder (dev/imgui_sample.nut beside the
// executable) while the game runs: the window changes within about a second.
if (!("dev_state" in getroottable()))
  ::dev_state <- { clicks = 0, value = 0.5 };

function do_imgui() {
  ImGuiBegin("Script window");
  ImGuiTextColored(0xFF80FF80, "Hello from the sample script");
  ImGuiText(format("%d clicks", dev_state.clicks));
  if (ImGuiButton("Click"))
    dev_state.clicks++;
  dev_state.value = ImGuiSliderFloat("value", dev_state.value, 0.0, 1.0, "%.2f");
  ImGuiPlotLines("wave", @(i) sin(i * 0.3), 32);
  ImGuiEnd();
}
