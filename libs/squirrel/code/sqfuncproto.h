// Compiled functions and the values built around them: script closures with
// their captured outer variables, native closures, and generators.
#pragma once
#include "sqopcodes.h"
#include "sqstate.h"

struct SQOuterVarInfo {
  bool fromLocal;  // the enclosing function's register, else its own outer
  SQInteger src;
  SQObjectPtr name;
};

struct SQLocalVarInfo {
  SQObjectPtr name;
  SQInteger pos;
  SQInteger startOp;
  SQInteger endOp;
};

struct SQLineInfo {
  SQInteger line;
  SQInteger op;
};

struct SQFunctionProto : SQRefCounted {
  SQObjectPtr _name;
  SQObjectPtr _sourcename;
  SqVec<SQInstruction> _instructions;
  SqVec<SQObjectPtr> _literals;
  SqVec<SQObjectPtr> _functions;
  SqVec<SQObjectPtr> _parameters;  // names, `this` first
  SqVec<SQOuterVarInfo> _outervalues;
  SqVec<SQLocalVarInfo> _localvarinfos;
  SqVec<SQLineInfo> _lineinfos;
  // Where a debug hook hears a line: the first instruction of each statement
  // that starts a new line, in code compiled with debug information.
  SqVec<SQLineInfo> _linestarts;
  SQInteger _ndefaultparams = 0;
  SQInteger _stacksize = 0;
  bool _bgenerator = false;
  bool _varparams = false;
  // The argument count a call enters with as it is (no defaults to fill in, no
  // varargs to gather), or -1: the parameters' count, kept for the call path.
  SQInteger _exactargs = -1;
  SQInteger _callline = 0;  // the line of a debug hook's call event
  SQInteger lineAt(SQInteger op) const;
};

// A captured local: open while its frame lives (it reads the VM stack through
// the slot index, which stays valid when the stack grows), closed afterwards.
struct SQOuter : SQCollectable {
  SQVM* _vm = nullptr;  // null once closed
  SQInteger _idx = 0;
  SQObjectPtr _value;
  SQOuter* _nextopen = nullptr;
  explicit SQOuter(SQSharedState* ss) : SQCollectable(ss) {}
  SQObjectPtr& ref();
  void mark(SQCollector& gc) override { gc.mark(_value); }
  void finalize() override { _value.Null(); }
  SQObjectType type() const override { return OT_OUTER; }
};

struct SQClosure : SQCollectable {
  SQObjectPtr _function;  // SQFunctionProto
  SQObjectPtr _env;       // weak reference bound by bindenv, or null
  SQObjectPtr _base;      // class the closure is a member of, for `base`
  SqVec<SQObjectPtr> _outervalues;
  SqVec<SQObjectPtr> _defaultparams;
  explicit SQClosure(SQSharedState* ss, SQFunctionProto* f) : SQCollectable(ss), _function(f) {}
  SQFunctionProto* proto() const { return _funcproto(_function); }
  SQClosure* clone() const;
  void mark(SQCollector& gc) override;
  void finalize() override;
  SQObjectType type() const override { return OT_CLOSURE; }
};

// A leaf: a native's frame-less form for the script's own call instruction. It
// reads its arguments in place (args[0] is `this`), neither raises nor calls
// back into the VM nor touches the stack, and returns false to have the call
// made the ordinary way (a wrong type, an error to report).
typedef bool (*SQLEAFFUNCTION)(SQVM* v, const SQObjectPtr* args, SQObjectPtr& out);

struct SQNativeClosure : SQCollectable {
  SQFUNCTION _function;
  SQLEAFFUNCTION _leaf = nullptr;  // taken only with exactly _nparamscheck arguments
  SqVec<SQObjectPtr> _outervalues;
  SqVec<SQInteger> _typecheck;
  SQInteger _nparamscheck = 0;
  SQObjectPtr _name;
  SQObjectPtr _env;
  SQNativeClosure(SQSharedState* ss, SQFUNCTION f) : SQCollectable(ss), _function(f) {}
  SQNativeClosure* clone() const;
  void mark(SQCollector& gc) override;
  void finalize() override;
  SQObjectType type() const override { return OT_NATIVECLOSURE; }
};

struct SQExceptionTrap {
  SQInteger stackbase;  // absolute base of the frame that owns the trap
  SQInteger stacksize;
  const SQInstruction* ip;  // handler
  SQInteger extarget;       // register (relative) receiving the exception
  SQInteger frame;          // call-stack depth of the owner frame
};

struct SQGenerator : SQCollectable {
  enum State { eRunning, eSuspended, eDead };
  SQObjectPtr _func;
  SqVec<SQObjectPtr> _stack;  // the frame's registers while suspended
  SqVec<SQExceptionTrap> _etraps;
  const SQInstruction* _ip = nullptr;
  State _state = eSuspended;
  SQGenerator(SQSharedState* ss, const SQObject& closure) : SQCollectable(ss), _func(closure) {}
  void mark(SQCollector& gc) override;
  void finalize() override;
  SQObjectType type() const override { return OT_GENERATOR; }
};
