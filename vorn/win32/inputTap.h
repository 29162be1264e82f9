// A listener that sees every posted input event, blocked or not, as it is
// posted: the developer GUI's feed. Main thread only.
#pragma once

#include "input.h"

using InputEventTap = void (*)(const InputEvent& e);
// Null for none.
void set_input_event_tap(InputEventTap tap);
