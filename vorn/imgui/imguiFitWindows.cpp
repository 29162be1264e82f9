#include "imguiFitWindows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cont/qy_dynArray.h"
#include "misc/qy_messages.h"

namespace {

// ImGui places these itself; a window the pointer cannot reach (a full-screen
// background) needs no place.
const ImGuiWindowFlags NOT_PLACED = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                                    ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_NoMouseInputs;

ImVec2 last_display;
// Windows that appeared in the last frame: ImGui fits a window to its
// contents in its first two frames.
DynArray<ImGuiID> appeared_last;
// The display size the kept layout was made for; 0 x 0 when "imgui.ini" does
// not say (a layout kept before it did).
ImVec2 layout_display;

// The top that the windows lie below in the last frame.
float last_top;

const ImGuiWindow* menu_bar() { return ImGui::FindWindowByName("##MainMenuBar"); }

// Below the menu bar and the error bar, which is drawn under the menu bar.
float windows_top() {
  const ImGuiWindow* bar = menu_bar();
  float menuBottom = bar && bar->Active ? bar->Pos.y + bar->Size.y : 0.0f;
  return std::max(menuBottom, float(error_bar_height));
}

// A collapsed window's Size is only its title bar: a window is placed by the
// size it takes expanded, SizeFull, lest it run off the display when expanded.
bool inside(const ImGuiWindow& w, ImVec2 display, float top) {
  const ImVec2 size = w.SizeFull;
  return w.Pos.x >= 0 && w.Pos.y >= top && w.Pos.x + size.x <= display.x && w.Pos.y + size.y <= display.y;
}

bool newly_shown(const ImGuiWindow& w) {
  if (w.Appearing) return true;
  for (ImGuiID id : appeared_last)
    if (id == w.ID) return true;
  return false;
}

float overlap_area(ImVec2 pos, ImVec2 size, const ImGuiWindow& o) {
  float w = std::min(pos.x + size.x, o.Pos.x + o.Size.x) - std::max(pos.x, o.Pos.x);
  float h = std::min(pos.y + size.y, o.Pos.y + o.Size.y) - std::max(pos.y, o.Pos.y);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

// One ImGui places by the user's hand and keeps in "imgui.ini".
bool placeable(const ImGuiWindow& w) { return !(w.Flags & (ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)); }

// Never placed before: no place kept in "imgui.ini", and one it may keep.
bool first_use(const ImGuiWindow& w) { return placeable(w) && !ImGui::FindWindowSettings(w.ID); }

// The display size a window's place was made for, kept in the window's own
// storage once it shows; until then the kept layout's.
const ImGuiID PLACED_FOR_X = ImHashStr("placed for display x"), PLACED_FOR_Y = ImHashStr("placed for display y");

bool placed_for(ImGuiWindow& w, ImVec2 display) {
  return w.StateStorage.GetFloat(PLACED_FOR_X, layout_display.x) == display.x &&
         w.StateStorage.GetFloat(PLACED_FOR_Y, layout_display.y) == display.y;
}

void mark_placed(ImGuiWindow& w, ImVec2 display) {
  w.StateStorage.SetFloat(PLACED_FOR_X, display.x);
  w.StateStorage.SetFloat(PLACED_FOR_Y, display.y);
}

// "[Display][Layout]" with "Size=w,h" in "imgui.ini".
void* layout_open(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
  return strcmp(name, "Layout") == 0 ? &layout_display : nullptr;
}

void layout_line(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
  int w, h;
  if (sscanf(line, "Size=%d,%d", &w, &h) == 2 && w > 0 && h > 0) *static_cast<ImVec2*>(entry) = ImVec2(float(w), float(h));
}

void layout_forget(ImGuiContext*, ImGuiSettingsHandler*) { layout_display = ImVec2(0, 0); }

void layout_write(ImGuiContext* context, ImGuiSettingsHandler*, ImGuiTextBuffer* out) {
  ImVec2 d = context->IO.DisplaySize;
  out->appendf("[Display][Layout]\nSize=%d,%d\n\n", int(d.x), int(d.y));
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
// place, the place inside the display where it covers the least area of the
// others, at its own size. It yields to the windows with kept places and to
// the new ones begun before it.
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
    bool fresh;  // to be placed as on its first use, in this frame or the last
  };
  ImVec2 display;
  float top;
  DynArray<Shown> shown;

  void place(ImGuiWindow& w) const {
    if (covered(w, w.Pos, w.SizeFull) == 0 && within(w.Pos, w.SizeFull)) return;
    ImVec2 bestPos, bestSize;
    for (const Shown& s : shown) {
      const ImGuiWindow& o = *s.window;
      const ImVec2 beside(o.Pos.x + o.Size.x + GAP, o.Pos.y), below(o.Pos.x, o.Pos.y + o.Size.y + GAP);
      for (ImVec2 pos : {beside, below}) {
        ImVec2 size(std::min(w.SizeFull.x, display.x - pos.x), std::min(w.SizeFull.y, display.y - pos.y));
        if (&o == &w || !roomy(w, size) || !within(pos, size) || covered(w, pos, size) > 0) continue;
        if (size.x == w.SizeFull.x && size.y == w.SizeFull.y) {
          move(w, pos, size);
          return;
        }
        if (size.x * size.y > bestSize.x * bestSize.y) bestPos = pos, bestSize = size;
      }
    }
    if (bestSize.x > 0)
      move(w, bestPos, bestSize);
    else
      coverLeast(w);
  }
  static bool roomy(const ImGuiWindow& w, ImVec2 size) {
    return size.x >= std::min(w.SizeFull.x, MIN_WIDTH) && size.y >= std::min(w.SizeFull.y, MIN_HEIGHT);
  }
  static void move(ImGuiWindow& w, ImVec2 pos, ImVec2 size) {
    if (size.x != w.SizeFull.x || size.y != w.SizeFull.y) ImGui::SetWindowSize(&w, size, ImGuiCond_Always);
    ImGui::SetWindowPos(&w, pos, ImGuiCond_Always);
    w.Hidden = true;  // its contents were laid out where it stood
  }
  bool within(ImVec2 pos, ImVec2 size) const {
    return pos.x >= 0 && pos.y >= top && pos.x + size.x <= display.x && pos.y + size.y <= display.y;
  }
  // The other windows' area the window would cover there.
  float covered(const ImGuiWindow& w, ImVec2 pos, ImVec2 size) const {
    float area = 0;
    for (const Shown& s : shown)
      if (yieldsTo(w, s)) area += overlap_area(pos, size, *s.window);
    return area;
  }
  static bool yieldsTo(const ImGuiWindow& w, const Shown& s) {
    return s.window != &w && !(s.fresh && s.window->BeginOrderWithinContext > w.BeginOrderWithinContext);
  }
  // Tried at the display's edges and against each other window's edges.
  void coverLeast(ImGuiWindow& w) const {
    const ImVec2 size(std::min(w.SizeFull.x, display.x), std::min(w.SizeFull.y, display.y - top));
    DynArray<float> xs, ys;
    xs.push(0), ys.push(top);
    for (const Shown& s : shown) {
      if (!yieldsTo(w, s)) continue;
      const ImGuiWindow& o = *s.window;
      for (float x : {o.Pos.x, o.Pos.x + o.Size.x + GAP, o.Pos.x - GAP - size.x}) xs.push(x);
      for (float y : {o.Pos.y, o.Pos.y + o.Size.y + GAP, o.Pos.y - GAP - size.y}) ys.push(y);
    }
    ImVec2 best = clamped(w.Pos, size);
    float least = covered(w, best, size);
    for (float x : xs)
      for (float y : ys) {
        ImVec2 pos = clamped(ImVec2(x, y), size);
        float area = covered(w, pos, size);
        if (area < least) best = pos, least = area;
      }
    if (best.x != w.Pos.x || best.y != w.Pos.y || size.x != w.SizeFull.x || size.y != w.SizeFull.y) move(w, best, size);
  }
  ImVec2 clamped(ImVec2 pos, ImVec2 size) const {
    return ImVec2(std::clamp(pos.x, 0.0f, std::max(display.x - size.x, 0.0f)),
                  std::clamp(pos.y, top, std::max(display.y - size.y, top)));
  }
};

}  // namespace

void imgui_keep_layout_display_size() {
  layout_display = ImVec2(0, 0);
  ImGuiSettingsHandler handler;
  handler.TypeName = "Display";
  handler.TypeHash = ImHashStr("Display");
  handler.ReadInitFn = layout_forget;
  handler.ReadOpenFn = layout_open;
  handler.ReadLineFn = layout_line;
  handler.WriteAllFn = layout_write;
  GImGui->SettingsHandlers.push_back(handler);
}

void imgui_fit_windows_into_display() {
  ImVec2 display = ImGui::GetIO().DisplaySize;
  bool resized = display.x != last_display.x || display.y != last_display.y;
  last_display = display;
  float top = windows_top();
  // An error shown, or grown longer, moves the windows over it out of its way.
  bool lowered = top > last_top;
  last_top = top;
  DynArray<ImGuiID> appeared;
  FirstUsePlaces places(display, top);
  for (ImGuiWindow* w : GImGui->Windows) {
    // ImGui's own "Debug" window, unused, is hidden as the frame ends.
    if (!w->Active || (w->Flags & NOT_PLACED) || w == menu_bar() || (w->IsFallbackWindow && !w->WriteAccessed)) continue;
    if (w->Appearing) appeared.push(w->ID);
    bool placing = resized || newly_shown(*w);
    if ((placing || lowered) && !inside(*w, display, top)) fit(*w, display, top);
    places.add(w, placing && (first_use(*w) || (placeable(*w) && !placed_for(*w, display))));
    if (placing) mark_placed(*w, display);
  }
  places.placeFresh();
  appeared_last = appeared;
}
