#include "imguiInputFeed.h"

#include <cstring>

#include "cont/qy_dynArray.h"
#include "imguiInputClaim.h"
#include "inputTap.h"

namespace {

// Only a bound on memory while no frame reads (the developer tools are off,
// the loading screen is up): frames, however slow, read every event typed.
const int MAX_PENDING = 1 << 16;
const int VK_SHIFT_KEY = 0x10, VK_CONTROL_KEY = 0x11, VK_MENU_KEY = 0x12, VK_LWIN_KEY = 0x5B, VK_RWIN_KEY = 0x5C;

struct PendingEvent {
  InputEvent e;
  bool claimed;        // the game did not get it
  bool held;           // the game's, held back behind keys typed into the GUI before it
  bool taken = false;  // a press the game's GUI took
};
DynArray<PendingEvent> pending;
int pending_wheel = 0;  // steps no frame has read
// Presses whose release came in the frame that showed them: released at the next frame.
DynArray<PendingEvent> releases;
// By key or button code: the press ImGui shows is one the game's GUI took.
bool taken_shown[256];
int opened_by = -1;  // the key that opens the GUI's windows in the coming frame, or -1

bool is_key(const InputEvent& e) { return e.type == INPUT_KEY_DOWN || e.type == INPUT_KEY_UP; }
bool is_down(const InputEvent& e) { return e.type == INPUT_KEY_DOWN || e.type == INPUT_BUTTON_DOWN; }
int button_index(int button) { return button == 1 ? 0 : button == 2 ? 1 : 2; }

// Keys that ImGui acts on once per frame after the frame's text: a second one,
// or text after one, waits for the next frame. Letters count with Ctrl only;
// Space is text.
bool is_editing_key(const ImGuiIO& io, int vk) {
  if (vk == ' ') return false;
  for (int k = 0; k < ImGuiKey_COUNT; k++) {
    if (io.KeyMap[k] != vk) continue;
    bool letter = vk >= 'A' && vk <= 'Z';
    return !letter || io.KeyCtrl;
  }
  return false;
}

void set_modifiers(ImGuiIO& io) {
  io.KeyCtrl = io.KeysDown[VK_CONTROL_KEY];
  io.KeyShift = io.KeysDown[VK_SHIFT_KEY];
  io.KeyAlt = io.KeysDown[VK_MENU_KEY];
  io.KeySuper = io.KeysDown[VK_LWIN_KEY] || io.KeysDown[VK_RWIN_KEY];
}

// A button is a key too: key bindings name mouse buttons by their key codes.
void set_state(ImGuiIO& io, const InputEvent& e, bool down) {
  io.KeysDown[e.key & 255] = down;
  if (!is_key(e)) io.MouseDown[button_index(e.key)] = down;
}

bool same_control(const InputEvent& a, const InputEvent& b) { return is_key(a) == is_key(b) && a.key == b.key; }

struct FrameFeed {
  ImGuiIO& io;
  DynArray<InputEvent> changed;  // keys and buttons that changed in this frame
  // An editing key went down, or a button down or up, in this frame. ImGui
  // takes a frame's click before its keys, and a window asks the keyboard
  // for its line only once it has seen the click's release, so text and
  // editing keys wait for a frame with neither: the Return that ends a line
  // would be lost to the click that leaves it, the text typed after a click
  // on the console's log to the line not yet given the keyboard back.
  bool editing = false, clicked = false;

  bool changedThisFrame(const InputEvent& e) {
    for (const InputEvent& c : changed)
      if (same_control(c, e)) return true;
    return false;
  }
  bool releasePending(const InputEvent& e) {
    for (const PendingEvent& r : releases)
      if (same_control(r.e, e)) return true;
    return false;
  }
  // False when e must wait for the next frame. Repeats change no state: ImGui
  // repeats a held key itself.
  bool take(const PendingEvent& p) {
    const InputEvent& e = p.e;
    if (is_key(e) && imgui_keyboard_focus_moving()) return false;
    bool typed = e.type == INPUT_KEY_DOWN && e.ch >= 32;
    bool repeat = e.type == INPUT_KEY_DOWN && (e.flags & INPUT_REPEAT);
    if (typed && (editing || clicked)) return false;
    if (!repeat && !change(p)) return false;
    if (typed) io.AddInputCharacter(unsigned(e.ch));
    if (e.type == INPUT_BUTTON_DOWN) taken_shown[e.key & 255] = p.taken;
    return true;
  }
  bool change(const PendingEvent& p) {
    const InputEvent& e = p.e;
    // Buttons and editing keys keep every press; a text key pressed again
    // stays down for this frame and lets its text through.
    bool ordered = !is_key(e) || is_editing_key(io, e.key);
    if (releasePending(e)) return !ordered;
    if (!is_down(e) && changedThisFrame(e)) {
      releases.push(p);  // down for this frame, up at the next
      return true;
    }
    bool editingKey = is_down(e) && is_key(e) && ordered;
    bool buttonPress = is_down(e) && !is_key(e);
    if ((editingKey && (editing || clicked)) || (buttonPress && editing)) return false;
    set_state(io, e, is_down(e));
    changed.push(e);
    if (!is_key(e)) io.MousePos = ImVec2(e.x, e.y);
    editing = editing || editingKey;
    clicked = clicked || !is_key(e);
    set_modifiers(io);
    return true;
  }
};

// A click the GUI took whose press or release no frame has shown yet.
bool click_waiting() {
  for (const PendingEvent& p : pending)
    if (p.claimed && !is_key(p.e)) return true;
  for (const PendingEvent& r : releases)
    if (r.claimed && !is_key(r.e)) return true;
  return false;
}

// Keys, not clicks: a game key typed behind a click on a button (Escape)
// acts at once, as it would a frame later.
bool gui_keys_waiting() {
  for (const PendingEvent& p : pending)
    if ((p.claimed && is_key(p.e)) || p.held) return true;
  return false;
}

// What the coming frame may take: in the frame that opens the GUI's windows,
// up to the last press of the key that opened them.
int feed_end() {
  if (opened_by < 0) return pending.num;
  int end = 0;
  for (int i = 0; i < pending.num; i++)
    if (pending[i].e.type == INPUT_KEY_DOWN && pending[i].e.key == opened_by) end = i + 1;
  return end;
}

}  // namespace

bool imgui_take_input_event(const InputEvent& e) {
  bool claimed = imgui_claims_event(e, click_waiting());
  if (e.type == INPUT_WHEEL) pending_wheel += e.wheel;
  bool wanted = is_key(e) || e.type == INPUT_BUTTON_DOWN || e.type == INPUT_BUTTON_UP;
  bool queued = wanted && pending.num < MAX_PENDING;
  // A game key (F5 hiding the overlay) typed after text the GUI has not read
  // yet acts only once that text has reached the GUI.
  bool held = queued && !claimed && is_key(e) && gui_keys_waiting();
  if (queued) pending.push({e, claimed, held});
  return claimed || held;
}

void imgui_feed_pending_input(ImGuiIO& io) {
  imgui_track_focus_move();
  // Up in the last frame: that frame showed the taken press's release.
  for (int k = 0; k < 256; k++) taken_shown[k] = taken_shown[k] && io.KeysDown[k];
  FrameFeed feed{io, {}};
  for (const PendingEvent& r : releases) {
    set_state(io, r.e, false);
    feed.clicked = feed.clicked || !is_key(r.e);
  }
  releases.clear();
  set_modifiers(io);
  int end = feed_end(), taken = 0;
  opened_by = -1;
  for (; taken < end && feed.take(pending[taken]); taken++)
    if (pending[taken].held) pass_input_event(pending[taken].e);
  pending.erase(0, taken);
}

// The GUI takes presses in the order they came: the first one not yet shown,
// else the one ImGui shows down now.
void imgui_note_press_taken(const InputEvent& e) {
  for (PendingEvent& p : pending)
    if (!p.claimed && !p.taken && p.e.type == INPUT_BUTTON_DOWN && p.e.key == e.key) {
      p.taken = true;
      return;
    }
  if (ImGui::GetCurrentContext() && ImGui::GetIO().KeysDown[e.key & 255]) taken_shown[e.key & 255] = true;
}

bool imgui_press_taken(int vk) { return vk >= 0 && vk < 256 && taken_shown[vk]; }

void imgui_windows_open_after_key(int vk) { opened_by = vk; }

int imgui_take_pending_wheel() {
  int steps = pending_wheel;
  pending_wheel = 0;
  return steps;
}

void imgui_drop_pending_input(ImGuiIO& io) {
  pending.clear();
  releases.clear();
  pending_wheel = 0;
  opened_by = -1;
  memset(taken_shown, 0, sizeof taken_shown);
  imgui_forget_claims();
  memset(io.KeysDown, 0, sizeof io.KeysDown);
  memset(io.MouseDown, 0, sizeof io.MouseDown);
  set_modifiers(io);
}
