// Placeholder for the developer tools (subsystem 12) until they provide it:
// whether the ImGui developer tools are shown (always false here) and the
// generator viewer's once-a-second file check (nothing to check). The
// developer tools delete this file and its .cpp.
#pragma once

extern bool use_imgui_devtools;
void check_generator_viewer_files();
