// Reports of script faults: a run-time error with its call stack, what a
// script left open in ImGui. Each starts a log line of its own. A host that
// calls a script every frame captures them instead and logs them through a
// RepeatedReports record, so a fault the script makes on every call fills the
// log once, not once a frame.
#pragma once

#include <cstdarg>

#include "cont/qy_dynArray.h"
#include "squirrel.h"

namespace sqbind {

// Starts a report: a new log line with the time prefix, then the text; while
// a capture lives on this thread, a new report in it instead.
void begin_report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Continues the report begun last.
void continue_report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// continue_report as a VM print function, for print_call_stack.
void report_print(SQVM* vm, const char* format, ...) __attribute__((format(printf, 2, 3)));

// While one lives, this thread's reports go into it instead of the log; the
// innermost of nested captures takes them.
struct ReportCapture {
  DynArray<char> text;   // the reports one after another, not terminated
  DynArray<int> starts;  // where each report begins in text
  ReportCapture* outer;  // the capture this one hides

  ReportCapture();
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;
};

// The faults one script hook reported last (the world script's do_imgui at
// one place, say). Reports that repeat the last logged ones are counted, not
// logged; locals are left out of the comparison, since they change from call
// to call while the fault stays the same.
struct RepeatedReports {
  DynArray<char> last;  // the reports last logged, without their locals
  int repeats = 0;      // calls since then that reported the same
};

// Logs the captured reports unless they repeat the last ones of `r`, which it
// counts instead; true when they were logged. Reports that differ first log
// how often the earlier ones repeated. `name` names the hook in that line.
bool log_unless_repeated(RepeatedReports& r, const ReportCapture& reports, const char* name);
// The hook's script changed: logs how often the last reports repeated, when
// they did, and forgets them, so the next fault is logged again.
void forget_reports(RepeatedReports& r, const char* name);

}  // namespace sqbind
