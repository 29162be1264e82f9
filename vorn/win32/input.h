// Input: the queue of window input events, the per-step key table, the mouse
// position, wheel and raw motion, and the block flags the developer GUI sets.
// Main thread only, but for the raw motion: a world's generation, on a worker,
// drops what was gathered while it ran. Events live at most one step:
// `clear_input` drops what the game did not read.
#pragma once

#include <atomic>

#include "winLayer.h"

enum InputEventType {
  INPUT_KEY_DOWN = 1,
  INPUT_KEY_UP = 2,
  INPUT_BUTTON_DOWN = 3,
  INPUT_BUTTON_UP = 4,
  INPUT_MOUSE_MOVE = 5,
  INPUT_WHEEL = 6,
};

// flags bits
enum : int {
  INPUT_SHIFT = 1,
  INPUT_CTRL = 2,
  INPUT_ALT = 4,
  INPUT_CAPS_LOCK = 8,
  INPUT_SCROLL_LOCK = 16,
  INPUT_NUM_LOCK = 32,
  INPUT_REPEAT = 64,
  INPUT_LBUTTON = 128,
  INPUT_RBUTTON = 256,
  INPUT_MBUTTON = 512,
};

struct InputEvent {
  int type;   // InputEventType
  int key;    // virtual-key code, or button 1 left, 2 right, 4 middle; 0 for move and wheel
  int scan;   // key events: scan code and extended bit (bits 16..24 of the key message's lParam)
  int flags;  // modifier and button bits above
  int ch;     // character of a key event, 0 when none
  int wheel;  // steps of a wheel event
  float x, y; // client pixels
};

extern uint8_t key_table[256];  // bit 0 went down, bit 1 went up since the last clear_input
extern float mouse_pos[2];
extern bool mouse_captured, mouse_over, keyboard_blocked, mouse_blocked;
extern int last_key, last_char, mouse_wheel;
extern std::atomic<int> raw_mouse_delta[2];
extern HWND input_hwnd;
extern const char* const* const key_names;  // 256 display names by virtual-key code

bool getEvent(InputEvent* out);
int peekTextInput(int* out, int max);
bool keyDown(int vk);
bool keyUp(int vk);
bool getKeyState(int vk);
void getKeyboardState(bool out[256]);
int getKey();
int getChar();
void getMousePos(float* x, float* y);
void setMousePos(float x, float y);
int getMouseWheel();
void get_raw_mouse_delta(float* x, float* y);
void reset_raw_mouse_delta();
void blockKeyboardInput(bool block);
void blockMouseInput(bool block);
bool isMouseBlocked();
bool isMouseOver();
const char* getKeyName(int vk);

void init_input(HWND w);
// For wheel events `key` carries the step count.
void post_input_event(int type, int key, int scan, int flags, float x, float y);
void add_raw_mouse_delta(int dx, int dy);
// Queues a finished event as it is; tests drive input with it.
void queue_input_event(const InputEvent& e);
void update_mouse_over();
void clear_input();
// The game's GUI took this event from the queue: a button press it took is
// the GUI's alone (a click that closes a menu reaches nothing behind it).
void note_press_taken(const InputEvent& e);
