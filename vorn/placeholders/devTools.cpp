#include "devTools.h"

bool use_imgui_devtools = false;
void check_generator_viewer_files() {}
