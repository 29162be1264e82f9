#include "devTools.h"

bool use_imgui_devtools = false;
