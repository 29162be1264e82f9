// Which posted events are aimed at the developer GUI alone, judged as each
// arrives from where the GUI's windows stood in the last frame and what held
// its keyboard: the block flags a frame sets come too late for a click made
// over a window before any frame showed the pointer there.
#pragma once

#include "input.h"

// True when e goes to the GUI and not to the game. clickWaiting: a click the
// GUI took whose press or release no frame has shown yet (it may put the
// keyboard focus into the GUI: the console gives its line the keyboard back
// once a frame has shown the release of a click on its log). A release goes
// where its press went.
bool imgui_claims_event(const InputEvent& e, bool clickWaiting);
// The GUI reads the keys: a line is being edited, a modal popup is open or
// the focus is moving to a line. An item only held by the mouse (a button
// pressed, a window dragged) reads none, although ImGui's own flag counts it:
// at a couple of frames a second that kept Escape from the game for a second
// after a click on a button.
bool imgui_holds_keyboard();
// The GUI is moving its keyboard focus to an item (a line of text given the
// focus back after Return), from the end of the frame that asked for it:
// until a frame has carried it out, typed keys reach no item, so they wait,
// and they are the GUI's. A move asked for frame after frame that never ends
// on a line (the focus asked for a button) holds them no longer than a move
// takes.
bool imgui_keyboard_focus_moving();
// Once per frame, before its input is fed.
void imgui_track_focus_move();
// Focus lost: nothing is held any more.
void imgui_forget_claims();
