// Line-by-line reading of the distance-field font and icon descriptors: each
// line must yield exactly its format's field count. A count is checked against
// the bytes left in the file before anything is sized by it, so a damaged
// count fails the load instead of allocating for it.
#pragma once

#include <physfs.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "misc/qy_streams.h"

struct Texture;

// Null when the path does not fit a 260-character name or does not open.
PHYSFS_File* open_dist_descriptor(const char* path);
// The shared texture of an atlas; null when its file is missing (a load then
// fails instead of ending the game), fatal when it is broken.
Texture* get_dist_texture(const char* name);

class DescriptorReader {
 public:
  enum : int { LINE_SIZE = 256 };  // lines of at most 255 characters

  explicit DescriptorReader(PHYSFS_File* f) : file(f) {}
  ~DescriptorReader() {
    if (file) PHYSFS_close(file);
  }
  DescriptorReader(const DescriptorReader&) = delete;
  DescriptorReader& operator=(const DescriptorReader&) = delete;

  bool isOpen() const { return file != nullptr; }

  bool line(int fields, const char* format, ...) {
    char buf[LINE_SIZE];
    if (!physfs_gets(buf, LINE_SIZE, file)) return false;
    va_list args;
    va_start(args, format);
    int n = vsscanf(buf, format, args);
    va_end(args);
    return n == fields;
  }

  // A count line, then n lines of itemFormat must still fit in the file.
  bool count(const char* format, const char* itemFormat, int& n) {
    if (!line(1, format, &n) || n < 0) return false;
    PHYSFS_sint64 left = PHYSFS_fileLength(file) - PHYSFS_tell(file);
    return left >= 0 && PHYSFS_sint64(n) * min_line_bytes(itemFormat) <= left;
  }

  // The shortest text a format accepts: its literal characters other than
  // white space (which may match nothing) and one character per conversion.
  static int min_line_bytes(const char* format) {
    int n = 0;
    for (const char* p = format; *p; p++) {
      if (*p == ' ') continue;
      n++;
      if (*p != '%') continue;
      p++;
      while (*p >= '0' && *p <= '9') p++;  // field width
      if (*p == '[') p = strchr(p + 2, ']');  // "%[^...]"
      if (!p || !*p) break;
    }
    return n;
  }

 private:
  PHYSFS_File* file;
};
