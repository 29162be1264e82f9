// Placeholders for the script host's common script API and the developer
// tools' ImGui binding until "Script host II" provides them (each registers
// nothing). That issue deletes this file and its .cpp.
#pragma once

struct SQVM;

void bind_common_script_api(SQVM* vm);
void bind_devtools_imgui(SQVM* vm);
