// Dynamic libraries over dlopen, the desktop's document opener and pipe peeking.
#include "misc/qy_system.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

LibraryHandle load_library(const char* file) {
  // RTLD_NOW resolves all symbols at load time, so a missing one fails here and not at a later
  // call.
  return dlopen(file, RTLD_NOW);
}

// The null check matters because dlsym may take a null handle as a request to search the whole
// program.
void* get_library_proc(LibraryHandle lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }

bool free_library(LibraryHandle lib) { return lib && dlclose(lib) == 0; }

// dlerror clears its message when read, so a second call in a row gives an empty string.
const char* library_error() {
  const char* e = dlerror();
  return e ? e : "";
}

void shell_execute(const char*, const char* file, const char*, const char* directory) {
  if (!file) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the directory in the child only; this process keeps its own.
  if (directory && directory[0]) posix_spawn_file_actions_addchdir_np(&actions, directory);
  char opener[] = "xdg-open";
  char* argv[] = {opener, const_cast<char*>(file), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return;
  // The opener may stay until the document is closed: reap it without waiting here.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

int stdin_bytes_available(FILE* stream) {
  if (!stream) return 0;
  int n = 0;
  // A stream that cannot report its count gives 1, so it is not taken for empty.
  if (ioctl(fileno(stream), FIONREAD, &n) != 0) return 1;
  return n;
}
