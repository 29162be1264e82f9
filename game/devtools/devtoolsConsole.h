// The developer console: a window over the program's log with a filter and a
// colour per line, and an input line whose commands run in the world script.
// The history lives in the settings tree ("consoleHistory", oldest first) so
// it outlives the run.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

struct ImGuiTextFilter;

// A log line that passes the filter: its index in the log and where it goes.
struct ConsoleLine {
  int index;
  int row;   // rows of the lines shown above it
  int rows;  // see console_line_rows
};

struct DevConsole {
  bool showConsole = true;
  bool pinConsole = false;
  int historyPos = -1;  // the browsed history entry; -1: not browsing
  String draft;         // the input line as it was when browsing started
  char input[4096] = {};
  ImGuiTextFilter* filter = nullptr;  // made on first use
  // This frame's copy of the log: line start offsets into the text.
  DynArray<int> logLines;
  DynArray<char> logText;
  DynArray<ConsoleLine> shown;  // this frame's layout of the copy
};

extern DevConsole dev_console;

// Log-line colours (ImGui's packing, red in the lowest byte).
enum : uint32_t {
  CONSOLE_DEFAULT_COLOR = 0xFFCCCCCC,
  CONSOLE_DASHES_COLOR = 0xFF66EEFF,
  CONSOLE_ERROR_COLOR = 0xFFFF3300,
  CONSOLE_WARNING_COLOR = 0xFFFFEE66,
  CONSOLE_SCRIPT_EVENT_COLOR = 0xFFEE66FF,
};

// Reads "showConsole" and "pinConsole", the current values as defaults.
void load_console_settings();
void console_window();
// In the frame that shows the tools, after every window it shows: the console
// keeps the focus it took as it appeared, and its line asks for the keyboard.
// The windows shown after it (the world script's) took the focus as they
// appeared, and the line typed straight after F5 reached no window.
void console_keeps_the_keyboard();
// Fills `out` with the lines that pass the filter; returns the rows they take.
int layout_console_lines(const ImGuiTextFilter& filter, const DynArray<int>& lines, const DynArray<char>& text,
                         DynArray<ConsoleLine>& out);
// The colour of the marked word that starts last in the line ("---", "error",
// "warning", "script event", letters in any case), else the default.
uint32_t console_line_color(const char* begin, const char* end);
// The rows a log line takes: its line breaks, one more for text after the
// last (a print without a newline), at least one.
int console_line_rows(const char* begin, const char* end);
// Keeps the command once in the history, at its end, asks for a save and runs
// the command in the world script at the start of the next update, when no
// step task can be using that VM.
void enter_console_command(const char* text);
// Compiles the text as "console" and calls it with the root table as `this`;
// an error is logged once, by the VM's handlers (a run-time error with its
// call stack), as every script error is.
void run_console_command(const char* text);
void free_console();
