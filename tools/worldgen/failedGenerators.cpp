#include "failedGenerators.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "generatorTask.h"
#include "misc/qy_errors.h"
#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "mtask/multiTask.h"
#include "runLeftovers.h"

namespace {

// The native path of a file of the program folder, the virtual one when it
// lies in none.
std::string real_path(const std::string& file) {
  PathString real = get_real_path(file.c_str());
  return real.buf[0] ? real.buf : file;
}

// The length of the file name that begins a run-time error of compiled code,
// "file(line,column): ERROR: message"; 0 for any other text.
size_t runtime_error_file(const char* text) {
  const char* end = strstr(text, "): ERROR: ");
  if (!end) return 0;
  const char* open = end;
  while (open > text && (open[-1] == ',' || (open[-1] >= '0' && open[-1] <= '9'))) open--;
  return open > text && open[-1] == '(' && memchr(open, ',', size_t(end - open)) ? size_t(open - 1 - text) : 0;
}

// What the tool says of the fatal error `text` raised in the task's run, ""
// when it is none of the run's failures.
std::string generator_failure(const GeneratorTask& task, const char* text) {
  std::string name = task.generatorName.ptr();
  if (size_t n = runtime_error_file(text))
    return "the generator " + name + " fails: " + real_path(std::string(text, n)) + (text + n);
  if (!task.failed) return "";
  if (task.compileFailed) return "the generator " + name + " does not compile: " + task.error.ptr();
  return "the generator " + name + " fails: " + real_path(name + ".zell") + ": " + task.error.ptr();
}

// Ends the run on the thread whose generator failed; returns, leaving the
// report to `fatal`, when the error is no generator's.
void end_failed_generator_run(const char* text) {
  const auto* task = dynamic_cast<const GeneratorTask*>(running_task());
  std::string said = task ? generator_failure(*task, text) : "";
  if (said.empty()) return;
  debug("worldgen: %s", said.c_str());
  fprintf(stderr, "worldgen: %s\n", said.c_str());
  // Before the task threads stop: no end of theirs, a close that times out
  // included, can leave the folders behind.
  take_leftovers();
  close_multi_task();
  fflush(nullptr);
  _exit(1);
}

}  // namespace

void end_run_on_failed_generators() { fatal_takeover_hook = end_failed_generator_run; }
