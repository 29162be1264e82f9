/*
 * Toggles the tools, passing the opening key on only when they appear.
 */
#include "devTools.h"
#include "imguiInputFeed.h"

namespace {
const int VK_F5_KEY = 0x74;
}  // namespace

void show_or_hide_devtools() {
  use_imgui_devtools = !use_imgui_devtools;
  if (use_imgui_devtools) imgui_windows_open_after_key(VK_F5_KEY);
}
