#include "scriptHost.h"

void bind_common_script_api(SQVM*) {}
void bind_devtools_imgui(SQVM*) {}
