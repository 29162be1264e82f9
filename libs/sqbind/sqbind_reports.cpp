// Reports go to the log as lines of their own, or into the capture living on
// the thread. A captured report has no time prefix: it gets the time when, and
// if, it is logged.
#include "squirrel/sqbind_reports.h"

#include <cstdio>
#include <cstring>

#include "misc/qy_log.h"
#include "misc/qy_time.h"

namespace sqbind {

namespace {

thread_local ReportCapture* report_capture = nullptr;

constexpr char locals_mark[] = "\nLOCALS\n";
// The log's in-memory copy keeps at most 4095 characters of one write.
constexpr int LOG_PIECE = 4000;

void vappend(DynArray<char>& text, const char* format, va_list args) {
  // The first vsnprintf only measures and uses up its list, so it gets a copy and args stays fresh
  // for the second.
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return;
  int at = text.num;
  // Makes room for the terminator vsnprintf writes, which the erase then drops: 10 characters plus
  // "abc" grow to 14 and end at 13, ready for the next append.
  text.append(n + 1);
  vsnprintf(text.data + at, size_t(n) + 1, format, args);
  text.erase(text.num - 1, 1);
}

void start_log_line() {
  debug_start_line();
  debug_("%7.2f| ", double(get_time_sec(get_time_since_start())));
}

void vcontinue_report(const char* format, va_list args) {
  if (report_capture) {
    vappend(report_capture->text, format, args);
    return;
  }
  vdebug(format, args);
  debug_flush();
}

void log_report(const char* text, int len) {
  start_log_line();
  // One time prefix and one flush cover the whole report: 9000 characters go out as 4000, 4000 and
  // 1000.
  for (int at = 0; at < len; at += LOG_PIECE) {
    int n = len - at < LOG_PIECE ? len - at : LOG_PIECE;
    debug_("%.*s", n, text + at);
  }
  debug_flush();
}

int report_end(const ReportCapture& c, int i) { return i + 1 < c.starts.num ? c.starts[i + 1] : c.text.num; }

// Each report up to its locals, ended by a zero.
void without_locals(const ReportCapture& c, DynArray<char>& out) {
  // Leaves out the locals, so errors that differ just in variable values give the same key in
  // log_unless_repeated. The closing zeros keep report boundaries in the key: "ab", "c" differs
  // from "a", "bc".
  out.eraseAll();
  for (int i = 0; i < c.starts.num; i++) {
    const char* begin = c.text.data + c.starts[i];
    size_t len = size_t(report_end(c, i) - c.starts[i]);
    const void* mark = memmem(begin, len, locals_mark, sizeof locals_mark - 1);
    out.append(mark ? int(static_cast<const char*>(mark) - begin) : int(len), begin);
    out.push('\0');
  }
}

void log_repeats(const RepeatedReports& r, const char* name) {
  if (r.repeats > 0) debug("%s: the last error repeated %d more times", name, r.repeats);
}

}  // namespace

void begin_report(const char* format, ...) {
  if (report_capture)
    report_capture->starts.push(report_capture->text.num);
  else
    start_log_line();
  va_list args;
  va_start(args, format);
  vcontinue_report(format, args);
  va_end(args);
}

void continue_report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vcontinue_report(format, args);
  va_end(args);
}

void report_print(SQVM*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vcontinue_report(format, args);
  va_end(args);
}

// Captures nest: the newest takes the thread's reports and its destructor hands back to outer, so
// they must end in reverse order, as scoped locals do.
ReportCapture::ReportCapture() : outer(report_capture) { report_capture = this; }

ReportCapture::~ReportCapture() { report_capture = outer; }

bool log_unless_repeated(RepeatedReports& r, const ReportCapture& reports, const char* name) {
  DynArray<char> key;
  without_locals(reports, key);
  if (key.num == r.last.num && (key.num == 0 || memcmp(key.data, r.last.data, size_t(key.num)) == 0)) {
    r.repeats++;
    return false;
  }
  // Closes the count of the previous error before the new one is logged, so the line stands
  // between the two.
  log_repeats(r, name);
  r.last.setFrom(key.data, key.num);
  r.repeats = 0;
  for (int i = 0; i < reports.starts.num; i++)
    log_report(reports.text.data + reports.starts[i], report_end(reports, i) - reports.starts[i]);
  return true;
}

void forget_reports(RepeatedReports& r, const char* name) {
  log_repeats(r, name);
  // With the key cleared, the same error is logged in full next time.
  r.last.clear();
  r.repeats = 0;
}

}  // namespace sqbind
