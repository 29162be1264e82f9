// Settings list, its text format and its typed accessors.
//
// The format is deliberately loose: per line, a key up to the first blank or
// "=", optional blanks, "=", and the rest of the line (trailing blanks cut) as
// the value, taken verbatim. Lines starting with "//" are comments; a word
// without "=" is skipped and scanning resumes right after it.
#include "appConfig.h"

#include <cstdlib>
#include <cstring>

#include "misc/qy_errors.h"
#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "misc/qy_paths.h"

DynArray<AppConfigEntry> app_config;
bool app_config_loaded = false;
bool app_config_saved = false;
namespace {
bool app_config_written = false;  // the last save wrote the file
}
char app_config_path[260];

namespace {
const char VERSION_KEY[] = "_CONFIG_VERSION_";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\r' || c == '\n'; }

char* heap_copy(const char* s, int n) {
  char* p = static_cast<char*>(dlmalloc(size_t(n) + 1));
  ASSERT(p);
  memcpy(p, s, size_t(n));
  p[n] = 0;
  return p;
}

void free_entries() {
  for (AppConfigEntry& e : app_config) {
    dlfree(e.key);
    dlfree(e.value);
  }
  app_config.clear();
}

void add_entry(const char* key, int keyLength, const char* value, int valueLength) {
  app_config.push({heap_copy(key, keyLength), heap_copy(value, valueLength), keyLength, valueLength});
}

// After a fatal error a path never made stays unmade: making it may be what
// failed (a user folder too long for it), and no setting was read or changed.
const char* config_file() {
  if (!app_config_path[0] && !fatal_error_happened)
    snprintf(app_config_path, sizeof app_config_path, "%s", get_appdata_folder_path("settings.cfg").buf);
  return app_config_path;
}

bool load_app_config() {
  FILE* f = fopen(config_file(), "rb");
  if (!f) return false;
  bool ok = fseek(f, 0, SEEK_END) == 0;
  long size = ok ? ftell(f) : -1;
  DynArray<char> text;
  if (size >= 0 && size < 0x7fffffff && fseek(f, 0, SEEK_SET) == 0) {
    text.resize(int(size));
    ok = fread(text.data, 1, size_t(size), f) == size_t(size);
  } else {
    ok = false;
  }
  fclose(f);
  if (ok) parse_app_config(text.data, text.num);
  return ok;
}

void ensure_loaded() {
  if (app_config_loaded) return;
  app_config_loaded = true;
  app_config_saved = load_app_config();
}

AppConfigEntry* find_entry(const char* key) {
  ensure_loaded();
  int l = int(strlen(key));
  for (AppConfigEntry& e : app_config)
    if (e.keyLength == l && memcmp(e.key, key, size_t(l)) == 0) return &e;
  return nullptr;
}

// parse_line: key blanks "=" blanks value, from p; returns where scanning resumes.
int parse_line(const char* t, int n, int p) {
  int keyStart = p;
  while (p < n && !is_blank(t[p]) && !is_break(t[p]) && t[p] != '=') p++;
  int keyEnd = p;
  while (p < n && is_blank(t[p])) p++;
  if (p >= n || t[p] != '=') return p;
  p++;
  while (p < n && is_blank(t[p])) p++;
  int valueStart = p;
  while (p < n && !is_break(t[p])) p++;
  int valueEnd = p;
  while (valueEnd > valueStart && is_blank(t[valueEnd - 1])) valueEnd--;
  int keyLength = keyEnd - keyStart;
  bool version = keyLength == 16 && memcmp(t + keyStart, VERSION_KEY, 16) == 0;
  if (!version) add_entry(t + keyStart, keyLength, t + valueStart, valueEnd - valueStart);
  return p;
}

// Atomic replacement: the old file stands until the new one is complete. No
// path (see config_file) writes nothing, not even the temporary.
bool write_file_replacing(const char* path) {
  if (!path[0]) return false;
  char tmp[280];
  snprintf(tmp, sizeof tmp, "%s.tmp", path);
  FILE* f = fopen(tmp, "wt");
  if (!f) return false;
  bool ok = write_app_config(f);
  ok = fclose(f) == 0 && ok;
  if (ok) ok = rename(tmp, path) == 0;
  if (!ok) remove(tmp);
  return ok;
}
}  // namespace

void parse_app_config(const char* t, int n) {
  free_entries();
  int p = 0;
  while (p < n) {
    while (p < n && is_blank(t[p])) p++;
    if (p >= n) break;
    if (is_break(t[p])) {
      p++;
    } else if (p + 1 < n && t[p] == '/' && t[p + 1] == '/') {
      while (p < n && !is_break(t[p])) p++;
    } else {
      p = parse_line(t, n, p);
    }
  }
}

bool write_app_config(FILE* f) {
  bool ok = fputs("// Game settings\n_CONFIG_VERSION_=1\n\n", f) >= 0;
  for (const AppConfigEntry& e : app_config) {
    ok = ok && fwrite(e.key, 1, size_t(e.keyLength), f) == size_t(e.keyLength);
    ok = ok && fputc('=', f) != EOF;
    ok = ok && fwrite(e.value, 1, size_t(e.valueLength), f) == size_t(e.valueLength);
    ok = ok && fputc('\n', f) != EOF;
  }
  return ok;
}

void reset_app_config() {
  free_entries();
  app_config_loaded = false;
  app_config_saved = false;
}

bool get_config_str(const char* key, char* buf, int size) {
  AppConfigEntry* e = find_entry(key);
  if (!e || e->valueLength + 1 > size) return false;
  memcpy(buf, e->value, size_t(e->valueLength) + 1);
  return true;
}

bool get_config_int(const char* key, int& out) {
  char buf[64];
  if (!get_config_str(key, buf, sizeof buf)) return false;
  char* end;
  long v = strtol(buf, &end, 0);
  if (end == buf) return false;
  out = int(v);
  return true;
}

bool get_config_bool(const char* key, bool& out) {
  int v;
  if (!get_config_int(key, v)) return false;
  out = v != 0;
  return true;
}

bool get_config_float(const char* key, float& out) {
  char buf[64];
  if (!get_config_str(key, buf, sizeof buf)) return false;
  char* end;
  double v = strtod(buf, &end);
  if (end == buf) return false;
  out = float(v);
  return true;
}

bool set_config_str(const char* key, const char* value, int length) {
  if (!value) value = "", length = 0;
  if (length < 0) length = int(strlen(value));
  AppConfigEntry* e = find_entry(key);
  if (e) {
    char* fresh = heap_copy(value, length);
    dlfree(e->value);
    e->value = fresh;
    e->valueLength = length;
  } else {
    add_entry(key, int(strlen(key)), value, length);
  }
  app_config_saved = false;
  return true;
}

bool set_config_int(const char* key, int value) {
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  return set_config_str(key, buf);
}

bool set_config_bool(const char* key, bool value) { return set_config_str(key, value ? "1" : "0"); }

bool set_config_float(const char* key, float value) {
  char buf[32];
  snprintf(buf, sizeof buf, "%g", double(value));
  return set_config_str(key, buf);
}

bool flush_app_config() {
  if (!save_app_config_quietly()) return false;
  if (!app_config_written) return true;
  debug("app config saved");
  return true;
}

bool save_app_config_quietly() {
  ensure_loaded();
  app_config_written = false;
  if (app_config_saved) return true;
  app_config_saved = true;
  app_config_written = write_file_replacing(config_file());
  return app_config_written;
}
