#include "runLeftovers.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// Names one after another, each ended by a NUL; `count` is stored after the
// name it counts is whole, so a handler never reads a name being written.
struct NameList {
  char text[32768];
  int used = 0;
  std::atomic<int> count{0};
  static_assert(std::atomic<int>::is_always_lock_free);

  // A name that does not fit is not kept: a folder that deep leaves itself.
  void add(const std::string& name) {
    if (used + name.size() + 1 > sizeof text) return;
    memcpy(text + used, name.c_str(), name.size() + 1);
    used += int(name.size()) + 1;
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  void clear() {
    count.store(0, std::memory_order_release);
    used = 0;
  }
  // Async-signal-safe.
  void remove(int (*removeName)(const char*)) const {
    const char* name = text;
    for (int n = count.load(std::memory_order_acquire); n > 0; n--, name += strlen(name) + 1) removeName(name);
  }
};

NameList folders, temporaries;

// Ctrl-C, a kill and a closed terminal.
const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void take_leftovers_and_end(int sig) {
  take_leftovers();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns, its mask lifted
}

}  // namespace

void leftover_folder(const std::string& path) { folders.add(path); }
void leftover_temporary(const std::string& path) { temporaries.add(path); }
void forget_leftover_folders() { folders.clear(); }
void forget_leftover_temporaries() { temporaries.clear(); }

void take_leftovers() {
  temporaries.remove(unlink);
  folders.remove(rmdir);
}

void take_leftovers_on_signals() {
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = take_leftovers_and_end;
  sigemptyset(&action.sa_mask);
  // One handler at a time: the second signal finds the first one's end.
  for (int sig : ENDING_SIGNALS) sigaddset(&action.sa_mask, sig);
  for (int sig : ENDING_SIGNALS) sigaction(sig, &action, nullptr);
}
