// File-change watching for hot reload. Each watched folder collects the native
// paths of files changed anywhere below it into one deduplicated list, which the
// main loop polls without waiting and clears once a second after the resource
// managers asked their questions.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

// One folder of a watcher's subtree: inotify watches single folders, so every
// subfolder, including those created later, gets its own watch.
struct WatchedDir {
  int wd;
  String rel;  // path below the watcher's folder, ending with '/'; empty for the folder itself
};

struct FileWatcher {
  int fd;  // non-blocking inotify instance; -1 when the folder could not be watched
  DynArray<WatchedDir> dirs;
  char buffer[64000];
  char path[260];  // as given, ending with a separator
};

extern DynArray<FileWatcher*> file_watchers;  // creation order
extern DynArray<String> changed_files;        // native paths, each once (case-insensitive)

void reset_file_watchers();
void init_file_watch(const char* path);
void poll_file_watchers();
void clear_file_changes();
void close_file_watchers();

bool was_real_file_changed(const char* path);
// Some changed path begins with dir (case-insensitive).
bool was_real_dir_changed(const char* dir);

// The same questions for virtual paths: only the file the virtual file system
// resolves is looked at.
bool was_physfs_file_changed(const char* vpath);
bool was_physfs_dir_changed(const char* vdir);
