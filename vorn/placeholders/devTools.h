// Placeholder for the developer tools (subsystem 12) until they provide it:
// whether the ImGui developer tools are shown. Always false here. The
// developer tools delete this file and its .cpp.
#pragma once

extern bool use_imgui_devtools;
