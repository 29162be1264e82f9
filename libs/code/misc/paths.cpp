// The program's folder, the user folder and path conversions. Paths never grow
// past 259 characters: a result that would is answered with "" (or, for the user
// folder, which the program cannot run without, a failed assertion).
#include "misc/qy_paths.h"

#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// When set it ends in '/', as names are appended to it directly.
char app_path[260];
const char app_folder_word[] = "QuelmarWorlds";

bool get_exe_filename(char* buffer, unsigned size) {
  if (size == 0) return false;
  ssize_t n = readlink("/proc/self/exe", buffer, size);
  // readlink adds no terminator and cuts silently, so a result that fills the buffer counts as a
  // failure.
  if (n <= 0 || size_t(n) >= size) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

// Keeps the slash: "/opt/game/run" becomes "/opt/game/". Without any slash the path becomes empty.
void cut_to_folder(char* path) {
  char* slash = strrchr(path, '/');
  if (slash)
    slash[1] = 0;
  else
    path[0] = 0;
}

bool get_exe_path(char* buffer, unsigned size) {
  if (!get_exe_filename(buffer, size)) return false;
  cut_to_folder(buffer);
  return true;
}

// 0 stands for a null path or a failed stat.
int64_t get_file_time(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  return int64_t(st.st_mtime);
}

namespace {

// Removes empty, "." and ".." components in place from an absolute path; ".."
// at the root stays at the root. A trailing separator is kept.
void normalise_path(char* p) {
  // Starting after the first character keeps the root slash out of reach of "..".
  char* out = p + 1;
  const char* in = p + 1;
  while (*in) {
    const char* end = strchrnul(in, '/');
    size_t len = size_t(end - in);
    if (len == 2 && in[0] == '.' && in[1] == '.') {
      // Steps back over the slash and the component before it: in "/a/b/../c" the output falls
      // from "/a/b/" to "/a/", and the result is "/a/c".
      if (out > p + 1) {
        out--;
        while (out > p + 1 && out[-1] != '/') out--;
      }
    } else if (len > 0 && !(len == 1 && in[0] == '.')) {
      // Output never gets ahead of input, but the two can overlap, hence memmove.
      memmove(out, in, len);
      out += len;
      if (*end) *out++ = '/';
    }
    in = *end ? end + 1 : end;
  }
  *out = 0;
}

bool is_absolute(const char* path) { return path[0] == '/' || path[0] == '\\'; }

// base + text, or base + '/' + text when base does not end in one.
void join(char (&buf)[600], const char* base, const char* text) {
  size_t l = strlen(base);
  const char* sep = l && base[l - 1] == '/' ? "" : "/";
  snprintf(buf, sizeof buf, "%s%s%s", base, sep, text);
}

// get_appdata_path's text, whatever its length.
void appdata_text(char (&buf)[600]) {
  // A relative XDG_DATA_HOME is ignored; HOME comes next, then the program's own folder.
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  if (xdg && xdg[0] == '/')
    join(buf, xdg, "");
  else if (home && home[0])
    join(buf, home, ".local/share/");
  else
    snprintf(buf, sizeof buf, "%s", app_path);
}

}  // namespace

// Relative paths start at the program's folder, or at the working directory while app_path is
// empty. A null path gives app_path itself.
PathString make_full_path(const char* path) {
  if (!path) return PathString(app_path);
  char buf[1024];
  int n;
  if (is_absolute(path)) {
    n = snprintf(buf, sizeof buf, "%s", path);
  } else if (app_path[0]) {
    n = snprintf(buf, sizeof buf, "%s%s", app_path, path);
  } else {
    char cwd[512];
    if (!getcwd(cwd, sizeof cwd)) return PathString();
    n = snprintf(buf, sizeof buf, "%s/%s", cwd, path);
  }
  if (n < 0 || size_t(n) >= sizeof buf) return PathString();
  for (char* c = buf; *c; c++)
    if (*c == '\\') *c = '/';
  // Must follow the backslash conversion, since it splits at '/' only. The length is tested
  // afterwards, so a long path that ".." shortens can still fit.
  normalise_path(buf);
  if (strlen(buf) >= size_t(PathString::bufSize())) return PathString();
  return PathString(buf);
}

// Refuses a leading '/', any ':' or backslash, and components that are exactly "." or "..":
// "a/../b" fails, "a/..b" passes. The path must not be null.
bool is_safe_virtual_path(const char* path) {
  if (path[0] == '/' || std::strpbrk(path, ":\\")) return false;
  for (const char* p = path;;) {
    const char* end = std::strchr(p, '/');
    size_t len = end ? size_t(end - p) : std::strlen(p);
    if ((len == 1 && p[0] == '.') || (len == 2 && p[0] == '.' && p[1] == '.')) return false;
    if (!end) return true;
    p = end + 1;
  }
}

PathString get_real_path(const char* virtualPath) {
  const char* dir = PHYSFS_getRealDir(virtualPath);
  if (!dir) return PathString();
  const char* sep = PHYSFS_getDirSeparator();
  // The loop below swaps separators in place, so the native one must be a single character.
  ASSERT(sep[0] && !sep[1]);
  size_t dl = strlen(dir);
  // Mounts registered without a trailing separator still give a correct path.
  bool needSep = dl && dir[dl - 1] != sep[0];
  if (dl + needSep + strlen(virtualPath) >= size_t(PathString::bufSize())) return PathString();
  char buf[PathString::bufSize()];
  snprintf(buf, sizeof buf, "%s%s%s", dir, needSep ? sep : "", virtualPath);
  // Starts after dir, which PhysicsFS already gives in native form.
  for (char* c = buf + dl; *c; c++)
    if (*c == '/') *c = sep[0];
  return PathString(buf);
}

// Ends in '/' whenever it comes from a variable, so callers append names without adding one.
PathString get_appdata_path() {
  char buf[600];
  appdata_text(buf);
  return PathString(buf);
}

PathString get_appdata_path(const char* name) {
  char buf[600];
  snprintf(buf, sizeof buf, "%s%s", get_appdata_path().buf, name);
  return PathString(buf);
}

// Makes each parent in turn: "/a/b" creates "/a", then "/a/b". Results of mkdir are ignored, as an
// existing folder fails too; callers learn of a real failure when they open a file.
void create_folders(const char* path) {
  char buf[PathString::bufSize()];
  snprintf(buf, sizeof buf, "%s", path);
  for (char* c = buf + 1; *c; c++) {
    if (*c != '/') continue;
    *c = 0;
    mkdir(buf, 0755);
    *c = '/';
  }
  mkdir(buf, 0755);
}

// Lets a caller test the length without building a PathString. It must count the same parts as
// get_appdata_folder_path.
bool appdata_folder_path_fits(const char* name) {
  char buf[600];
  appdata_text(buf);
  // For "log.txt" the word, the slash and the name add 13 + 1 + 7 = 21 characters to the base; the
  // strict comparison leaves room for the terminator.
  return strlen(buf) + strlen(app_folder_word) + 1 + strlen(name) < size_t(PathString::bufSize());
}

// With XDG_DATA_HOME at "/data", "log.txt" gives "/data/QuelmarWorlds/log.txt"; an empty name
// gives the folder with its trailing slash.
PathString get_appdata_folder_path(const char* name) {
  char buf[600];
  snprintf(buf, sizeof buf, "%s%s/%s", get_appdata_path().buf, app_folder_word, name);
  return PathString(buf);
}
