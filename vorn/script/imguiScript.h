// ImGui for scripts: flat root functions ("ImGuiBegin", "ImGuiText", ...) that
// forward to Dear ImGui, and integer constants for window flags and colour slots
// with the values scripts were written against (mapped to this ImGui's slots).
//
// A script mistake is a script error, never an ImGui assertion: calls outside an
// ImGui frame, pops without their push, bad colour slots, slider formats and
// sizes ImGui rejects all raise errors. The binding records the windows, groups,
// ids and colours scripts open; the host closes what a script call left open.
#pragma once

#include "squirrel/sqbind.h"
#include "squirrel/sqbind_reports.h"

// The open flag of the last "ImGuiBegin"; false after its close button was clicked.
extern bool imgui_script_window_open;

void bind_imgui(SQVM* vm);
// The places of the developer tools' script hooks, DevTools_Main ..
// DevTools_Help (0 .. 4).
constexpr int DEVTOOLS_PLACES = 5;

// bind_imgui and the places as script constants.
void bind_devtools_imgui(SQVM* vm);

// Calls a script's ImGui hook with the place and closes what it left open.
// What went wrong is logged unless it repeats what reports[place] logged
// last; name ("world script do_imgui") names the hook in the count of repeats.
// Returns the error to show when the hook threw and that was logged, else null.
const char* call_script_imgui_hook(sqbind::SqFunc<void>& hook, int place, sqbind::RepeatedReports* reports,
                                   const char* name);
// The script ran again: logs the repeat counts of reports[0 .. DEVTOOLS_PLACES)
// and forgets them.
void forget_script_imgui_reports(sqbind::RepeatedReports* reports, const char* name);

// After each script call that draws with ImGui, also one that failed: closes
// what the script left open, innermost first, and reports it (a report of
// sqbind_reports.h, which a capture takes). Returns the number of windows,
// groups, ids and colours closed.
int close_script_imgui_stacks();
