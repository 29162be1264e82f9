// Debug hooks: a script or native function told of calls, returns and the start
// of each line of script code. The dispatch loop tests one flag per instruction;
// it is off while no hook is set and while a hook runs, so hooks never nest.
#include <algorithm>

#include "sqvm.h"

void SQVM::setDebugHook(const SQObject& closure, SQDEBUGHOOK native) {
  _debughook = closure;
  _nativedebughook = native;
  _hookOn = !_hookRunning && hasDebugHook();
  _epoch += 2;  // a running dispatch loop picks the change up at its next instruction
}

bool SQVM::hasDebugHook() const {
  return _nativedebughook || _debughook._type == OT_CLOSURE || _debughook._type == OT_NATIVECLOSURE;
}

void SQVM::callDebugHook(SQInteger type, SQInteger line) {
  SQObjectPtr name, src;
  SQInteger current = 0;
  stackInfo(0, name, src, current);
  hookEvent(type, src, line < 0 ? current : line, name);
}

// Making a generator is a call that returns at once, before the function's first instruction.
void SQVM::generatorHooks(SQFunctionProto* f) {
  SQObjectPtr src(f->_sourcename), name(f->_name);
  hookEvent('c', src, f->_callline, name);
  if (_hookOn) hookEvent('r', src, f->lineAt(0), name);
}

void SQVM::hookEvent(SQInteger type, const SQObjectPtr& src, SQInteger line, const SQObjectPtr& name) {
  const SQChar* fname = name._type == OT_STRING ? _stringval(name) : nullptr;
  const SQChar* sname = src._type == OT_STRING ? _stringval(src) : nullptr;
  _hookOn = false;
  _hookRunning = true;
  SQObjectPtr saved(_lasterror);
  // an error unwinding past the hook stays heard, whatever natives the hook calls
  bool notified = _errorNotified;
  if (_nativedebughook) {
    _nativedebughook(this, type, sname, line, fname);
  } else {
    SQObjectPtr args[5] = {_roottable, SQObjectPtr(type), src, SQObjectPtr(line), name}, res;
    try {
      callValues(_debughook, args, 5, res);
    } catch (const SQScriptError&) {
    } catch (const SQOutOfMemory&) {
    }
  }
  _lasterror = saved;
  _errorNotified = notified;
  _hookRunning = false;
  _hookOn = hasDebugHook();  // the hook may have removed itself
}

void SQVM::returnHooks() {
  for (SQInteger n = _callsstack.back().ntailcalls; n >= 0 && _hookOn; n--) callDebugHook('r');
}

void SQVM::lineHook(const SQInstruction* ip) {
  const SQCallInfo& ci = _callsstack.back();
  if (ci.closure._type != OT_CLOSURE) return;
  const SQFunctionProto* f = _closure(ci.closure)->proto();
  SQInteger op = SQInteger(ip - f->_instructions.data());
  // a frame's first instruction: the call event, kept out of frame entry
  if (op == 0) callDebugHook('c', f->_callline);
  auto it = std::lower_bound(f->_linestarts.begin(), f->_linestarts.end(), op,
                             [](const SQLineInfo& li, SQInteger o) { return li.op < o; });
  if (it != f->_linestarts.end() && it->op == op && _hookOn) callDebugHook('l', it->line);
}
