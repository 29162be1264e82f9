#include "imguiFitWindows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "cont/qy_dynArray.h"

namespace {

// ImGui places these itself; a window the pointer cannot reach (a full-screen
// background) needs no place.
const ImGuiWindowFlags NOT_PLACED = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                                    ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_NoMouseInputs;

ImVec2 last_display;
// Windows that appeared in the last frame: ImGui fits a window to its
// contents in its first two frames.
DynArray<ImGuiID> appeared_last;

const ImGuiWindow* menu_bar() { return ImGui::FindWindowByName("##MainMenuBar"); }

float menu_bar_bottom() {
  const ImGuiWindow* bar = menu_bar();
  return bar && bar->Active ? bar->Pos.y + bar->Size.y : 0.0f;
}

bool inside(const ImGuiWindow& w, ImVec2 display, float top) {
  return w.Pos.x >= 0 && w.Pos.y >= top && w.Pos.x + w.Size.x <= display.x && w.Pos.y + w.Size.y <= display.y;
}

bool newly_shown(const ImGuiWindow& w) {
  if (w.Appearing) return true;
  for (ImGuiID id : appeared_last)
    if (id == w.ID) return true;
  return false;
}

bool overlap(ImVec2 pos, ImVec2 size, const ImGuiWindow& o) {
  return pos.x < o.Pos.x + o.Size.x && o.Pos.x < pos.x + size.x && pos.y < o.Pos.y + o.Size.y && o.Pos.y < pos.y + size.y;
}

// Never placed before: no place kept in "imgui.ini", and one it may keep.
bool first_use(const ImGuiWindow& w) {
  return !(w.Flags & (ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) && !ImGui::FindWindowSettings(w.ID);
}

void fit(ImGuiWindow& w, ImVec2 display, float top) {
  ImVec2 size(std::min(w.SizeFull.x, display.x), std::min(w.SizeFull.y, display.y - top));
  ImVec2 pos(std::clamp(w.Pos.x, 0.0f, std::max(display.x - size.x, 0.0f)),
             std::clamp(w.Pos.y, top, std::max(display.y - size.y, top)));
  // Setting a size ends ImGui's fitting of the window to its contents: only when it shrinks.
  if (size.x != w.SizeFull.x || size.y != w.SizeFull.y) ImGui::SetWindowSize(&w, size, ImGuiCond_Always);
  ImGui::SetWindowPos(&w, pos, ImGuiCond_Always);
  if (w.Appearing) w.Hidden = true;
}

// ImGui opens every new window at the same place: one opened for the first time
// over a window already there goes beside it or below it, where it lies inside
// the display and over no other. Where it fits nowhere whole (the curve
// editor's 800 x 600 at 1280 x 720) it takes the largest such place that
// leaves it at least MIN_WIDTH x MIN_HEIGHT, shrunk to fit there; with no such
// place it stays. It yields to the windows with kept places and to the new
// ones begun before it.
class FirstUsePlaces {
 public:
  FirstUsePlaces(ImVec2 display, float top) : display(display), top(top) {}
  void add(ImGuiWindow* w, bool fresh) { shown.push({w, fresh}); }
  void placeFresh() const {
    for (const Shown& s : shown)
      if (s.fresh) place(*s.window);
  }

 private:
  static constexpr float GAP = 10.0f;
  static constexpr float MIN_WIDTH = 300.0f, MIN_HEIGHT = 200.0f;
  struct Shown {
    ImGuiWindow* window;
    bool fresh;  // shown for the first time ever, in this frame or the last
  };
  ImVec2 display;
  float top;
  DynArray<Shown> shown;

  void place(ImGuiWindow& w) const {
    if (clear(w, w.Pos, w.Size)) return;
    ImVec2 bestPos, bestSize;
    for (const Shown& s : shown) {
      const ImGuiWindow& o = *s.window;
      const ImVec2 beside(o.Pos.x + o.Size.x + GAP, o.Pos.y), below(o.Pos.x, o.Pos.y + o.Size.y + GAP);
      for (ImVec2 pos : {beside, below}) {
        ImVec2 size(std::min(w.Size.x, display.x - pos.x), std::min(w.Size.y, display.y - pos.y));
        if (&o == &w || !roomy(w, size) || !clear(w, pos, size)) continue;
        if (size.x == w.Size.x && size.y == w.Size.y) {
          move(w, pos, size);
          return;
        }
        if (size.x * size.y > bestSize.x * bestSize.y) bestPos = pos, bestSize = size;
      }
    }
    if (bestSize.x > 0) move(w, bestPos, bestSize);
  }
  static bool roomy(const ImGuiWindow& w, ImVec2 size) {
    return size.x >= std::min(w.Size.x, MIN_WIDTH) && size.y >= std::min(w.Size.y, MIN_HEIGHT);
  }
  static void move(ImGuiWindow& w, ImVec2 pos, ImVec2 size) {
    if (size.x != w.Size.x || size.y != w.Size.y) ImGui::SetWindowSize(&w, size, ImGuiCond_Always);
    ImGui::SetWindowPos(&w, pos, ImGuiCond_Always);
    w.Hidden = true;  // its contents were laid out where it stood
  }
  bool clear(const ImGuiWindow& w, ImVec2 pos, ImVec2 size) const {
    if (pos.x < 0 || pos.y < top || pos.x + size.x > display.x || pos.y + size.y > display.y) return false;
    for (const Shown& s : shown) {
      const ImGuiWindow& o = *s.window;
      if (&o == &w || (s.fresh && o.BeginOrderWithinContext > w.BeginOrderWithinContext)) continue;
      if (overlap(pos, size, o)) return false;
    }
    return true;
  }
};

}  // namespace

void imgui_fit_windows_into_display() {
  ImVec2 display = ImGui::GetIO().DisplaySize;
  bool resized = display.x != last_display.x || display.y != last_display.y;
  last_display = display;
  float top = menu_bar_bottom();
  DynArray<ImGuiID> appeared;
  FirstUsePlaces places(display, top);
  for (ImGuiWindow* w : GImGui->Windows) {
    // ImGui's own "Debug" window, unused, is hidden as the frame ends.
    if (!w->Active || (w->Flags & NOT_PLACED) || w == menu_bar() || (w->IsFallbackWindow && !w->WriteAccessed)) continue;
    if (w->Appearing) appeared.push(w->ID);
    if ((resized || newly_shown(*w)) && !inside(*w, display, top)) fit(*w, display, top);
    places.add(w, newly_shown(*w) && first_use(*w));
  }
  places.placeFresh();
  appeared_last = appeared;
}
