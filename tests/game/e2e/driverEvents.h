// What the driver puts into SDL's event queue. Keys are SDL scancodes. Keys
// pushed between steps reach the step's game keys.
#pragma once

// The window gains the keyboard focus, as a desktop gives it to a new window
// (the offscreen driver never does; the game reads keys only while it has it).
void push_focus();
// -1 for a name or character SDL knows no key for. A character typed with
// Shift held (a capital, "(" ...) gives the key it lies on in the US layout.
int key_code(const char* name);
int char_key_code(char c);
bool char_needs_shift(char c);
// A key press or release.
void push_key(int code, bool down);
// The pointer to (x, y) in window pixels, then the left button down and up;
// under X11 the server's pointer, from wherever it was.
void push_click(int x, int y);
// The real pointer to a point of the screen, then the left button down and
// up; false without a real pointer.
bool push_screen_click(int screenX, int screenY);
// A key press and release with its text, as typing into a field; with `shift`
// inside a press and release of the left Shift.
void push_text(int code, const char* text, bool shift = false);
// Where in the loop the driver's input enters SDL's queue, as a player's may
// at any moment: between steps, where the script runs (at once, the default);
// right after a step cleared its input; right after a frame was presented.
enum class InputPoint { Step, Cleared, Frame };
// False for a name other than "step", "cleared" and "frame".
bool input_point_named(const char* name, InputPoint* point);
// Input pushed from now on waits for that point.
void set_input_point(InputPoint point);
// The loop is at that point: input waiting for it goes into the queue.
void input_point_reached(InputPoint point);
// Mouse-look motion from the window's middle; under X11 the server's pointer
// moved from wherever it was.
void push_relative_motion(int dx, int dy);
// The pointer placed at (dx, dy) from the window's middle, as a pointer that
// reports absolute positions places it; without a real pointer, motion from
// the middle by (dx, dy).
void push_absolute_motion(int dx, int dy);
// SDL's name of the video driver in use ("offscreen", "x11").
const char* video_driver_name();
