/*
 * Draws the console from a fresh copy of the log each frame: the copy is filtered and laid out in
 * rows, the rows in view are drawn in a child region, and the input line follows below. An entered
 * command is stored in the settings tree's history and queued, so it never runs in the middle of
 * drawing. The window, the history callback and the command code share their state through
 * dev_console, whose filter exists only between the first console_window and free_console.
 */
#include "devtoolsConsole.h"

#include <imgui_internal.h>
#include <strings.h>

#include <cstring>

#include "devtoolsConfig.h"
#include "guiQueue.h"
#include "imguiBackend.h"
#include "misc/qy_log.h"
#include "squirrel/sqbind_core.h"
#include "worldScriptVm.h"

DevConsole dev_console;

namespace {

// `len` must equal the length of `word`: it bounds the comparison, because a log line has no
// terminating null of its own.
struct LineMark {
  const char* word;
  int len;
  uint32_t color;
};
const LineMark line_marks[] = {
    {"---", 3, CONSOLE_DASHES_COLOR},
    {"error", 5, CONSOLE_ERROR_COLOR},
    {"warning", 7, CONSOLE_WARNING_COLOR},
    {"script event", 12, CONSOLE_SCRIPT_EVENT_COLOR},
};

ConfigNode& history() { return get_devtools_config().getOrAddNode("consoleHistory"); }

void store_flag(const char* name, bool value) {
  get_devtools_config().setInt(name, value ? 1 : 0);
  save_devtools_config();
}

// Swaps the whole input text for the browsed entry, or for the draft at -1, and leaves the cursor
// at the end with nothing selected.
void show_history_entry(ImGuiInputTextCallbackData* d) {
  DevConsole& c = dev_console;
  const char* text = c.historyPos < 0 ? c.draft.ptr() : history().entries[c.historyPos].value.ptr();
  d->DeleteChars(0, d->BufTextLen);
  d->InsertChars(0, text);
  d->CursorPos = d->SelectionStart = d->SelectionEnd = d->BufTextLen;
}

int history_callback(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag != ImGuiInputTextFlags_CallbackHistory) return 0;
  DevConsole& c = dev_console;
  int n = history().entries.size();
  // Saved only on the step that starts browsing; later steps would overwrite the draft with a
  // history entry.
  if (c.historyPos < 0) c.draft = String(d->Buf, d->BufTextLen);
  // With three entries, Up from the draft goes 2, 1, 0 and back to the draft at -1; Down goes 0,
  // 1, 2 and then reaches 3, which the check below turns into -1. An empty history stays at -1
  // either way.
  if (d->EventKey == ImGuiKey_UpArrow)
    c.historyPos = c.historyPos < 0 ? n - 1 : c.historyPos - 1;
  else if (d->EventKey == ImGuiKey_DownArrow)
    c.historyPos = c.historyPos < 0 ? 0 : c.historyPos + 1;
  if (c.historyPos >= n) c.historyPos = -1;
  show_history_entry(d);
  return 0;
}

void filter_row() {
  DevConsole& c = dev_console;
  c.filter->Draw("Filter (inc,-exc)", 300);
  ImGui::SameLine();
  if (ImGui::Button("Clear")) {
    c.filter->Clear();
    // The log itself has not changed; setting the flag makes log_lines scroll to the end of the
    // longer, unfiltered list.
    debug_log_changed = true;
  }
}

// The end is where the next line starts, so it includes the line break; the last line ends with
// the text.
const char* line_end(const DynArray<int>& lines, const DynArray<char>& text, int i) {
  return text.data + (i + 1 < lines.size() ? lines[i + 1] : text.size());
}

// Lines outside the visible band are placed but not drawn, so a long log costs
// only the filter and the row count per line.
void log_lines() {
  DevConsole& c = dev_console;
  copy_debug_log(c.logLines, c.logText);
  int rows = layout_console_lines(*c.filter, c.logLines, c.logText, c.shown);
  float lineHt = ImGui::GetTextLineHeight();
  float top = ImGui::GetScrollY(), bottom = top + ImGui::GetWindowHeight();
  for (const ConsoleLine& l : c.shown) {
    float y = float(l.row) * lineHt;
    if (y + float(l.rows) * lineHt < top || y > bottom) continue;
    const char* begin = c.logText.data + c.logLines[l.index];
    const char* end = line_end(c.logLines, c.logText, l.index);
    // Every line is placed by its row, so skipped lines leave their space and ImGui's item spacing
    // does not add up between lines.
    ImGui::SetCursorPosY(y);
    ImGui::PushStyleColor(ImGuiCol_Text, console_line_color(begin, end));
    ImGui::TextUnformatted(begin, end);
    ImGui::PopStyleColor();
  }
  // An empty item below the last row makes the scroll range cover lines that were not drawn, and
  // gives the scroll to the end its target.
  ImGui::SetCursorPosY(float(rows) * lineHt);
  ImGui::Dummy(ImVec2(0, 0));
  if (debug_log_changed) {
    debug_log_changed = false;
    ImGui::SetScrollHereY(1.0f);
  }
}

// logFocused: the log region took the focus (a click on it); it is part of
// the console, which keeps the keyboard on its line.
void input_line(bool logFocused) {
  DevConsole& c = dev_console;
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll |
                              ImGuiInputTextFlags_CallbackHistory;
  if (ImGui::InputText("###consoleInput", c.input, sizeof c.input, flags, history_callback) && c.input[0]) {
    enter_console_command(c.input);
    c.input[0] = 0;
  }
  bool focused = logFocused || ImGui::IsWindowFocused();
  // A click or an active item keeps its focus; without these tests the input line would take the
  // keyboard from the filter box.
  bool idle = focused && !ImGui::IsAnyItemActive() && !ImGui::IsMouseClicked(0);
  if (ImGui::IsItemHovered() || idle) ImGui::SetKeyboardFocusHere(-1);
}

void console_contents() {
  DevConsole& c = dev_console;
  if (ImGui::WindowPinning(&c.pinConsole)) store_flag("pinConsole", c.pinConsole);
  filter_row();
  float inputHt = ImGui::GetFrameHeightWithSpacing() + 4;
  ImGui::BeginChild("scrolling", ImVec2(0, -inputHt), false, ImGuiWindowFlags_HorizontalScrollbar);
  log_lines();
  // Asked before EndChild, while the log region is still the current window.
  bool logFocused = ImGui::IsWindowFocused();
  ImGui::EndChild();
  input_line(logFocused);
}

}  // namespace

void load_console_settings() {
  ConfigNode& cfg = get_devtools_config();
  dev_console.showConsole = get_devtools_bool(cfg, "showConsole", dev_console.showConsole);
  dev_console.pinConsole = get_devtools_bool(cfg, "pinConsole", dev_console.pinConsole);
}

void console_keeps_the_keyboard() {
  ImGuiWindow* w = ImGui::FindWindowByName("Console / Log");
  if (!w || !w->Active || w->Collapsed) return;
  ImGui::FocusWindow(w);
  // As the keyboard request of a line: it activates the line in the next frame.
  ImGuiContext& g = *GImGui;
  // Matches the ID InputText makes, because input_line draws in the console window itself and not
  // in its child region.
  g.NavNextActivateId = w->GetID("###consoleInput");
  g.NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
}

void console_window() {
  DevConsole& c = dev_console;
  if (!c.filter) c.filter = IM_NEW(ImGuiTextFilter)();
  ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_FirstUseEver);
  ImGuiWindowFlags flags = c.pinConsole ? ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize : 0;
  bool shown = c.showConsole;
  if (ImGui::Begin("Console / Log", &c.showConsole, flags)) console_contents();
  // ImGui needs End even when Begin returns false for a collapsed window.
  ImGui::End();
  if (c.showConsole != shown) store_flag("showConsole", c.showConsole);
}

int layout_console_lines(const ImGuiTextFilter& filter, const DynArray<int>& lines, const DynArray<char>& text,
                         DynArray<ConsoleLine>& out) {
  out.eraseAll();
  int rows = 0;
  for (int i = 0; i < lines.size(); i++) {
    const char* begin = text.data + lines[i];
    const char* end = line_end(lines, text, i);
    if (!filter.PassFilter(begin, end)) continue;
    int n = console_line_rows(begin, end);
    // `rows` counts shown lines only: passing lines of 1, 2 and 1 rows are placed at 0, 1 and 3,
    // and 4 is returned.
    out.push({i, rows, n});
    rows += n;
  }
  return rows;
}

uint32_t console_line_color(const char* begin, const char* end) {
  uint32_t color = CONSOLE_DEFAULT_COLOR;
  // Each later match replaces the colour, so "warning: 2 errors" gets the error colour.
  for (const char* p = begin; p < end; p++)
    for (const LineMark& m : line_marks)
      if (end - p >= m.len && strncasecmp(p, m.word, size_t(m.len)) == 0) color = m.color;
  return color;
}

int console_line_rows(const char* begin, const char* end) {
  int n = 0;
  for (const char* p = begin; p < end; p++) n += *p == '\n';
  // "a\nb" has one break and text after it, so 2 rows; "a\n" takes 1, and an empty line is raised
  // to 1 below.
  if (begin < end && end[-1] != '\n') n++;
  return n > 0 ? n : 1;
}

void enter_console_command(const char* text) {
  ConfigNode& h = history();
  // Runs backwards so that erasing an entry does not shift those still to be checked.
  for (int i = h.entries.size() - 1; i >= 0; i--)
    if (strcmp(h.entries[i].value.ptr(), text) == 0) h.entries.erase(i, 1);
  h.addEntry("", text);
  dev_console.historyPos = -1;
  save_devtools_config();
  // The queued call needs its own copy: input_line empties the buffer behind `text` as soon as
  // this function returns.
  String command(text);
  run_when_safe([command] { run_console_command(command.ptr()); });
}

void run_console_command(const char* text) {
  SQVM* vm = get_world_script_vm();
  if (!vm) return;
  // sq_call leaves the compiled closure on the stack, so the old top is put back whether the call
  // succeeds or fails.
  SQInteger top = sq_gettop(vm);
  if (!sqbind::compile_buffer(vm, text, int(strlen(text)), "console")) return;
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_settop(vm, top);
}

void free_console() {
  DevConsole& c = dev_console;
  if (c.filter) IM_DELETE(c.filter);
  // Null again, so a later console_window makes a new filter.
  c.filter = nullptr;
  c.draft = String();
  c.logLines.clear();
  c.logText.clear();
  c.shown.clear();
}
