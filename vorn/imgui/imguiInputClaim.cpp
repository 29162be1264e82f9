#include "imguiInputClaim.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace {

// ImGui grabs a resizable window a few pixels beyond its edges.
const float RESIZE_BAND = 4;
const int VK_SHIFT_KEY = 0x10, VK_CONTROL_KEY = 0x11, VK_MENU_KEY = 0x12, VK_LWIN_KEY = 0x5B, VK_RWIN_KEY = 0x5C;

// Frames a focus move takes once asked for: ImGui applies the move and
// activates its item in the first frame that begins with it. Keys fed in that
// frame miss the item, so they wait for it; a frame later a move that has not
// landed never will.
const int FOCUS_MOVE_FRAMES = 1;

// By key or button code: the press went to the GUI.
bool claimed_press[256];
int focus_move_frames = 0;  // frames in a row that began with a focus move asked for

bool focus_requested() {
  const ImGuiContext& g = *GImGui;
  return g.ActiveId == 0 && (g.NavMoveSubmitted || g.NavNextActivateId != 0);
}

// Between frames the windows of the frame that ended; inside a frame, before
// its windows are submitted again, those of the one before.
bool window_shown(const ImGuiWindow& w) {
  const ImGuiContext& g = *GImGui;
  bool shown = g.FrameCountEnded == g.FrameCount ? w.Active : w.WasActive;
  return shown && !w.Hidden && !(w.Flags & ImGuiWindowFlags_NoMouseInputs);
}

bool over_window(const ImGuiWindow& w, ImVec2 at) {
  ImRect r = w.OuterRectClipped;
  const ImGuiWindowFlags fixed = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_AlwaysAutoResize;
  if (!(w.Flags & fixed) && GImGui->IO.ConfigWindowsResizeFromEdges) r.Expand(RESIZE_BAND);
  return r.Contains(at);
}

bool over_gui(float x, float y) {
  for (const ImGuiWindow* w : GImGui->Windows)
    if (window_shown(*w) && over_window(*w, ImVec2(x, y))) return true;
  return false;
}

// Text, the keys ImGui maps and the modifiers: function keys stay the game's.
bool gui_reads_key(const InputEvent& e) {
  if (e.ch >= 32) return true;
  const ImGuiIO& io = GImGui->IO;
  for (int k = 0; k < ImGuiKey_COUNT; k++)
    if (io.KeyMap[k] == e.key) return true;
  return e.key == VK_SHIFT_KEY || e.key == VK_CONTROL_KEY || e.key == VK_MENU_KEY || e.key == VK_LWIN_KEY ||
         e.key == VK_RWIN_KEY;
}

// A click whose press or release no frame has shown may make a line active:
// the text typed behind it is the line's. Other keys stay the game's unless
// the GUI held the keyboard already: Escape tapped right after a click on a
// button opens the game menu.
bool claims_key(const InputEvent& e, bool clickWaiting) {
  if (!gui_reads_key(e)) return false;
  return imgui_holds_keyboard() || (clickWaiting && e.ch >= 32);
}

bool claims_press(const InputEvent& e, bool clickWaiting) {
  switch (e.type) {
    case INPUT_BUTTON_DOWN:
    case INPUT_WHEEL: return over_gui(e.x, e.y);
    case INPUT_KEY_DOWN: return claims_key(e, clickWaiting);
    default: return false;
  }
}

}  // namespace

bool imgui_claims_event(const InputEvent& e, bool clickWaiting) {
  if (!GImGui) return false;
  bool release = e.type == INPUT_KEY_UP || e.type == INPUT_BUTTON_UP;
  bool coded = e.type != INPUT_WHEEL && e.type != INPUT_MOUSE_MOVE && e.key >= 0 && e.key < 256;
  if (release) {
    bool claimed = coded && claimed_press[e.key];
    if (coded) claimed_press[e.key] = false;
    return claimed;
  }
  bool claimed = claims_press(e, clickWaiting);
  if (coded) claimed_press[e.key] = claimed;
  return claimed;
}

bool imgui_holds_keyboard() {
  if (!GImGui) return false;
  const ImGuiContext& g = *GImGui;
  bool editing = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
  return editing || ImGui::GetTopMostPopupModal() || imgui_keyboard_focus_moving();
}

// Also right after the frame that asked for it, before the next frame
// begins with it: the keys typed then are the line's.
bool imgui_keyboard_focus_moving() {
  int frames = focus_move_frames == 0 && focus_requested() ? 1 : focus_move_frames;
  return frames > 0 && frames <= FOCUS_MOVE_FRAMES;
}

void imgui_track_focus_move() { focus_move_frames = focus_requested() ? focus_move_frames + 1 : 0; }

void imgui_forget_claims() {
  memset(claimed_press, 0, sizeof claimed_press);
  focus_move_frames = 0;
}
