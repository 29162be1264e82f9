/*
 * Keeps one list of what scripts have opened, newest entry last. script_imgui_opened appends to
 * it; script_imgui_closing only checks and forgets entries, leaving the matching ImGui call to its
 * caller. close_script_imgui_stacks ends whatever remains on ImGui's side and empties the list.
 */
#include "imguiScriptStacks.h"

#include <imgui.h>

#include "cont/qy_dynArray.h"
#include "imguiScript.h"
#include "imguiScriptArgs.h"
#include "misc/qy_fatal.h"
#include "squirrel/sqbind_reports.h"

namespace {

DynArray<ImguiOpen> script_imgui_open;

// Index after the innermost open window: ImGui checks that a window ends with
// the ids, groups and colours it began with, so only those opened inside count.
int window_scope_start() {
  for (int i = script_imgui_open.num - 1; i >= 0; i--)
    if (script_imgui_open[i] == ImguiOpen::Window) return i + 1;
  return 0;
}

void close_one(ImguiOpen kind) {
  switch (kind) {
    case ImguiOpen::Window: ImGui::End(); break;
    case ImguiOpen::Group: ImGui::EndGroup(); break;
    case ImguiOpen::Id: ImGui::PopID(); break;
    case ImguiOpen::Color: ImGui::PopStyleColor(1); break;
  }
}

}  // namespace

void script_imgui_opened(ImguiOpen kind) { script_imgui_open.push(kind); }

void script_imgui_closing(ImguiOpen kind, int count, const char* call) {
  // For a window, start is the innermost window's own index, or -1 without one, and it must be the
  // last entry. With a window, an id and a colour open, start is 0 and the list holds 3, so ending
  // the window is refused.
  int start = kind == ImguiOpen::Window ? window_scope_start() - 1 : window_scope_start();
  if (kind == ImguiOpen::Window && (start < 0 || start + 1 != script_imgui_open.num))
    script_imgui_error("%s: no script window to end, or ids, groups or colours still open inside it", call);
  DynArray<int> found;
  for (int i = script_imgui_open.num - 1; i >= start && found.num < count; i--)
    if (script_imgui_open[i] == kind) found.push(i);
  if (count < 0 || found.num < count) script_imgui_error("%s(%d): only %d pushed in this window", call, count, found.num);
  // found runs from high to low indices, so an erase leaves those still to come valid. Popping two
  // ids from window, id, colour, id erases 3, then 1, and keeps the colour.
  for (int i : found) script_imgui_open.erase(i, 1);
}

int close_script_imgui_stacks() {
  int n = script_imgui_open.num;
  if (!n) return 0;
  int counts[4] = {};
  for (int i = n - 1; i >= 0; i--) {
    ImguiOpen k = script_imgui_open[i];
    counts[k == ImguiOpen::Window ? 0 : k == ImguiOpen::Group ? 1 : k == ImguiOpen::Id ? 2 : 3]++;
    // Outside a frame the entries are only counted and dropped, because ImGui's end and pop calls
    // need an open frame.
    if (imgui_frame_open()) close_one(k);
  }
  script_imgui_open.clear();
  sqbind::begin_report("script left ImGui open: %d windows, %d groups, %d ids, %d colours; closed\n", counts[0],
                       counts[1], counts[2], counts[3]);
  return n;
}
