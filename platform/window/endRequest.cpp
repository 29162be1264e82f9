// A request to end the program from outside its message handling reaches the
// message pump as WM_CLOSE, as a close of the window does, so every way of
// asking ends in the one orderly shutdown. An error box that is up gives way to
// any request (win_end_requested): the program must end when asked although a
// fatal error's box waits for an answer.
#include "endRequest.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "endRequestHook.h"
#include "winLayer.h"

namespace {

std::atomic<bool> requested{false};
std::atomic<bool> delivered{false};
std::atomic<void (*)()> end_hook{nullptr};

void run_end_hook() {
  if (void (*hook)() = end_hook.load()) hook();
}

// The hook's system calls must not change errno under the code the signal interrupted.
void on_end_signal(int) {
  int saved = errno;
  note_end_request();
  errno = saved;
}

void catch_signal(int sig) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;  // ignored by whoever started us
  struct sigaction act = {};
  act.sa_handler = on_end_signal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  sigaction(sig, &act, nullptr);
}

}  // namespace

void catch_end_signals() {
  catch_signal(SIGTERM);
  catch_signal(SIGINT);
}

void note_end_request() {
  requested.store(true);
  run_end_hook();
}

void note_window_closed() {
  delivered.store(true);
  requested.store(true);
  run_end_hook();
}

bool take_end_request() { return requested.load() && !delivered.exchange(true); }

bool win_end_requested() { return requested.load(); }

void win_on_end_request(void (*hook)()) {
  end_hook.store(hook);
  catch_end_signals();
}
