/*
 * An empty binding: the VM passed in gains no functions.
 */
#include "scriptHost.h"

void bind_devtools_imgui(SQVM*) {}
