// A generator run as a task: compiles the named generator script with the
// generator natives and classes, runs its `main` with the parameters, and keeps
// the list of modules it read. The registry owns finished tasks.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "genParam.h"
#include "generatorRandom.h"
#include "mtask/multiTask.h"

class ZellSymbols;
struct ZellCode;
struct ZellTable;
struct ZellVM;

class GeneratorTask : public MultiTask {
 public:
  // Takes ownership of params (a heap record).
  GeneratorTask(const char* generatorName, GenParam* params);
  ~GeneratorTask() override;
  Result process() override;

  GeneratorRandom random;  // the run's VM reaches it through its user pointer
  bool inViewer = false;
  String generatorName;    // a path without ".zell"
  GenParam* params;
  DynArray<String> files;  // the modules the compile read, in module order
  bool failed = false;
  // Why it failed, as the log says it, for a caller that says it elsewhere:
  // the compile's first error (with the file's path, line and column where it
  // has a place), else what is wrong with `main`. Empty while it has not failed.
  String error;
  bool compileFailed = false;  // `error` is the compiler's

 private:
  // Compiles, checks `main` and runs it; false when the run failed.
  bool compileAndRun();
  // Seeds the run's random state and calls main with the parameters in a new VM.
  void runMain(ZellCode* code, void (*main)(ZellVM*, ZellTable*));
  // Logs "ERROR: <what> '<name>'": a `main` that can't be called.
  void logMainError(const char* what);
};

// What every run declares before its script: the viewer flag, the natives,
// the built-in library and the generator classes, in declaration-line order.
void declare_generator_natives(ZellSymbols& symbols, bool inViewer);

// The value the viewer adds to its camera height, set by generators.
float get_viewer_y_offset();
