// Processor exceptions as signals. Each fault is named by the exception code and
// description the rest of the system (and its players' bug reports) know it by,
// reported into the log with registers and call stack, and then thrown on as
// MyException from the signal frame. The handler runs on the thread's alternate
// stack, so a stack overflow can be reported too; the unwinder leaves that stack
// for the faulting one.
//
// A throw that no catch-all can reach ends in std::terminate: no fatal report, no
// close, no settings saved. That is so on threads the program did not set up
// (the GL driver's own) and wherever a frame has no unwind information
// (generated code): there the handler ends the program with `fatal` itself.
//
// Signals sent by another process (kill) are no processor exception: they get
// their default action.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unwind.h>

#include <climits>
#include <cstdlib>
#include <iterator>

#include "misc/qy_crash.h"
#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "misc/qy_paths.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer gives every thread an alternate signal stack of its own, too
// small for the report's symbol lookup: a thread the program did not set up
// (a driver's) faulted again inside its report and was killed without the
// fatal error. Such a thread reports on its own stack, as it does without
// the sanitizer.
extern "C" const char* __asan_default_options() { return "use_sigaltstack=0"; }
#endif

namespace {

struct ExceptionKind {
  uint32_t code;
  const char* description;
};

// The codes that are reported and thrown on; anything else is passed on.
constexpr ExceptionKind exception_kinds[] = {
    {0x80000002, "misaligned data access"},
    {0xC0000005, "access violation"},
    {0xC0000006, "page is inaccessible"},
    {0xC0000008, "invalid handle"},
    {0xC000001D, "illegal opcode"},
    {0xC0000025, "attempt to continue after noncontinuable exception"},
    {0xC0000026, "invalid disposition"},
    {0xC000008C, "out of bounds access"},
    {0xC000008D, "*unknown type*"},
    {0xC000008E, "floating point /0"},
    {0xC0000090, "floating point error"},
    {0xC0000091, "floating point overflow"},
    {0xC0000092, "floating point stack over/underflow"},
    {0xC0000093, "floating point underflow"},
    {0xC0000094, "integer /0"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "priv instruction"},
    {0xC00000FD, "stack overflow"},
};
static_assert(std::size(exception_kinds) == 18);

constexpr uint32_t ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t STACK_OVERFLOW = 0xC00000FD;
constexpr uint32_t FLOAT_INEXACT = 0xC000008F;
constexpr uint32_t FLOAT_STACK_CHECK = 0xC0000092;
constexpr int ANY_CODE = INT_MIN;

struct SignalKind {
  int sig;
  int siCode;  // ANY_CODE matches every code of the signal
  uint32_t code;
};

// First match wins; SIGSEGV is refined into stack overflow by the fault address.
constexpr SignalKind signal_kinds[] = {
    {SIGSEGV, ANY_CODE, ACCESS_VIOLATION},
    {SIGBUS, BUS_ADRALN, 0x80000002},
    {SIGBUS, ANY_CODE, 0xC0000006},
    {SIGILL, ILL_PRVOPC, 0xC0000096},
    {SIGILL, ANY_CODE, 0xC000001D},
    {SIGFPE, FPE_INTDIV, 0xC0000094},
    {SIGFPE, FPE_INTOVF, 0xC0000095},
    {SIGFPE, FPE_FLTDIV, 0xC000008E},
    {SIGFPE, FPE_FLTOVF, 0xC0000091},
    {SIGFPE, FPE_FLTUND, 0xC0000093},
    {SIGFPE, FPE_FLTRES, FLOAT_INEXACT},
    {SIGFPE, FPE_FLTSUB, 0xC000008C},
    {SIGFPE, ANY_CODE, 0xC0000090},
};
constexpr int handled_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

constexpr size_t ALT_STACK_SIZE = size_t(512) << 10;
// Faults this far below the stack's lowest address count as running off its end.
constexpr uintptr_t STACK_GUARD_REACH = uintptr_t(1) << 20;
constexpr uintptr_t STACK_END_SLACK = uintptr_t(64) << 10;
constexpr uint16_t X87_STACK_FAULT = 0x40;

// The thread's own stack, for telling a stack overflow from other faults, and
// its alternate signal stack, released when the thread ends.
struct ThreadCrashState {
  bool catchesCrashes = false;  // the thread set the handler up, under its catch-all
  uintptr_t stackLo = 0;
  void* altStack = nullptr;
  ~ThreadCrashState() {
    if (!altStack) return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(altStack, ALT_STACK_SIZE);
  }
};
thread_local ThreadCrashState thread_crash_state;

const char* describe(uint32_t code) {
  for (const ExceptionKind& k : exception_kinds)
    if (k.code == code) return k.description;
  return nullptr;
}

bool is_stack_overflow(const siginfo_t* si) {
  uintptr_t lo = thread_crash_state.stackLo;
  uintptr_t addr = reinterpret_cast<uintptr_t>(si->si_addr);
  return lo && addr + STACK_GUARD_REACH >= lo && addr < lo + STACK_END_SLACK;
}

bool x87_stack_fault(const ucontext_t* uc) {
  return uc->uc_mcontext.fpregs && (uc->uc_mcontext.fpregs->swd & X87_STACK_FAULT);
}

uint32_t exception_code(int sig, const siginfo_t* si, const ucontext_t* uc) {
  if (sig == SIGSEGV && is_stack_overflow(si)) return STACK_OVERFLOW;
  if (sig == SIGFPE && si->si_code == FPE_FLTINV && x87_stack_fault(uc)) return FLOAT_STACK_CHECK;
  for (const SignalKind& k : signal_kinds)
    if (k.sig == sig && (k.siCode == ANY_CODE || k.siCode == si->si_code)) return k.code;
  return 0;
}

void pass_on(int sig, const siginfo_t* si) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  // A fault repeats when its instruction runs again; a sent signal must be sent again.
  if (si->si_code <= 0) raise(sig);
}

uint16_t data_segment() {
  uint16_t s;
  asm volatile("mov %%ds, %0" : "=r"(s));
  return s;
}

uint16_t extra_segment() {
  uint16_t s;
  asm volatile("mov %%es, %0" : "=r"(s));
  return s;
}

// The x86-64 layout of the three register lines, with the high registers after them.
void log_registers(const ucontext_t* uc) {
  const greg_t* r = uc->uc_mcontext.gregs;
  unsigned long long segs = (unsigned long long)r[REG_CSGSFS];
  unsigned cs = segs & 0xffff, gs = (segs >> 16) & 0xffff, fs = (segs >> 32) & 0xffff, ss = (segs >> 48) & 0xffff;
  debug("  CS:%8X IP:%8llX SS:%8X SP:%8llX flags:%08llX", cs, r[REG_RIP], ss, r[REG_RSP], r[REG_EFL]);
  debug("  AX:%8llX BX:%8llX CX:%8llX DX:%8llX SI:%8llX DI:%8llX", r[REG_RAX], r[REG_RBX], r[REG_RCX], r[REG_RDX],
        r[REG_RSI], r[REG_RDI]);
  debug("  BP:%8llX DS:%8X ES:%8X FS:%8X GS:%8X", r[REG_RBP], data_segment(), extra_segment(), fs, gs);
  debug("  R8:%8llX R9:%8llX R10:%8llX R11:%8llX R12:%8llX R13:%8llX R14:%8llX R15:%8llX", r[REG_R8], r[REG_R9],
        r[REG_R10], r[REG_R11], r[REG_R12], r[REG_R13], r[REG_R14], r[REG_R15]);
}

// x86 page faults record whether the access was a write in bit 1 of the error code.
bool is_write_fault(const ucontext_t* uc) { return uc->uc_mcontext.gregs[REG_ERR] & 2; }

void report(uint32_t code, const char* what, const siginfo_t* si, const ucontext_t* uc) {
  intptr_t ip = uc->uc_mcontext.gregs[REG_RIP];
  debug("Exception %X at %08lX", code, ip);
  debug_flush();
  debug("  %s", what);
  if (code == ACCESS_VIOLATION)
    debug("  attempt to %s memory at %08lX", is_write_fault(uc) ? "write to" : "read",
          reinterpret_cast<uintptr_t>(si->si_addr));
  log_registers(uc);
  intptr_t stack[CALL_STACK_DEPTH];
  walk_call_stack(stack, CALL_STACK_DEPTH, ip);
  debug("%s", format_call_stack(stack, CALL_STACK_DEPTH));
  debug_flush();
}

// The unwinder's walk ends at a frame it cannot leave: the thread's first (no
// return address) or one without unwind information (a return address).
_Unwind_Reason_Code note_last_frame(_Unwind_Context* context, void* lastIp) {
  *static_cast<uintptr_t*>(lastIp) = _Unwind_GetIP(context);
  return _URC_NO_REASON;
}

bool whole_stack_unwinds() {
  uintptr_t lastIp = 0;
  _Unwind_Backtrace(note_last_frame, &lastIp);
  return lastIp == 0;
}

bool throw_reaches_a_catch() { return thread_crash_state.catchesCrashes && whole_stack_unwinds(); }

void except_report_handler(int sig, siginfo_t* si, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (si->si_code <= 0) {
    pass_on(sig, si);
    return;
  }
  uint32_t code = exception_code(sig, si, uc);
  debug("exception %X", code);
  const char* what = describe(code);
  if (!what) {
    pass_on(sig, si);
    return;
  }
  report(code, what, si, uc);
  // The handler never returns, so the mask it runs under must be undone by hand.
  pthread_sigmask(SIG_SETMASK, &uc->uc_sigmask, nullptr);
  if (!throw_reaches_a_catch()) fatal("Oops! The game crashed. See log file for more info.");
  throw MyException{};
}

void install_signal_handlers() {
  struct sigaction sa = {};
  sa.sa_sigaction = except_report_handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : handled_signals) sigaction(sig, &sa, nullptr);
}

void prepare_thread() {
  ThreadCrashState& t = thread_crash_state;
  t.catchesCrashes = true;
  if (t.altStack) return;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) t.stackLo = reinterpret_cast<uintptr_t>(addr);
    pthread_attr_destroy(&attr);
  }
  void* mem = mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  stack_t ss = {};
  ss.ss_sp = mem;
  ss.ss_size = ALT_STACK_SIZE;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(mem, ALT_STACK_SIZE);
    return;
  }
  t.altStack = mem;
}

void load_program_symbols() {
  char path[PathString::bufSize()];
  if (!realpath(program_invocation_name, path)) snprintf(path, sizeof path, "%s", program_invocation_name);
  if (!symhlp_load(path, 0, 0)) debug("can't load sym for: %s", path);
}

}  // namespace

void set_except_report_handler() {
  static std::once_flag installed;
  load_program_symbols();
  prepare_thread();
  std::call_once(installed, install_signal_handlers);
}
