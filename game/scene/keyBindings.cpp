/*
 * Answers press, release and held queries on logical buttons by way of the key code bound to each.
 * init_controls seeds button_keys from the defaults in button_info and lets the settings override
 * them; set_button_key changes one entry and writes it back in the "#<decimal>" form that
 * parse_binding reads. The plain queries pass through live_key to the platform input, while the
 * ImGui ones pass through imgui_key to ImGui's own key state. Before init_controls has run the
 * codes are 0 and no query fires.
 */
#include "keyBindings.h"

#include <imgui.h>

#include <climits>
#include <cstdlib>

#include "appConfig.h"
#include "imguiInputFeed.h"
#include "input.h"

// Rows are indexed by the Button enum, so both must keep the same order. Bindings are saved under
// configKey, so renaming one loses the player's setting. Codes may repeat: 0x20 is the default of
// both B_up and B_editcam.
const ButtonInfo button_info[NUM_BUTTONS] = {
    {"B_forward", "Forward", 0, 0x57},
    {"B_back", "Backward", 0, 0x53},
    {"B_left", "Left", 0, 0x41},
    {"B_right", "Right", 0, 0x44},
    {"B_up", "Up", 0, 0x20},
    {"B_down", "Down", 0, 0x43},
    {"B_turbo", "Go faster", 0, 0x10},
    {"B_lspell", "Left spell", 0, 0x01},
    {"B_rspell", "Right spell", 0, 0x02},
    {"B_map", "Show map", 0, 0x09},
    {"B_spells", "Select spells", 0, 0x11},
    {"B_devcam", "Dev. camera", 1, 0x78},
    {"B_editcam", "Editor camera", 1, 0x20},
    {"B_tile_tool", "Tile tool", 1, 0x31},
    {"B_ht_tool", "Height tool", 1, 0x32},
    {"B_sel_tool", "Selection tool", 1, 0x33},
    {"B_paste_tool", "Paste tool", 1, 0x34},
    {"B_x_mirror", "Mirror X", 1, 0x58},
    {"B_z_mirror", "Mirror Z", 1, 0x5A},
    {"B_sel_tile", "Select tile", 1, 0x54},
    {"B_sel_tex", "Select texture", 1, 0x47},
    {"B_pick_tile", "Pick tile & texture", 1, 0x51},
    {"B_flip", "Flip", 1, 0x46},
    {"B_rotate", "Rotate", 1, 0x52},
    {"B_save", "Save", 1, 0x71},
    {"B_load", "Load", 1, 0x72},
    {"B_new", "New/clear", 1, 0x4E},
    {"B_test", "Test", 1, 0x70},
    {"B_undo", "Undo", 1, 0x73},
    {"B_redo", "Redo", 1, 0x74},
    {"B_sel_all", "Select/unselect all", 1, 0x41},
    {"B_invert", "Invert selection", 1, 0x44},
    {"B_similar", "Select similar", 1, 0x53},
    {"B_flatten", "Flatten", 1, 0x09},
    {"B_copy", "Copy", 1, 0x77},
    {"B_move_sun", "Move/stop sun", 1, 0x45},
};

int button_keys[NUM_BUTTONS];

namespace {
KeyBoxBehavior key_box_behavior;

// The cast turns a negative index into a huge one, so a single comparison rejects both ends: -1
// becomes 4294967295, which is not below 36.
bool in_range(int button) { return unsigned(button) < unsigned(NUM_BUTTONS); }

// The bound code when it is one a key or button can report; codes outside
// 1..255 never fire.
int live_key(int button) {
  if (!in_range(button)) return 0;
  int code = button_keys[button];
  return code > 0 && code < 256 ? code : 0;
}

// ImGui's key index is the virtual-key code the backend feeds it. A click the
// game's GUI took (the one that closed a menu) is not the reader's.
int imgui_key(int button) {
  int k = live_key(button);
  // ImGui's key queries need a current context. Giving 0 without one makes the callers stop before
  // they reach ImGui.
  return k && ImGui::GetCurrentContext() && !imgui_press_taken(k) ? k : 0;
}

// Leading decimal digits after "#"; none give 0. A number too large for an
// int keeps the default rather than wrapping.
bool parse_binding(const char* value, int& out) {
  if (value[0] != '#') return false;
  char* end;
  // "#87" gives 87, "#12x" gives 12 and "#-5" gives -5, which live_key then treats as unbound.
  // strtoll saturates on overflow, so even a longer number fails the int range check below.
  long long v = strtoll(value + 1, &end, 10);
  if (end == value + 1) v = 0;
  if (v < INT_MIN || v > INT_MAX) return false;
  out = int(v);
  return true;
}
}  // namespace

void init_controls() {
  for (int i = 0; i < NUM_BUTTONS; i++) {
    // The default goes in first because parse_binding leaves its output alone when it refuses a
    // value.
    button_keys[i] = button_info[i].defaultKey;
    char buf[64];
    if (get_config_str(button_info[i].configKey, buf, sizeof(buf))) parse_binding(buf, button_keys[i]);
  }
  register_behavior(&key_box_behavior, "keybox");
}

void set_button_key(int button, int code) {
  if (!in_range(button)) return;
  button_keys[button] = code;
  char buf[16];
  set_config_str(button_info[button].configKey, sformat(buf, "#%d", code));
}

bool button_down(int button) {
  int k = live_key(button);
  return k && keyDown(k);
}

bool button_up(int button) {
  int k = live_key(button);
  return k && keyUp(k);
}

bool button_state(int button) {
  int k = live_key(button);
  return k && getKeyState(k);
}

bool button_down_imgui(int button) {
  int k = imgui_key(button);
  // The false turns off ImGui's key repeat, so a held key counts as one press.
  return k && ImGui::IsKeyPressed(k, false);
}

bool button_up_imgui(int button) {
  int k = imgui_key(button);
  return k && ImGui::IsKeyReleased(k);
}

bool button_state_imgui(int button) {
  int k = imgui_key(button);
  return k && ImGui::IsKeyDown(k);
}

TempString<260> get_button_key_name(int button) {
  if (!in_range(button)) return {};
  return TempString<260>(getKeyName(button_keys[button]));
}

const char* get_button_ui_name(int button) { return in_range(button) ? button_info[button].uiName : nullptr; }

int get_button_category(int button) { return in_range(button) ? button_info[button].category : -1; }
