// A listener that sees every posted input event, blocked or not, as it is
// posted: the developer GUI's feed. An event it takes (returns true for) is
// aimed at the GUI, or held back to be passed on later: the game's queue, key
// table and wheel do not see it. Main thread only.
#pragma once

#include "input.h"

using InputEventTap = bool (*)(const InputEvent& e);
// Null for none.
void set_input_event_tap(InputEventTap tap);
// An event the tap took, handed to the game now as if it were posted now.
void pass_input_event(const InputEvent& e);

// A listener told of each button press the game's GUI takes from the queue
// (`note_press_taken`): the developer GUI's feed, whose copy of the press
// then reaches no reader of the game. Null for none.
using InputTakenListener = void (*)(const InputEvent& e);
void set_input_taken_listener(InputTakenListener listener);
