// Placeholder for the developer tools' ImGui script binding until the ImGui
// binding of the script host provides it (it registers nothing). That issue
// deletes this file and its .cpp.
#pragma once

struct SQVM;

void bind_devtools_imgui(SQVM* vm);
