// SqReloadableVM: one script VM that remembers every file run in it and runs
// the changed ones again in the same VM, so scripts can be edited while the game
// runs. The world-generation, fx and sky script hosts each own one.
//
// The VM's registry holds "SqReloadableVM", a user pointer to the owner, through
// which the script function `include` finds its object; any number of
// instances can coexist.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "squirrel.h"

class SqReloadableVM {
 public:
  struct ScriptFile {
    String path;      // the virtual path as given to runFile
    String realPath;  // its native path when first run; "" for a file in no mount
    int64_t modTime;  // the virtual file system's time when it last ran, -1 when unknown
    // Run first by the script function `include`: like its includer, a re-run
    // goes on past it when it fails.
    bool included = false;
  };

  SQVM* vm;
  DynArray<ScriptFile> files;  // in the order each was first run
  // The last error a script reported here, with its file and line: the
  // compiler's "FILE(LINE,COLUMN): error: MESSAGE", or "FILE(LINE): MESSAGE"
  // at the script line a run-time error left (the VM keeps no columns there).
  String lastError;
  // The first error of an included file that its includer, or a re-run, went
  // on past, as lastError gave it, or of an include of a file that can't be
  // read; the owner shows it and empties it.
  String skippedError;

  // Opens nothing; a static instance needs no run-time construction.
  constexpr explicit SqReloadableVM(SQVM* v = nullptr) : vm(v) {}
  SqReloadableVM(const SqReloadableVM&) = delete;
  SqReloadableVM& operator=(const SqReloadableVM&) = delete;

  virtual ~SqReloadableVM();
  // Closes first; false when no VM could be created.
  virtual bool open(int initialStackSize);
  virtual void close();
  // Runs a file once (paths compared ignoring ASCII case) and records it before
  // running. On a failure the VM's last error is lastError, with its place.
  virtual bool runFile(const char* path);
  // A recorded file was reported by the file watcher and its time changed.
  virtual bool isModified();
  virtual bool reload(bool all);
  // include, debug, debug_tp, enumerate_files, is_directory, the math and string libraries.
  virtual bool bindNatives();
  // Runs the changed (or all) files again in list order; stops at the first
  // failure of a file not included, whose error, with its place, is the VM's
  // last error, and goes on past an included one, kept as skippedError.
  virtual bool rerunFiles(bool all);
  // runFile for `include`: the file is marked included, and its failure kept
  // as skippedError.
  bool includeFile(const char* path);
  // Keeps a failure the script went on past as skippedError, unless an
  // earlier one is kept.
  void noteSkipped(const char* error);

  SQVM* getVM() const { return vm; }

 private:
  bool runScript(const char* path);
};

// MESSAGE at the script line that called the running native, as "FILE(LINE): MESSAGE".
const char* at_script_line(SQVM* vm, const char* message, char (&text)[1024]);
// The virtual file system's modification time of a file; -1 when it cannot tell.
int64_t script_file_time(const char* path);
// Empty when do_file can read the file (a regular file that opens), else
// "can't read script file 'PATH'".
String unreadable_script(const char* path);
// The script function `include` (path): runs the file once in the VM's owner.
// A file that fails to compile or run has reported its error, kept as the
// owner's skippedError, and does not stop the includer. Nor does one that
// can't be read (a misspelt name): its error, at the include's line, is
// logged and kept so, and it is not recorded, so the mended includer reloads
// without it.
SQInteger script_include(SQVM* vm);
