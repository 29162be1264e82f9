// The input queue and state behind the exported input functions.
//
// Events are a singly linked list of heap blocks, oldest first. The key table
// collects, per step, which keys went down (bit 0) and up (bit 1): an
// auto-repeat does not set bit 0 again, so holding a key reads as one press per
// step, and a key pressed and released within one step reads as both.
#include "input.h"
#include "inputTap.h"

#include <cstdio>
#include <cstring>

#include "d3d_device.h"
#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "window.h"

namespace {
struct QueuedEvent {
  InputEvent e;
  QueuedEvent* next;
};
QueuedEvent* input_queue = nullptr;
InputEventTap event_tap = nullptr;
InputTakenListener taken_listener = nullptr;

// Button events use 1, 2 and 4 as key, the same numbers as VK_LBUTTON, VK_RBUTTON and VK_MBUTTON,
// so buttons and keys share key_table without clashing.
bool is_mouse_button(int vk) { return vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON; }
bool blocked_key(int vk) { return is_mouse_button(vk) ? mouse_blocked : keyboard_blocked; }
bool blocked_event(const InputEvent& e) {
  return e.type == INPUT_KEY_DOWN || e.type == INPUT_KEY_UP ? keyboard_blocked : mouse_blocked;
}

// In the Win32 key state bytes bit 7 means held and bit 0 means toggled on, hence the two masks.
int state_flags(const uint8_t* ks) {
  int f = 0;
  if (ks[VK_SHIFT] & 0x80) f |= INPUT_SHIFT;
  if (ks[VK_CONTROL] & 0x80) f |= INPUT_CTRL;
  if (ks[VK_MENU] & 0x80) f |= INPUT_ALT;
  if (ks[VK_CAPITAL] & 1) f |= INPUT_CAPS_LOCK;
  if (ks[VK_SCROLL] & 1) f |= INPUT_SCROLL_LOCK;
  if (ks[VK_NUMLOCK] & 1) f |= INPUT_NUM_LOCK;
  if (ks[VK_LBUTTON] & 0x80) f |= INPUT_LBUTTON;
  if (ks[VK_RBUTTON] & 0x80) f |= INPUT_RBUTTON;
  if (ks[VK_MBUTTON] & 0x80) f |= INPUT_MBUTTON;
  return f;
}

// The lower bound is tested last, so a size of 0 gives 0 rather than -1; with size 1280, 1300
// becomes 1279.
float clamp(float v, int size) {
  float hi = float(size - 1);
  if (v > hi) v = hi;
  return v < 0 ? 0 : v;
}

// Takes ownership of q, whose next must be null; going through the address of each link lets an
// empty queue work like any other.
void append(QueuedEvent* q) {
  QueuedEvent** tail = &input_queue;
  while (*tail) tail = &(*tail)->next;
  *tail = q;
}

// Steps 2-5: the type-specific part of a new event.
void fill_by_type(InputEvent& e, int key, int scan, const uint8_t* ks) {
  e.key = key, e.scan = scan;
  if (e.type == INPUT_KEY_DOWN) {
    e.ch = win_to_ascii(key, scan & 0xFF, ks);
  } else if (e.type == INPUT_KEY_UP) {
    // Bit 15 of the scan code marks a release, as ToAscii expects; the mask removes the
    // extended-key bit first.
    e.ch = win_to_ascii(key, (scan & 0xFF) | 0x8000, ks);
  } else if (e.type == INPUT_WHEEL) {
    // The poster passed the step count as key; clearing it keeps the count from being read as a
    // key code.
    e.key = e.scan = 0;
    e.wheel = key;
  } else if (e.type == INPUT_BUTTON_DOWN) {
    win_set_capture(input_hwnd);
    mouse_captured = true;
  } else if (e.type == INPUT_BUTTON_UP) {
    win_release_capture();
    win_set_cursor_client_pos(input_hwnd, int(mouse_pos[0]), int(mouse_pos[1]));
    mouse_captured = false;
    // A release is reported where the pointer was last recorded, matching the cursor just moved
    // there, and not at the caller's coordinates.
    e.x = mouse_pos[0], e.y = mouse_pos[1];
  }
}

// What the game reads of an event the developer GUI left to it.
void note_for_game(const InputEvent& e) {
  bool press = e.type == INPUT_KEY_DOWN || e.type == INPUT_BUTTON_DOWN;
  bool up = e.type == INPUT_KEY_UP || e.type == INPUT_BUTTON_UP;
  bool repeat = e.flags & INPUT_REPEAT;
  if (press && !repeat && e.key >= 0 && e.key < 256) key_table[e.key] |= 1;
  if (up && e.key >= 0 && e.key < 256) key_table[e.key] |= 2;
  if (press) last_key = e.key, last_char = e.ch;
  if (e.type == INPUT_WHEEL) mouse_wheel += e.wheel;
}
}  // namespace

uint8_t key_table[256];
float mouse_pos[2];
bool mouse_captured = false, mouse_over = false, keyboard_blocked = false, mouse_blocked = false;
int last_key = 0, last_char = 0, mouse_wheel = 0;
std::atomic<int> raw_mouse_delta[2];
HWND input_hwnd = nullptr;

void post_input_event(int type, int key, int scan, int flags, float x, float y) {
  auto* q = static_cast<QueuedEvent*>(dlmalloc(sizeof(QueuedEvent)));
  ASSERT(q);
  *q = {};
  InputEvent& e = q->e;
  e.type = type;
  e.flags = flags & INPUT_REPEAT;
  e.x = x, e.y = y;
  uint8_t ks[256];
  win_get_keyboard_state(ks);
  fill_by_type(e, key, scan, ks);
  e.flags |= state_flags(ks);
  if (type == INPUT_KEY_DOWN || type == INPUT_KEY_UP) {
    e.x = mouse_pos[0], e.y = mouse_pos[1];
  } else {
    e.x = clamp(e.x, d3d_wd), e.y = clamp(e.y, d3d_ht);
  }
  // Done before the tap runs, so the position keeps following the mouse even when the tap takes
  // the move.
  if (type == INPUT_MOUSE_MOVE) mouse_pos[0] = e.x, mouse_pos[1] = e.y;
  if (event_tap && event_tap(e)) {
    // A taken event leaves no trace in the queue; whoever holds it back must keep a copy, since
    // this block is freed.
    dlfree(q);
    return;
  }
  note_for_game(e);
  append(q);
}

void set_input_event_tap(InputEventTap tap) { event_tap = tap; }

void pass_input_event(const InputEvent& e) {
  note_for_game(e);
  queue_input_event(e);
}

void set_input_taken_listener(InputTakenListener listener) { taken_listener = listener; }

void note_press_taken(const InputEvent& e) {
  if (e.type == INPUT_BUTTON_DOWN && taken_listener) taken_listener(e);
}

// Copies the event and leaves key_table, last_key and the wheel untouched, so keyDown does not
// notice an event queued only this way.
void queue_input_event(const InputEvent& e) {
  auto* q = static_cast<QueuedEvent*>(dlmalloc(sizeof(QueuedEvent)));
  ASSERT(q);
  *q = {e, nullptr};
  append(q);
}

void init_input(HWND w) {
  input_hwnd = w;
  int x = 0, y = 0;
  win_get_cursor_client_pos(w, &x, &y);
  mouse_pos[0] = float(x), mouse_pos[1] = float(y);
  memset(key_table, 0, sizeof key_table);
}

// Blocked events at the front are discarded, not kept for later; on false the queue is empty and
// out is unchanged.
bool getEvent(InputEvent* out) {
  while (input_queue) {
    QueuedEvent* q = input_queue;
    input_queue = q->next;
    bool drop = blocked_event(q->e);
    if (!drop) *out = q->e;
    dlfree(q);
    if (!drop) return true;
  }
  return false;
}

// Looks without removing, so getEvent still returns these presses; keys without a character
// contribute a 0.
int peekTextInput(int* out, int max) {
  if (keyboard_blocked) return 0;
  int n = 0;
  for (QueuedEvent* q = input_queue; q && n < max; q = q->next)
    if (q->e.type == INPUT_KEY_DOWN) out[n++] = q->e.ch;
  return n;
}

bool keyDown(int vk) { return vk >= 0 && vk < 256 && !blocked_key(vk) && (key_table[vk] & 1); }
bool keyUp(int vk) { return vk >= 0 && vk < 256 && !blocked_key(vk) && (key_table[vk] & 2); }
// Asks for the live state instead of key_table, so a key held since an earlier step counts even
// when no repeat arrives.
bool getKeyState(int vk) { return !blocked_key(vk) && win_key_is_down(vk); }

void getKeyboardState(bool out[256]) {
  uint8_t ks[256];
  win_get_keyboard_state(ks);
  for (int i = 0; i < 256; i++) out[i] = !keyboard_blocked && (ks[i] & 0x80);
}

int getKey() { return keyboard_blocked ? 0 : last_key; }
int getChar() { return keyboard_blocked ? 0 : last_char; }

void getMousePos(float* x, float* y) { *x = mouse_pos[0], *y = mouse_pos[1]; }
// mouse_pos is not written here, so getMousePos keeps the old value until a move event is posted.
void setMousePos(float x, float y) { win_set_cursor_client_pos(input_hwnd, int(x), int(y)); }
int getMouseWheel() { return mouse_blocked ? 0 : mouse_wheel; }

void get_raw_mouse_delta(float* x, float* y) {
  *x = float(raw_mouse_delta[0].load());
  *y = float(raw_mouse_delta[1].load());
}
void reset_raw_mouse_delta() { raw_mouse_delta[0] = 0, raw_mouse_delta[1] = 0; }
void add_raw_mouse_delta(int dx, int dy) { raw_mouse_delta[0] += dx, raw_mouse_delta[1] += dy; }

void blockKeyboardInput(bool block) { keyboard_blocked = block; }
void blockMouseInput(bool block) {
  mouse_blocked = block;
  // Steps already summed are dropped, or they would surface once the block is lifted within the
  // same step.
  if (block) mouse_wheel = 0;
}
bool isMouseBlocked() { return mouse_blocked; }
bool isMouseOver() { return mouse_over; }

// A captured drag counts as over the window even with the cursor outside it.
void update_mouse_over() { mouse_over = mouse_captured || isFullscreen || win_cursor_over_window(app_hwnd); }

void clear_input() {
  memset(key_table, 0, sizeof key_table);
  while (input_queue) {
    QueuedEvent* q = input_queue;
    input_queue = q->next;
    dlfree(q);
  }
  last_key = last_char = mouse_wheel = 0;
}
