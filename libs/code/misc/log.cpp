// The log: standard output, "log.txt" in the user folder and an in-memory copy.
//
// The file opens on the first output of a run, which is also when the logs of
// the previous runs move up one number. If it cannot be opened the log goes on
// without a file; the rotation is not retried, since each retry would push the
// older logs further and lose them.
#include <sys/stat.h>

#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "misc/qy_time.h"

constinit std::recursive_mutex debug_log_mutex;
FILE* debug_log_file = nullptr;
int num_debug_log_files = 5;
DynArray<char> debug_log_text;
DynArray<int> debug_log_lines;
bool debug_log_changed = false;

namespace {

constexpr int MAX_LOG_LINES = 5000;
// The copy drops its oldest lines in batches of this many, so a line costs O(1)
// amortized instead of a shift of the whole copy; readers get only the newest
// MAX_LOG_LINES + 1 lines through copy_debug_log.
constexpr int LOG_TRIM_BATCH = 5000;
constexpr int LOG_COPY_SIZE = 4096;
constexpr int STAMP_SIZE = 32;
bool debug_log_open_tried = false;

PathString log_file_name(int n) {
  char name[16];
  sformat(name, "log%02d.txt", n);
  return get_appdata_folder_path(name);
}

void rotate_log_files(int n) {
  remove(log_file_name(n - 1));
  for (int i = n - 1; i >= 2; i--) rename(log_file_name(i - 1), log_file_name(i));
  if (n > 1) rename(get_appdata_folder_path("log.txt"), log_file_name(1));
}

// A user folder too long for the log's paths is the start's fatal error: its
// report goes on without a file, rather than failing again here.
void open_log_file() {
  debug_log_open_tried = true;
  if (!appdata_folder_path_fits("log00.txt")) return;
  rotate_log_files(num_debug_log_files);
  create_folders(get_appdata_folder_path(""));
  PathString path = get_appdata_folder_path("log.txt");
  debug_log_file = fopen(path, "w");
  if (debug_log_file) fprintf(debug_log_file, "Log file path: %s\n", path.buf);
}

FILE* log_file() {
  if (!debug_log_file && !debug_log_open_tried) open_log_file();
  return debug_log_file;
}

void write_outputs(const char* text, int len) {
  fwrite(text, 1, size_t(len), stdout);
  if (FILE* f = log_file()) fwrite(text, 1, size_t(len), f);
}

void vprint_outputs(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  vfprintf(stdout, format, copy);
  va_end(copy);
  if (FILE* f = log_file()) {
    va_copy(copy, args);
    vfprintf(f, format, copy);
    va_end(copy);
  }
}

void append_log_copy(const char* format, va_list args) {
  char buf[LOG_COPY_SIZE];
  int n = vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) return;
  if (n >= LOG_COPY_SIZE) n = LOG_COPY_SIZE - 1;
  debug_log_text.append(n, buf);
}

void drop_oldest_log_lines(int k) {
  int b = debug_log_lines[k];
  debug_log_lines.erase(0, k);
  for (int& offset : debug_log_lines) offset -= b;
  debug_log_text.erase(0, b);
}

// The stamp, the message and the newline formatted once into one buffer; a
// message too long for the copy goes whole to the outputs. Under debug_log_mutex.
void write_line(const char* format, va_list args) {
  char line[STAMP_SIZE + LOG_COPY_SIZE];
  int stamp = snprintf(line, STAMP_SIZE, "%7.2f| ", get_time_sec(get_time_since_start()));
  stamp = stamp < 0 ? 0 : stamp < STAMP_SIZE ? stamp : STAMP_SIZE - 1;
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(line + stamp, LOG_COPY_SIZE, format, copy);
  va_end(copy);
  if (n < 0) n = 0;
  if (n < LOG_COPY_SIZE) {
    line[stamp + n] = '\n';
    write_outputs(line, stamp + n + 1);
  } else {
    write_outputs(line, stamp);
    vprint_outputs(format, args);
    write_outputs("\n", 1);
    n = LOG_COPY_SIZE - 1;
    line[stamp + n] = '\n';
  }
  debug_log_text.append(stamp + n + 1, line);
}

}  // namespace

// A continued line changes the log too: the console scrolls to a script's print.
void vdebug(const char* format, va_list args) {
  std::lock_guard lock(debug_log_mutex);
  vprint_outputs(format, args);
  va_list copy;
  va_copy(copy, args);
  append_log_copy(format, copy);
  va_end(copy);
  debug_log_changed = true;
}

void debug(const char* format, ...) {
  static constinit std::recursive_mutex debug_line_mutex;
  std::lock_guard lineLock(debug_line_mutex);
  std::lock_guard lock(debug_log_mutex);
  debug_start_line();
  va_list args;
  va_start(args, format);
  write_line(format, args);
  va_end(args);
  debug_flush();
}

void debug_(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdebug(format, args);
  va_end(args);
}

void debug_flush() {
  std::lock_guard lock(debug_log_mutex);
  fflush(stdout);
  if (debug_log_file) fflush(debug_log_file);
}

// Text that did not end its line (a script's print without a newline) is ended
// first, so that every line begins at the start of a line of its own.
void debug_start_line() {
  std::lock_guard lock(debug_log_mutex);
  if (debug_log_text.num && debug_log_text.back() != '\n') {
    write_outputs("\n", 1);
    debug_log_text.push('\n');
  }
  if (debug_log_lines.num > MAX_LOG_LINES + LOG_TRIM_BATCH) drop_oldest_log_lines(debug_log_lines.num - MAX_LOG_LINES);
  debug_log_lines.push(debug_log_text.num);
  debug_log_changed = true;
}

void copy_debug_log(DynArray<int>& lines, DynArray<char>& text) {
  std::lock_guard lock(debug_log_mutex);
  int first = debug_log_lines.num - (MAX_LOG_LINES + 1);
  if (first <= 0) {
    lines = debug_log_lines;
    text = debug_log_text;
    return;
  }
  int b = debug_log_lines[first];
  lines.setFrom(debug_log_lines.data + first, MAX_LOG_LINES + 1);
  for (int& offset : lines) offset -= b;
  text.setFrom(debug_log_text.data + b, debug_log_text.num - b);
}
