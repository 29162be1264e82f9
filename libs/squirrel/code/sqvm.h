// A VM is one thread of execution: a value stack shared by script and native
// frames, a call stack, and the exception traps of the running `try` blocks. The
// first VM of a shared state owns it; threads made by `newthread` share it.
//
// Script errors travel as the C++ exception SQScriptError with the error value in
// `_lasterror`; the API entry points turn them into SQ_ERROR results.
#pragma once
#include "sqclass.h"
#include "sqfuncproto.h"
#include "sqtable.h"

struct SQCallInfo {
  SQCallInfo() = default;
  // A script frame, each field written once; the caller has counted `c` already.
  SQCallInfo(SQClosure* c, const SQInstruction* ip_, const SQObjectPtr* literals_, SQInteger base_, SQInteger prevtop_,
             SQInteger prevbase_, SQInteger target_, bool root_)
      : ip(ip_), literals(literals_), base(base_), prevtop(prevtop_), prevbase(prevbase_), target(target_), root(root_) {
    closure._type = OT_CLOSURE;
    closure._unVal.pClosure = c;
  }
  const SQInstruction* ip = nullptr;
  const SQObjectPtr* literals = nullptr;
  SQObjectPtr closure;
  SQInteger base = 0;       // absolute index of R[0] (args for natives)
  SQInteger prevtop = 0;    // caller's _top
  SQInteger prevbase = 0;   // caller's _stackbase
  SQInteger target = -1;    // absolute result slot, -1 to drop it
  SQGenerator* generator = nullptr;
  SQInteger ntraps = 0;
  bool root = false;  // returning from this frame leaves the current execute()
  bool native = false;
  // Frames a tail call replaced while a debug hook ran: their returns are due.
  // Kept in the record's padding; it stops counting at 65535.
  uint16_t ntailcalls = 0;
};
static_assert(sizeof(SQCallInfo) == 64, "a frame record fills one cache line");

enum SQExecType { ET_CALL, ET_RESUME_THREAD };

struct SQVM : SQCollectable {
  // A runaway recursion ends in "stack overflow" at these many frames or stack slots.
  static constexpr SQInteger kMaxFrames = 20000;
  static constexpr SQInteger kMaxStack = 1 << 22;
  SqVec<SQObjectPtr> _stack;
  SQInteger _top = 0;
  SQInteger _stackbase = 0;
  SqVec<SQCallInfo> _callsstack;
  SqVec<SQExceptionTrap> _etraps;
  SQObjectPtr _roottable;
  SQObjectPtr _lasterror;
  SQObjectPtr _errorhandler;
  SQObjectPtr _debughook;
  SQOuter* _openouters = nullptr;
  SQSharedState* _ss;
  bool _ownsState;
  SQInteger _nnativecalls = 0;
  SQInteger _nexecutes = 0;
  // The limits in force; the error handler runs with room beyond them, so that
  // it can report a stack overflow.
  SQInteger _maxFrames = kMaxFrames;
  SQInteger _maxStack = kMaxStack;
  // Which errors reach the error handler: one that no trap of a frame at or
  // above _errorFloor catches, when _raiseErrors is set. Each call made by the
  // host, by `call` and `acall` or into a thread sets both; natives' callbacks,
  // metamethods, hooks and `pcall` clear _raiseErrors.
  SQInteger _errorFloor = 0;
  bool _raiseErrors = true;
  // The error on its way out has reached the handler; a trap that catches it,
  // a native that returns after it or the host call's end clears it.
  bool _errorNotified = false;
  bool _suspended = false;
  SQInteger _suspendTarget = -1;
  SQInteger _suspendEntry = -1;
  SQObjectPtr _suspendValue;
  SQObjectPtr _outsideFrame;  // what a stack index outside the frame refers to
  bool _throwOnWakeup = false;
  SqVec<SQObjectPtr> _scratchArgs;
  uint32_t _epoch = 0;  // bumped by 2 when frames change or the stack moves; odd values are the dispatch loop's
  // Backward branches (loop turns) and calls left before "operation limit
  // reached"; -1: no limit.
  // Hosts that run untrusted scripts (the fuzzer) set it. Once spent it stays
  // spent: a script that catches the error meets it again at its next loop turn.
  int64_t _opbudget = -1;
  SQInteger _state = SQ_VMSTATE_IDLE;
  SQUserPointer _foreignptr = nullptr;
  SQRELEASEHOOK _releasehook = nullptr;  // told the foreign pointer when this VM dies
  SQDEBUGHOOK _nativedebughook = nullptr;
  bool _hookOn = false;  // a debug hook is set and not running (a hook never hooks itself)
  bool _hookRunning = false;

  SQVM(SQSharedState* ss, bool owns);
  ~SQVM() override;
  void mark(SQCollector& gc) override;
  void finalize() override;
  SQObjectType type() const override { return OT_THREAD; }
  void init(SQVM* friendvm, SQInteger stacksize);

  // API stack
  void push(const SQObject& o);
  void pop(SQInteger n = 1);
  SQObjectPtr& stackGet(SQInteger idx);  // 1-based from the frame base, negative from the top
  SQInteger getTop() const { return _top - _stackbase; }
  void growStack(SQInteger needed) {
    if (needed > SQInteger(_stack.size())) growStackSlow(needed);
  }
  void growStackSlow(SQInteger needed);
  void spendOp() {
    if (_opbudget >= 0 && --_opbudget < 0) [[unlikely]] {
      _opbudget = 0;
      raise("operation limit reached");
    }
  }
  // Long copies count against the budget too, one operation per 64 KB: a loop
  // that grows a long string would otherwise run for hours on a small budget.
  void spendBytes(int64_t n) {
    if (_opbudget >= 0 && n >= 65536) [[unlikely]] {
      _opbudget -= n >> 16;
      if (_opbudget < 0) {
        _opbudget = 0;
        raise("operation limit reached");
      }
    }
  }
  // A native's pass over n values counts as n 64-byte copies, one operation
  // per 1024 values, so no native call runs long on an operation or two.
  void spendValues(int64_t n) { spendBytes(n * 64); }

  // Errors: set the error value and throw SQScriptError.
  [[noreturn]] void raise(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  [[noreturn]] void throwValue(const SQObject& o);
  void errorText(const SQObject& o, SQObjectPtr& out);
  [[noreturn]] void raiseIdxError(const SQObject& key);
  [[noreturn]] void raiseCompareError(const SQObject& a, const SQObject& b);
  SQInteger errorReturn(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The error of a lookup that found nothing: hosts probe for optional slots
  // often, so its text is made once per state, not formatted and hashed per miss.
  SQInteger missingIndexReturn();

  // Calls: arguments are on the stack at `stackbase` (`this` first). Throwing flavour
  // for the VM's own use, result-code flavour for the API.
  void callThrow(const SQObject& closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out);
  bool call(const SQObject& closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out, bool raiseerror);
  // Calls with explicit values, pushed on the stack for the duration; an error
  // inside reaches the error handler only with raiseErrors.
  void callValues(const SQObject& closure, const SQObject* args, SQInteger nargs, SQObjectPtr& out,
                  bool raiseErrors = false);
  // Resumes a suspended thread with `val` as the result of its suspend, or with
  // the last error raised at that point.
  bool wakeup(const SQObject& val, SQObjectPtr& out, bool raiseErrors, bool throwError = false);
  // Resumes a generator up to its next yield or its return (the API's sq_resume).
  bool resumeFromHost(const SQObject& generator, SQObjectPtr& out, bool raiseerror);

  // Object protocol with metamethods and delegation.
  bool get(const SQObject& self, const SQObject& key, SQObjectPtr& out, bool raw, bool rootFallback);
  void getThrow(const SQObject& self, const SQObject& key, SQObjectPtr& out);
  bool set(const SQObject& self, const SQObject& key, const SQObject& val, bool raw);
  void setThrow(const SQObject& self, const SQObject& key, const SQObject& val);
  void newSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool isStatic);
  void deleteSlot(const SQObject& self, const SQObject& key, SQObjectPtr& out);
  bool inOp(const SQObject& self, const SQObject& key);
  void clone(const SQObject& self, SQObjectPtr& out);
  void arith(int op, const SQObject& a, const SQObject& b, SQObjectPtr& out);
  void bitwise(int op, const SQObject& a, const SQObject& b, SQObjectPtr& out);
  SQInteger compare(const SQObject& a, const SQObject& b);
  bool isEqual(const SQObject& a, const SQObject& b);
  void negate(const SQObject& a, SQObjectPtr& out);
  void toString(const SQObject& o, SQObjectPtr& out);
  void typeOf(const SQObject& o, SQObjectPtr& out);
  void concat(const SQObject& a, const SQObject& b, SQObjectPtr& out);
  // The text of `o` as toString gives it, without a string object for numbers:
  // `buf` (32 bytes) holds a number's digits, `keep` any string made.
  void textOf(const SQObject& o, char* buf, SQObjectPtr& keep, const SQChar*& text, SQInteger& len);
  bool metaMethod(const SQObject& self, SQMetaMethod mm, SQObjectPtr& closure);
  bool callMetaMethod(const SQObject& closure, const SQObject& self, const SQObject* args, SQInteger nargs,
                      SQObjectPtr& out);
  bool defaultDelegateGet(const SQObject& self, const SQObject& key, SQObjectPtr& out);

  // Debug information of call-stack level `level` (0 = innermost).
  bool stackInfo(SQInteger level, SQObjectPtr& funcname, SQObjectPtr& source, SQInteger& line);
  SQInteger currentLine(const SQCallInfo& ci) const;
  void callErrorHandler(const SQObject& error);
  // Either hook replaces the other; null and nullptr remove both.
  void setDebugHook(const SQObject& closure, SQDEBUGHOOK native);
  bool hasDebugHook() const;
  // 'c' call, 'r' return, 'l' line of the innermost script frame, at `line`
  // or, when it is negative, at the frame's current line.
  void callDebugHook(SQInteger type, SQInteger line = -1);
  // The call and return events of making a generator of `f`.
  void generatorHooks(SQFunctionProto* f);
  // Tells the hook one event of the function named `name` in `src`.
  void hookEvent(SQInteger type, const SQObjectPtr& src, SQInteger line, const SQObjectPtr& name);
  // The return events of the running script frame and of the frames its tail calls replaced.
  void returnHooks();
  // Before the instruction at `ip`: the call event at a frame's first instruction,
  // the line event where a line starts.
  void lineHook(const SQInstruction* ip);

  void closeOuters(SQInteger fromIdx);
  SQOuter* findOuter(SQInteger idx);

 private:
  friend struct SQExecutor;
  // Runs frames from `entryframe` until it returns (true) or the thread suspends.
  bool execute(SQInteger entryframe, SQObjectPtr& out);
  bool run(SQInteger entryframe, SQObjectPtr& out);
  // Starts a call; true when a script frame was pushed and must run, false when
  // the call completed and its result is in `immediate`.
  bool startCall(const SQObject& closure, SQInteger nargs, SQInteger stackbase, SQInteger target, bool root,
                 SQObjectPtr& immediate);
  SQInteger prepareArgs(SQClosure* c, SQInteger nargs, SQInteger base);
  void createInstance(SQClass* c, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out);
  void resumeGenerator(SQGenerator* g, SQInteger target);
  void yieldGenerator(const SQObject& val);
  void handleError(SQInteger entryframe);
  void foreachStep(SQInstruction i, SQObjectPtr* R);
  void unwindTo(SQInteger frames);
  [[gnu::noinline]] void opGetSlow(SQInstruction i);
  [[gnu::noinline]] bool opCallNative(SQInstruction i, SQInteger entry);
  [[gnu::noinline]] void opSetSlow(SQInstruction i);
  [[gnu::noinline]] void opGetVarSlow(SQInstruction i);
  [[gnu::noinline]] void opSetVarSlow(SQInstruction i);
  [[gnu::noinline]] void opArithSlow(SQInstruction i);
  [[gnu::noinline]] SQInteger compareCopies(const SQObject& a, const SQObject& b);
  void callNative(SQNativeClosure* nc, SQInteger nargs, SQInteger stackbase, SQObjectPtr& out);
  bool checkParams(SQNativeClosure* nc, SQInteger nargs, SQInteger stackbase);
  void enterFrame(SQClosure* c, SQInteger nargs, SQInteger base, SQInteger target, bool root);
  // enterFrame's body, inline in the dispatch loop's call
  [[gnu::always_inline]] inline void openFrame(SQClosure* c, SQInteger nargs, SQInteger base, SQInteger target,
                                               bool root);
  [[gnu::noinline]] void enterFrameSlow(SQClosure* c, SQInteger nargs, SQInteger base, SQInteger target, bool root);
  inline void pushFrame(SQClosure* c, SQFunctionProto* f, SQInteger base, SQInteger target, bool root);
  void leaveFrame();
  // leaveFrame's body, inline in the dispatch loop's return
  [[gnu::always_inline]] inline void popFrame();
  [[gnu::noinline]] void leaveFrameExtras(SQCallInfo& ci);
  bool fallbackGet(const SQObject& self, const SQObject& key, SQObjectPtr& out);
};

// A call that starts its own reach of the error handler (see _errorFloor): the
// frames it pushes from `floor` on, raising or not.
struct SQErrorScope {
  SQVM* v;
  SQInteger savedFloor;
  bool savedRaise;
  SQErrorScope(SQVM* vm, bool raiseErrors, SQInteger floor)
      : v(vm), savedFloor(vm->_errorFloor), savedRaise(vm->_raiseErrors) {
    v->_errorFloor = floor;
    v->_raiseErrors = raiseErrors;
  }
  SQErrorScope(SQVM* vm, bool raiseErrors) : SQErrorScope(vm, raiseErrors, SQInteger(vm->_callsstack.size())) {}
  ~SQErrorScope() {
    v->_errorFloor = savedFloor;
    v->_raiseErrors = savedRaise;
  }
};

SQVM* sq_newvm(SQSharedState* ss, bool owns);
inline SQString* sq_str(SQVM* v, const SQChar* s, SQInteger len = -1) { return v->_ss->newString(s, len); }
