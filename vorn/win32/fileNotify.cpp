// Directory watchers over inotify.
//
// A watcher owns one inotify instance and a watch per folder of its subtree,
// mapped back to the folder's path below the root. A folder that appears later
// (created or moved in) is walked at once: its subfolders get watches and the
// files already inside are recorded, since they may have been written before
// the watch existed. A folder moved away loses its watches, whose paths would
// be stale. The kind of change is not kept: every change counts.
#include "fileNotify.h"

#include <dirent.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "misc/qy_heap.h"
#include "misc/qy_paths.h"

DynArray<FileWatcher*> file_watchers;
DynArray<String> changed_files;

namespace {
// The folder paths the watchers take are bounded like the system's paths.
const size_t _MAX_PATH = 260;

const uint32_t WATCH_MASK = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                            IN_MOVED_TO | IN_DONT_FOLLOW | IN_ONLYDIR;

void record_change(const char* path) {
  for (const String& s : changed_files)
    if (strcasecmp(s.ptr(), path) == 0) return;
  changed_files.push(String(path));
}

// Joins the watcher's folder, a relative folder and a name into buf.
void join_path(char* buf, int size, const FileWatcher& w, const char* rel, const char* name) {
  size_t l = strlen(w.path);
  const char* sep = l && w.path[l - 1] != '/' ? "/" : "";
  snprintf(buf, size_t(size), "%s%s%s%s", w.path, sep, rel, name);
}

bool is_dir(const char* path, const dirent* d) {
  if (d->d_type != DT_UNKNOWN) return d->d_type == DT_DIR;
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Adds a watch for the folder rel and everything below it; with `record`, the
// files found are recorded as changed.
void watch_tree(FileWatcher& w, const char* rel, bool record) {
  char full[1024];
  join_path(full, sizeof full, w, rel, "");
  int wd = inotify_add_watch(w.fd, full, WATCH_MASK);
  if (wd < 0) return;
  w.dirs.push({wd, String(rel)});
  DIR* d = opendir(full);
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    char child[1024];
    join_path(child, sizeof child, w, rel, e->d_name);
    if (is_dir(child, e)) {
      char childRel[1024];
      snprintf(childRel, sizeof childRel, "%s%s/", rel, e->d_name);
      watch_tree(w, childRel, record);
    } else if (record) {
      record_change(child);
    }
  }
  closedir(d);
}

const WatchedDir* find_dir(const FileWatcher& w, int wd) {
  for (const WatchedDir& d : w.dirs)
    if (d.wd == wd) return &d;
  return nullptr;
}

// Drops the watches of rel and its subfolders.
void unwatch_tree(FileWatcher& w, const char* rel) {
  size_t l = strlen(rel);
  for (int i = w.dirs.num - 1; i >= 0; i--) {
    if (strncmp(w.dirs[i].rel.ptr(), rel, l) != 0) continue;
    inotify_rm_watch(w.fd, w.dirs[i].wd);
    w.dirs.erase(i, 1);
  }
}

void forget_watch(FileWatcher& w, int wd) {
  for (int i = 0; i < w.dirs.num; i++)
    if (w.dirs[i].wd == wd) return w.dirs.erase(i, 1);
}

void handle_event(FileWatcher& w, const inotify_event& ev) {
  if (ev.mask & IN_IGNORED) return forget_watch(w, ev.wd);
  const WatchedDir* dir = find_dir(w, ev.wd);
  if (!dir || ev.len == 0 || !ev.name[0]) return;
  String rel = dir->rel;  // the array may grow below
  char full[1024];
  join_path(full, sizeof full, w, rel.ptr(), ev.name);
  record_change(full);
  if (!(ev.mask & IN_ISDIR)) return;
  char childRel[1024];
  snprintf(childRel, sizeof childRel, "%s%s/", rel.ptr(), ev.name);
  if (ev.mask & (IN_CREATE | IN_MOVED_TO)) watch_tree(w, childRel, true);
  if (ev.mask & IN_MOVED_FROM) unwatch_tree(w, childRel);
}

void poll_watcher(FileWatcher& w) {
  for (;;) {
    ssize_t n = read(w.fd, w.buffer, sizeof w.buffer);
    if (n <= 0) return;
    for (ssize_t off = 0; off < n;) {
      const inotify_event* ev = reinterpret_cast<const inotify_event*>(w.buffer + off);
      handle_event(w, *ev);
      off += ssize_t(sizeof(inotify_event) + ev->len);
    }
  }
}

void close_watcher(FileWatcher* w) {
  if (w->fd >= 0) close(w->fd);
  w->~FileWatcher();
  dlfree(w);
}
}  // namespace

void reset_file_watchers() { close_file_watchers(); }

void init_file_watch(const char* path) {
  for (const FileWatcher* w : file_watchers)
    if (strcmp(w->path, path) == 0) return;
  ASSERT(strlen(path)<_MAX_PATH);
  void* block = dlmalloc(sizeof(FileWatcher));
  ASSERT(block);
  FileWatcher* w = new (block) FileWatcher();
  memcpy(w->path, path, strlen(path) + 1);
  w->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (w->fd >= 0) {
    watch_tree(*w, "", false);
    if (w->dirs.empty()) close(w->fd), w->fd = -1;
  }
  file_watchers.push(w);
}

void poll_file_watchers() {
  for (FileWatcher* w : file_watchers)
    if (w->fd >= 0) poll_watcher(*w);
}

void clear_file_changes() { changed_files.clear(); }

void close_file_watchers() {
  while (!file_watchers.empty()) {
    FileWatcher* w = file_watchers.back();
    file_watchers.erase(file_watchers.num - 1, 1);
    close_watcher(w);
  }
  changed_files.clear();
}

bool was_real_file_changed(const char* path) {
  for (const String& s : changed_files)
    if (strcasecmp(s.ptr(), path) == 0) return true;
  return false;
}

bool was_real_dir_changed(const char* dir) {
  size_t l = strlen(dir);
  for (const String& s : changed_files)
    if (strncasecmp(s.ptr(), dir, l) == 0) return true;
  return false;
}

bool was_physfs_file_changed(const char* vpath) { return was_real_file_changed(get_real_path(vpath)); }

bool was_physfs_dir_changed(const char* vdir) { return was_real_dir_changed(get_real_path(vdir)); }
