// Which posted events are aimed at the developer GUI alone, judged as each
// arrives from where the GUI's windows stood in the last frame and what held
// its keyboard: the block flags a frame sets come too late for a click made
// over a window before any frame showed the pointer there.
#pragma once

#include "input.h"

// True when e goes to the GUI and not to the game. clickWaiting: a click the
// GUI took that no frame has shown yet (it may put the keyboard focus into
// the GUI). A release goes where its press went.
bool imgui_claims_event(const InputEvent& e, bool clickWaiting);
// The GUI is moving its keyboard focus to an item (a line of text given the
// focus back after Return): until a frame has carried it out, typed keys
// reach no item, so they wait, and they are the GUI's.
bool imgui_keyboard_focus_moving();
// Focus lost: nothing is held any more.
void imgui_forget_claims();
