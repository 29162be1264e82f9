// The error bar and the visual log as text; the renderer draws them.
#include "misc/qy_messages.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "misc/qy_fatal.h"

// Guards error_message_text, which is either empty or holds lines joined by '\n' with one final
// '\0'.
std::mutex error_message_mutex;
DynArray<char> error_message_text;
int error_bar_height = 0;
int error_bar_limit = INT_MAX;
DynArray<VisualLogLine> visual_log_lines;

void set_error_message(const char* text) {
  std::lock_guard lock(error_message_mutex);
  if (!text || !text[0]) {
    error_message_text.eraseAll();
    return;
  }
  error_message_text.setFrom(text, int(strlen(text)) + 1);
  // Runs with error_message_mutex held and takes the log's locks inside it, so code holding a log
  // lock must not call in here.
  debug("ERROR MESSAGE SET: %s", text);
}

// A negative len means text is null-terminated; with a positive len it need not be.
void append_error_message(const char* text, int len) {
  if (!text || len == 0) return;
  if (len < 0) len = int(strlen(text));
  std::lock_guard lock(error_message_mutex);
  if (error_message_text.empty()) {
    error_message_text.append(len, text);
    error_message_text.push('\0');
    return;
  }
  // The old terminator becomes the line break: "a\0" plus "b" gives "a\nb\0".
  error_message_text.back() = '\n';
  error_message_text.append(len, text);
  error_message_text.push('\0');
}

bool has_error_message() {
  std::lock_guard lock(error_message_mutex);
  return !error_message_text.empty();
}

void visual_log(const char* format, ...) {
  VisualLogLine line;
  va_list args;
  va_start(args, format);
  vsnprintf(line.text, sizeof line.text, format, args);
  va_end(args);
  visual_log_lines.push(line);
  // Drops the oldest lines, so the newest MAX_VISUAL_LOG_LINES stay.
  if (visual_log_lines.num > MAX_VISUAL_LOG_LINES)
    visual_log_lines.erase(0, visual_log_lines.num - MAX_VISUAL_LOG_LINES);
}

void clear_visual_log() { visual_log_lines.clear(); }
