// Crash reports and call stacks.
//
// Processor exceptions arrive as signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL). The
// handler names each by the exception code and description of the table in
// crashHandler.cpp, logs the faulting address, the registers and the call stack,
// and then throws MyException out of the signal frame, so the fault unwinds the
// thread like an ordinary exception: a worker's catch-all turns it into `fatal`
// naming the task, the program entry's catch-all into its "Oops!" fatal, and a
// script's native call into a script error. The engine is built with
// -fnon-call-exceptions so the unwinder can leave the faulting instruction.
// Where no catch-all could be reached (a thread that never installed the
// handler, a frame without unwind information) the handler calls the "Oops!"
// fatal itself.
#pragma once

#include <cstdint>

// Thrown after a crash report; nothing catches it by type.
struct MyException {
  int32_t code = 0;
};

constexpr int CALL_STACK_DEPTH = 32;

// Installs the crash handler for the calling thread: the process-wide signal
// handlers (once) and this thread's alternate signal stack, so that a stack
// overflow can still be reported. Every thread that runs tasks calls it first,
// and only under a catch-all: a crash on it is thrown.
void set_except_report_handler();

// Return addresses of the calling thread; unused entries hold -1. The first frame
// walked is capture_call_stack itself; `skip` frames are dropped.
void capture_call_stack(intptr_t* addresses, int count, int skip);
// Return addresses from a crash context: the faulting instruction first, then its
// callers. Must be called on the crashed thread, inside its signal handler.
void walk_call_stack(intptr_t* addresses, int count, intptr_t ip);
// "Call stack (%d frames):" and one symbolic line per address, in a per-thread
// 8192-byte buffer that the next call on the thread overwrites.
const char* format_call_stack(const intptr_t* addresses, int count);
// Logs "<caption>: <stack>" (or the stack alone) of the calling thread.
void debug_dump_stack(const char* caption, int skip);

// A loaded module by full path or short name, case-insensitively.
bool find_module(const char* name, uintptr_t* base, uintptr_t* size);
// Symbols come from each loaded module's own tables on demand, so loading and
// unloading only log and report whether the module is present.
bool symhlp_load(const char* path, uintptr_t base, uintptr_t size);
bool symhlp_unload(const char* path, uintptr_t base);
