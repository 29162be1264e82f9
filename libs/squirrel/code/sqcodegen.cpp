// Code generation: syntax tree to register bytecode.
//
// Registers: R[0] is `this`, then the parameters, then locals in declaration
// order; local i always lives in register i, so the active-local count is also
// the first free register. Temporaries sit above the locals and are released at
// the end of each statement. exprTo(e, t) evaluates e into register t and leaves
// the free-register mark as it found it; exprAny(e) returns a register holding e
// (a local's own register when e is that local).
#include "sqast.h"
#include "sqcompiler.h"
#include "sqdebug.h"
#include "sqfuncproto.h"
#include "sqlexer.h"
#include "sqparser.h"
#include "sqtable.h"
#include "sqvm.h"

namespace {

// Register numbers are stored in 16-bit operands, so the limit has to stay below 65536.
const SQInteger kMaxRegisters = 60000;

// A local's index in FuncState::locals is also its register. `captured` is set by findOuter when
// an inner function uses the local, and makes the end of its scope emit OP_CLOSE.
struct Local {
  SQObjectPtr name;
  SQInteger startOp;
  bool captured;
};

// Breaks and continues are indexes of jumps waiting for popLoop to patch them. nlocals and ntraps
// record what was active on entry, so that a jump out knows which locals to close and how many
// traps to pop. A switch uses the same record, but takes breaks only.
struct Loop {
  SqVec<SQInteger> breaks;
  SqVec<SQInteger> continues;
  SQInteger nlocals;
  SQInteger ntraps;
  bool isSwitch;
};

// The state of one function while it is compiled. It lives on the C++ stack in compileFunction,
// and `parent` leads to the enclosing function, which findOuter searches for captured variables.
struct FuncState {
  FuncState* parent = nullptr;
  SQFunctionProto* proto = nullptr;
  SQObjectPtr protoRef;
  SqVec<Local> locals;
  SQInteger freereg = 0;
  SQInteger maxreg = 0;
  SqVec<Loop*> loops;
  SQInteger ntraps = 0;
  // Maps a constant to its index in the prototype's _literals, so that equal constants share one
  // entry.
  SQObjectPtr literalMap;
  SQInteger lastLine = -1;
  // Statement starts on a new line, each with the instruction count at its
  // start: the debug hook's line events and call line come from them.
  SqVec<SQLineInfo> stmts;
  SQInteger eventLine = -1;  // a line event waiting for its statement's first instruction
  // Loops remain here when a compile error is thrown between pushLoop and popLoop; otherwise the
  // list is already empty.
  ~FuncState() {
    for (Loop* l : loops) {
      l->~Loop();
      sq_vm_free(l, sizeof(Loop));
    }
  }
};

enum VarKind { V_LOCAL, V_OUTER, V_CONST, V_THISVAR };
struct VarRef {
  VarKind kind;
  SQInteger idx;
  SQObjectPtr constval;
};

// An operand that is either a literal index (k true) or a register. The code that emits it has to
// set SQ_XK_B or SQ_XK_C to match the operand's position, or the index would be taken for a
// register.
struct RK {
  bool k;
  SQInteger idx;
};

struct CodeGen {
  SQSharedState* ss;
  SQObjectPtr source;
  FuncState* fs = nullptr;
  SQInteger curLine = 0;
  bool debug;  // line events for a debug hook
  // The text of the current error. sq_compile_buffer declares the CodeGen outside its `try`, so
  // the buffer still exists when the error is handled.
  char msgbuf[256] = {};

  CodeGen(SQSharedState* s, const SQObjectPtr& src) : ss(s), source(src), debug(s->_debuginfo) {}

  [[noreturn]] void error(const char* msg) {
    snprintf(msgbuf, sizeof(msgbuf), "%s", msg);
    throw SQCompileError{msgbuf, curLine, 0};
  }

  SQInteger pc() const { return SQInteger(fs->proto->_instructions.size()); }

  SQInteger emit(SQOpcode op, SQInteger a = 0, SQInteger b = 0, SQInteger c = 0, uint8_t x = 0) {
    if (fs->lastLine != curLine) {
      fs->proto->_lineinfos.push_back({curLine, pc()});
      fs->lastLine = curLine;
    }
    // A pending line event attaches to the first instruction emitted after markStatement,
    // whichever construct emits it.
    if (fs->eventLine >= 0) {
      fs->proto->_linestarts.push_back({fs->eventLine, pc()});
      fs->eventLine = -1;
    }
    fs->proto->_instructions.push_back({uint8_t(op), x, uint16_t(a), uint16_t(b), uint16_t(c)});
    return pc() - 1;
  }
  SQInteger emitJump(SQOpcode op, SQInteger a = 0) {
    SQInteger at = emit(op, a);
    return at;
  }
  void patchTo(SQInteger at, SQInteger target) {
    // Offsets count from the instruction after the jump: a jump at 5 to target 9 stores 3, and one
    // at 9 back to 5 stores -5.
    sq_setsbx(fs->proto->_instructions[size_t(at)], int32_t(target - (at + 1)));
  }
  void patchHere(SQInteger at) { patchTo(at, pc()); }
  void jumpBack(SQInteger target) { patchTo(emit(OP_JMP), target); }

  // Returns the first of n consecutive registers. Nothing frees them one by one: callers save
  // freereg and put it back. maxreg keeps the highest mark, from which the stack size is taken.
  SQInteger allocReg(SQInteger n = 1) {
    SQInteger r = fs->freereg;
    fs->freereg += n;
    if (fs->freereg > kMaxRegisters) error("too many local variables or temporaries");
    if (fs->freereg > fs->maxreg) fs->maxreg = fs->freereg;
    return r;
  }

  SQInteger literal(const SQObject& v) {
    SQObjectPtr idx;
    if (_table(fs->literalMap)->get(v, idx)) return _integer(idx);
    SQInteger n = SQInteger(fs->proto->_literals.size());
    // The index has to fit a 16-bit operand; the highest one given out is 65534.
    if (n >= 65535) error("too many literals");
    fs->proto->_literals.push_back(SQObjectPtr(v));
    _table(fs->literalMap)->newSlot(v, SQObjectPtr(n));
    return n;
  }

  void setLine(SQNode* n) {
    if (n) curLine = n->line;
  }

  // A statement that starts a line other than the previous one's. With debug
  // information a statement without code of its own yields its start to the
  // next, as one line event.
  void markStatement(SQInteger line) {
    SqVec<SQLineInfo>& s = fs->stmts;
    // Several statements on one line count as a single start.
    if (!s.empty() && s.back().line == line) return;
    if (debug && !s.empty() && s.back().op == pc()) s.back().line = line;
    else s.push_back({line, pc()});
    if (debug) fs->eventLine = line;
  }

  // A loop that jumps back to its first instruction carries its line event on
  // an instruction of its own, so that only entering the loop is heard.
  void anchorLineEvent() {
    // Emits a jump with offset 0, which just goes on to the next instruction. The loop's start is
    // taken after it, so jumping back does not repeat the event.
    if (fs->eventLine >= 0) patchHere(emit(OP_JMP));
  }

  // The line of a call event, as Squirrel 3.0.4 finds it: a binary search of
  // the statement starts for the first instruction, which stops at the first
  // probe that lands on a start before any code.
  static SQInteger callLine(const SqVec<SQLineInfo>& stmts, SQInteger fallback) {
    // With starts at instructions 0, 0 and 3, the first probe is index 1, whose instruction is 0,
    // so the second statement's line is returned and not the first's. With 0, 2 and 5, index 1
    // fails and the next probe is index 0.
    SQInteger low = 0, high = SQInteger(stmts.size()) - 1;
    while (low <= high) {
      SQInteger mid = (low + high) / 2;
      if (stmts[size_t(mid)].op == 0) return stmts[size_t(mid)].line;
      high = mid - 1;
    }
    return stmts.empty() ? fallback : stmts[0].line;
  }

  // ---- variables
  void declareLocal(const SQObjectPtr& name) {
    fs->locals.push_back({name, pc(), false});
    // Callers that evaluate an initial value have reserved the register beforehand; parameters
    // have not, and get it here. Either way local i ends up in register i.
    if (fs->freereg < SQInteger(fs->locals.size())) allocReg();
  }

  SQInteger enterScope() { return SQInteger(fs->locals.size()); }

  // `saved` must come from the matching enterScope. Each named local gets a debug record with its
  // register and instruction range; locals with a null name are skipped.
  void leaveScope(SQInteger saved, bool close = true) {
    bool captured = false;
    for (SQInteger i = saved; i < SQInteger(fs->locals.size()); i++) {
      Local& l = fs->locals[size_t(i)];
      captured |= l.captured;
      if (l.name._type == OT_STRING)
        fs->proto->_localvarinfos.push_back({l.name, i, l.startOp, pc()});
    }
    // Needed when a closure captured one of the ending locals, because its register is about to be
    // reused.
    if (captured && close) emit(OP_CLOSE, saved);
    fs->locals.resize(size_t(saved));
    fs->freereg = saved;
  }

  static SQInteger findLocal(FuncState* f, const SQObject& name) {
    // Searches from the newest local down, so an inner declaration hides an outer one of the same
    // name.
    for (SQInteger i = SQInteger(f->locals.size()) - 1; i >= 0; i--)
      if (sq_rawequal(f->locals[size_t(i)].name, name)) return i;
    return -1;
  }

  static SQInteger findOuter(FuncState* f, const SQObject& name) {
    // Entries found before are reused. Otherwise the search climbs, and every function on the way
    // gets an entry. If x is register 2 of A and is used in C, nested in B, nested in A, then B
    // records {true, 2} and C records {false, index of x in B}.
    auto& outers = f->proto->_outervalues;
    for (size_t i = 0; i < outers.size(); i++)
      if (sq_rawequal(outers[i].name, name)) return SQInteger(i);
    if (!f->parent) return -1;
    SQInteger l = findLocal(f->parent, name);
    if (l >= 0) {
      f->parent->locals[size_t(l)].captured = true;
      outers.push_back({true, l, SQObjectPtr(name)});
      return SQInteger(outers.size()) - 1;
    }
    SQInteger o = findOuter(f->parent, name);
    if (o < 0) return -1;
    outers.push_back({false, o, SQObjectPtr(name)});
    return SQInteger(outers.size()) - 1;
  }

  VarRef resolve(const SQObject& name) {
    // The order decides what hides what: local, captured variable, constant, then a name looked up
    // when the code runs. Resolving a captured variable also adds it to the function's outer list.
    SQInteger l = findLocal(fs, name);
    if (l >= 0) return {V_LOCAL, l, {}};
    SQInteger o = findOuter(fs, name);
    if (o >= 0) return {V_OUTER, o, {}};
    SQObjectPtr cv;
    if (_table(ss->_consttable)->get(name, cv)) return {V_CONST, 0, cv};
    return {V_THISVAR, 0, {}};
  }

  // ---- expressions
  RK rk(SQNode* e) {
    // Null and the flagged literal, which stands for the source name, are not used as literal
    // operands here but go through a register.
    if (e->kind == N_LITERAL && e->value._type != OT_NULL && !e->flag) return {true, literal(e->value)};
    if (e->kind == N_IDENT) {
      VarRef v = resolve(e->value);
      if (v.kind == V_CONST && v.constval._type != OT_NULL) return {true, literal(v.constval)};
    }
    return {false, exprAny(e)};
  }

  SQInteger exprAny(SQNode* e) {
    // The result may be `this` or a local's own register, so callers must not write to it. A
    // temporary stays reserved until the caller restores freereg.
    if (e->kind == N_THIS) return 0;
    if (e->kind == N_IDENT) {
      VarRef v = resolve(e->value);
      if (v.kind == V_LOCAL) return v.idx;
    }
    SQInteger t = allocReg();
    exprTo(e, t);
    return t;
  }

  void loadConst(const SQObject& v, SQInteger t) {
    switch (v._type) {
      case OT_NULL: emit(OP_LOADNULLS, t, 1); break;
      case OT_BOOL: emit(OP_LOADBOOL, t, _integer(v) ? 1 : 0); break;
      case OT_INTEGER: {
        // The integer travels in the instruction, in the field jumps use for their offset, so it
        // takes no literal entry.
        SQInteger at = emit(OP_LOADINT, t);
        sq_setsbx(fs->proto->_instructions[size_t(at)], _integer(v));
        break;
      }
      default: emit(OP_LOADK, t, literal(v)); break;
    }
  }

  bool enumFold(SQNode* e, SQObjectPtr& out) {
    if (e->kind != N_INDEX || e->a->kind != N_IDENT || e->b->kind != N_LITERAL) return false;
    // Folds a member of a constant table, such as an enum, into its value. A local or captured
    // variable of the same name is found first and turns folding off; a missing member is a
    // compile error.
    VarRef v = resolve(e->a->value);
    if (v.kind != V_CONST || v.constval._type != OT_TABLE) return false;
    if (!_table(v.constval)->get(e->b->value, out)) error("invalid enum member");
    return true;
  }

  // Left-deep operator chains nest without bound in the tree; keep the C++ stack safe.
  SQInteger depth = 0;
  struct DepthGuard {
    CodeGen* g;
    explicit DepthGuard(CodeGen* gen) : g(gen) {
      // Level 1501 is refused. The count runs on through nested functions, since they are compiled
      // from inside exprTo.
      if (++g->depth > 1500) g->error("expression too complex");
    }
    ~DepthGuard() { g->depth--; }
  };

  void exprTo(SQNode* e, SQInteger t) {
    DepthGuard guard(this);
    SQInteger save = fs->freereg;
    setLine(e);
    switch (e->kind) {
      case N_LITERAL:
        loadConst(e->flag ? source : e->value, t);
        break;
      case N_IDENT: {
        VarRef v = resolve(e->value);
        if (v.kind == V_LOCAL) {
          if (v.idx != t) emit(OP_MOVE, t, v.idx);
        } else if (v.kind == V_OUTER) {
          emit(OP_GETOUTER, t, v.idx);
        } else if (v.kind == V_CONST) {
          loadConst(v.constval, t);
        } else {
          emit(OP_GETVAR, t, 0, literal(e->value));
        }
        break;
      }
      case N_THIS:
        if (t != 0) emit(OP_MOVE, t, 0);
        break;
      case N_BASE:
        emit(OP_GETBASE, t);
        break;
      case N_ROOT:
        emit(OP_LOADROOT, t);
        emit(OP_GET, t, t, literal(e->value), SQ_XK_C);
        break;
      case N_INDEX: {
        SQObjectPtr folded;
        if (enumFold(e, folded)) {
          loadConst(folded, t);
          break;
        }
        // The object may be computed in `t` itself; the key then uses registers above, and GET
        // overwrites `t` last.
        SQInteger o = intoTarget(e->a, t);
        RK k = rk(e->b);
        emit(OP_GET, t, o, k.idx, k.k ? SQ_XK_C : 0);
        break;
      }
      case N_CALL:
        compileCall(e, t, false);
        break;
      case N_UNARY:
        compileUnary(e, t);
        break;
      case N_BINARY:
        compileBinary(e, t);
        break;
      case N_AND:
      case N_OR: {
        // Both sides write `t`, so the result is the operand that decided: for `a && b`, a false
        // `a` skips `b` and stays as the value.
        exprTo(e->a, t);
        SQInteger j = emitJump(e->kind == N_AND ? OP_JZ : OP_JNZ, t);
        exprTo(e->b, t);
        patchHere(j);
        break;
      }
      case N_TERNARY: {
        SQInteger jz = condJump(e->a, false);
        exprTo(e->b, t);
        SQInteger jend = emitJump(OP_JMP);
        patchHere(jz);
        exprTo(e->c, t);
        patchHere(jend);
        break;
      }
      case N_ASSIGN:
        compileAssign(e, t);
        break;
      case N_INCDEC:
        compileIncDec(e, t);
        break;
      case N_TABLE:
        // The count is clipped to fit a 16-bit operand; tableSlots still emits code for every
        // entry.
        emit(OP_NEWTABLE, t, e->list.size() > 65535 ? 65535 : SQInteger(e->list.size()));
        tableSlots(e, t);
        break;
      case N_ARRAY:
        emit(OP_NEWARRAY, t, e->list.size() > 65535 ? 65535 : SQInteger(e->list.size()));
        for (SQNode* item : e->list) {
          RK v = rk(item);
          emit(OP_APPEND, t, v.idx, 0, v.k ? SQ_XK_B : 0);
          // Freeing the temporaries after each item keeps the register need of a long array from
          // growing with its length.
          fs->freereg = save;
        }
        break;
      case N_FUNCTION:
        compileClosure(e->func, t);
        break;
      case N_CLASS:
        compileClass(e, t);
        break;
      case N_COMMA:
        for (size_t i = 0; i + 1 < e->list.size(); i++) exprDiscard(e->list[i]);
        exprTo(e->list.back(), t);
        break;
      default:
        error("expression expected");
    }
    fs->freereg = save;
  }

  void tableSlots(SQNode* e, SQInteger t) {
    SQInteger save = fs->freereg;
    for (size_t i = 0; i < e->list.size(); i++) {
      RK k = rk(e->list[i]);
      RK v = rk(e->list2[i]);
      emit(OP_NEWSLOT, t, k.idx, v.idx, uint8_t((k.k ? SQ_XK_B : 0) | (v.k ? SQ_XK_C : 0)));
      fs->freereg = save;
    }
  }

  void exprDiscard(SQNode* e) {
    SQInteger save = fs->freereg;
    // A target of -1 tells the assignment, increment and call code that the value is not wanted,
    // so they skip the move into a result register.
    setLine(e);
    switch (e->kind) {
      case N_ASSIGN: compileAssign(e, -1); break;
      case N_INCDEC: compileIncDec(e, -1); break;
      case N_CALL: compileCall(e, -1, false); break;
      case N_COMMA:
        for (SQNode* c : e->list) exprDiscard(c);
        break;
      default: exprAny(e); break;
    }
    fs->freereg = save;
  }

  void compileUnary(SQNode* e, SQInteger t) {
    // Delete needs the object and the key, not the member's value, so its operand must not be
    // evaluated like the others.
    if (e->op == TK_DELETE) {
      compileDelete(e->a, t);
      return;
    }
    SQInteger r = intoTarget(e->a, t);
    SQOpcode op = OP_NOT;
    switch (e->op) {
      case '-': op = OP_NEG; break;
      case '!': op = OP_NOT; break;
      case '~': op = OP_BNOT; break;
      case TK_TYPEOF: op = OP_TYPEOF; break;
      case TK_CLONE: op = OP_CLONE; break;
      case TK_RESUME: op = OP_RESUME; break;
    }
    emit(op, t, r);
  }

  static SQOpcode binaryOp(int tok) {
    switch (tok) {
      case '+': return OP_ADD;
      case '-': return OP_SUB;
      case '*': return OP_MUL;
      case '/': return OP_DIV;
      case '%': return OP_MOD;
      case '&': return OP_BAND;
      case '|': return OP_BOR;
      case '^': return OP_BXOR;
      case TK_SHIFTL: return OP_SHL;
      case TK_SHIFTR: return OP_SHR;
      case TK_USHIFTR: return OP_USHR;
      case TK_EQ: return OP_EQ;
      case TK_NE: return OP_NE;
      case '<': return OP_LT;
      case TK_LE: return OP_LE;
      case '>': return OP_GT;
      case TK_GE: return OP_GE;
      case TK_3WAYSCMP: return OP_CMP3;
      case TK_IN: return OP_IN;
      case TK_INSTANCEOF: return OP_INSTANCEOF;
      // Compound tokens map to the plain operators, so `a += b` compiles to the same instruction
      // as `a + b`.
      case TK_PLUSEQ: return OP_ADD;
      case TK_MINUSEQ: return OP_SUB;
      case TK_MULEQ: return OP_MUL;
      case TK_DIVEQ: return OP_DIV;
      case TK_MODEQ: return OP_MOD;
    }
    return OP_ADD;
  }

  void compileBinary(SQNode* e, SQInteger t) {
    SQOpcode op = binaryOp(e->op);
    if (op == OP_INSTANCEOF) {
      SQInteger l = exprAny(e->a);
      SQInteger r = exprAny(e->b);
      emit(op, t, l, r);
      return;
    }
    // The key is on the left and may be a literal; the container has to be in a register.
    if (op == OP_IN) {
      RK k = rk(e->a);
      SQInteger o = exprAny(e->b);
      emit(op, t, k.idx, o, k.k ? SQ_XK_B : 0);
      return;
    }
    // A simple left operand is used where it already is. Anything else is computed in `t` if that
    // is a temporary, and the right operand goes into registers above it.
    RK l = isSimple(e->a) ? rk(e->a) : RK{false, intoTarget(e->a, t)};
    RK r = rk(e->b);
    emit(op, t, l.idx, r.idx, uint8_t((l.k ? SQ_XK_B : 0) | (r.k ? SQ_XK_C : 0)));
  }

  bool isSimple(SQNode* e) { return e->kind == N_LITERAL || e->kind == N_IDENT || e->kind == N_THIS; }

  // Evaluates an operand straight into the target when the target is a temporary,
  // so that no stale intermediate stays alive in a register of its own.
  SQInteger intoTarget(SQNode* e, SQInteger t) {
    // A target below the local count is a variable, which the rest of the expression may still
    // read. In `x = (y + 1) * x`, putting y + 1 into x's register would destroy x before the
    // multiplication.
    if (isSimple(e) || t < SQInteger(fs->locals.size())) return exprAny(e);
    exprTo(e, t);
    return t;
  }

  // Safe to evaluate straight into a variable's register: reads all operands first.
  static bool writesLast(SQNode* e) {
    // The kinds left out write their target before they have read everything. In `a = [a]`,
    // NEWARRAY would overwrite `a` before APPEND reads it, so valueToLocal sends those through a
    // temporary.
    switch (e->kind) {
      case N_LITERAL: case N_BINARY: case N_UNARY: case N_CALL: case N_FUNCTION: case N_IDENT: case N_THIS:
      case N_INDEX:
        return true;
      default:
        return false;
    }
  }

  void valueToLocal(SQNode* value, SQInteger reg) {
    if (writesLast(value)) {
      exprTo(value, reg);
      return;
    }
    SQInteger t = allocReg();
    exprTo(value, t);
    emit(OP_MOVE, reg, t);
  }

  void compileAssign(SQNode* e, SQInteger target) {
    SQNode* lhs = e->a;
    int op = e->op;
    bool compound = op != '=' && op != TK_NEWSLOT;
    if (lhs->kind == N_IDENT) {
      VarRef v = resolve(lhs->value);
      if (v.kind == V_LOCAL) {
        if (op == TK_NEWSLOT) error("can't 'create' a local slot");
        if (compound) {
          RK r = rk(e->b);
          // A compound assignment to a local works directly in its register and needs no store
          // afterwards.
          emit(binaryOp(op), v.idx, v.idx, r.idx, r.k ? SQ_XK_C : 0);
        } else {
          valueToLocal(e->b, v.idx);
        }
        if (target >= 0 && target != v.idx) emit(OP_MOVE, target, v.idx);
        return;
      }
      if (v.kind == V_CONST) error("can't assign expression");
      if (v.kind == V_OUTER) {
        // Captured variables are reached only through GETOUTER and SETOUTER, so the new value is
        // built in a temporary, which also serves as the result.
        SQInteger t = allocReg();
        if (compound) {
          emit(OP_GETOUTER, t, v.idx);
          RK r = rk(e->b);
          emit(binaryOp(op), t, t, r.idx, r.k ? SQ_XK_C : 0);
        } else {
          exprTo(e->b, t);
        }
        emit(OP_SETOUTER, v.idx, t);
        if (target >= 0) emit(OP_MOVE, target, t);
        return;
      }
      SQInteger key = literal(lhs->value);
      if (op == TK_NEWSLOT) {
        SQInteger val = exprAny(e->b);
        // `name <- value` on a free name creates the slot in `this`, register 0.
        emit(OP_NEWSLOT, 0, key, val, SQ_XK_B);
        if (target >= 0) emit(OP_MOVE, target, val);
        return;
      }
      SQInteger t = allocReg();
      if (compound) {
        emit(OP_GETVAR, t, 0, key);
        RK r = rk(e->b);
        emit(binaryOp(op), t, t, r.idx, r.k ? SQ_XK_C : 0);
      } else {
        exprTo(e->b, t);
      }
      emit(OP_SETVAR, 0, key, t);
      if (target >= 0) emit(OP_MOVE, target, t);
      return;
    }
    SQInteger obj;
    RK key;
    // Object and key are evaluated once, before the right side, and stay in their registers:
    // `f().n += 1` calls f a single time for both the GET and the SET.
    objectAndKey(lhs, obj, key);
    uint8_t kx = key.k ? SQ_XK_B : 0;
    if (compound) {
      SQInteger t = allocReg();
      emit(OP_GET, t, obj, key.idx, key.k ? SQ_XK_C : 0);
      RK r = rk(e->b);
      emit(binaryOp(op), t, t, r.idx, r.k ? SQ_XK_C : 0);
      emit(OP_SET, obj, key.idx, t, kx);
      if (target >= 0) emit(OP_MOVE, target, t);
      return;
    }
    // When the result is wanted, the value has to be in a register for the final MOVE; otherwise
    // it may stay a literal operand.
    if (target >= 0) {
      SQInteger val = exprAny(e->b);
      emit(op == TK_NEWSLOT ? OP_NEWSLOT : OP_SET, obj, key.idx, val, kx);
      emit(OP_MOVE, target, val);
      return;
    }
    RK val = rk(e->b);
    emit(op == TK_NEWSLOT ? OP_NEWSLOT : OP_SET, obj, key.idx, val.idx, uint8_t(kx | (val.k ? SQ_XK_C : 0)));
  }

  void objectAndKey(SQNode* lhs, SQInteger& obj, RK& key) {
    if (lhs->kind == N_ROOT) {
      obj = allocReg();
      emit(OP_LOADROOT, obj);
      key = {true, literal(lhs->value)};
      return;
    }
    // Deleting a free name comes through here, with `this` as the object.
    if (lhs->kind == N_IDENT) {
      obj = 0;
      key = {true, literal(lhs->value)};
      return;
    }
    obj = exprAny(lhs->a);
    key = rk(lhs->b);
  }

  void compileIncDec(SQNode* e, SQInteger target) {
    SQNode* lhs = e->a;
    SQOpcode op = e->op == '+' ? OP_ADD : OP_SUB;
    SQInteger one = literal(SQObjectPtr(SQInteger(1)));
    // The postfix form copies the old value out before the addition, the prefix form copies
    // afterwards. With x at 5, `y = x++` gives y 5 and `y = ++x` gives y 6.
    bool post = !e->flag;
    if (lhs->kind == N_IDENT) {
      VarRef v = resolve(lhs->value);
      if (v.kind == V_LOCAL) {
        if (post && target >= 0) emit(OP_MOVE, target, v.idx);
        emit(op, v.idx, v.idx, one, SQ_XK_C);
        if (!post && target >= 0) emit(OP_MOVE, target, v.idx);
        return;
      }
      if (v.kind == V_CONST) error("can't '++' or '--' an expression");
      SQInteger t = allocReg();
      if (v.kind == V_OUTER) emit(OP_GETOUTER, t, v.idx);
      else emit(OP_GETVAR, t, 0, literal(lhs->value));
      if (post && target >= 0) emit(OP_MOVE, target, t);
      emit(op, t, t, one, SQ_XK_C);
      if (v.kind == V_OUTER) emit(OP_SETOUTER, v.idx, t);
      else emit(OP_SETVAR, 0, literal(lhs->value), t);
      if (!post && target >= 0) emit(OP_MOVE, target, t);
      return;
    }
    SQInteger obj;
    RK key;
    objectAndKey(lhs, obj, key);
    SQInteger t = allocReg();
    emit(OP_GET, t, obj, key.idx, key.k ? SQ_XK_C : 0);
    if (post && target >= 0) emit(OP_MOVE, target, t);
    emit(op, t, t, one, SQ_XK_C);
    emit(OP_SET, obj, key.idx, t, key.k ? SQ_XK_B : 0);
    if (!post && target >= 0) emit(OP_MOVE, target, t);
  }

  void compileDelete(SQNode* lhs, SQInteger t) {
    SQInteger obj;
    RK key;
    // A bare name can be deleted only when it is neither a local, a captured variable nor a
    // constant.
    if (lhs->kind == N_IDENT && resolve(lhs->value).kind != V_THISVAR) error("cannot delete an (outer) local");
    objectAndKey(lhs, obj, key);
    emit(OP_DELETE, t, obj, key.idx, key.k ? SQ_XK_C : 0);
  }

  void compileCall(SQNode* e, SQInteger target, bool tail) {
    SQInteger save = fs->freereg;
    // A call uses consecutive registers: function, `this`, then the arguments. If register 4 is
    // free, f(1, 2) puts the function in 4, the object in 5 and the arguments in 6 and 7.
    SQInteger fn = allocReg();
    SQInteger self = allocReg();
    SQNode* callee = e->a;
    SQObjectPtr folded;
    if (callee->kind == N_INDEX && !enumFold(callee, folded)) {
      if (callee->a->kind == N_BASE) {
        emit(OP_GETBASE, self);
        RK k = rk(callee->b);
        emit(OP_GET, fn, self, k.idx, k.k ? SQ_XK_C : 0);
        // `self` held the base class for the lookup and now gets the current `this`, so a base
        // method runs on the same object.
        emit(OP_MOVE, self, 0);
      } else if (callee->b->kind == N_LITERAL && (callee->a->kind == N_THIS || callee->a->kind == N_IDENT)) {
        // a method of a local or `this`: one GET fetches it and places the object
        SQInteger obj = exprAny(callee->a);
        RK k = rk(callee->b);
        emit(OP_GET, fn, obj, k.idx, uint8_t((k.k ? SQ_XK_C : 0) | (obj != self ? SQ_X_SELF : 0)));
      } else {
        exprTo(callee->a, self);
        RK k = rk(callee->b);
        emit(OP_GET, fn, self, k.idx, k.k ? SQ_XK_C : 0);
      }
    } else if (callee->kind == N_ROOT) {
      emit(OP_LOADROOT, self);
      emit(OP_GET, fn, self, literal(callee->value), SQ_XK_C);
    } else {
      exprTo(callee, fn);
      // A plain function call passes on the caller's own `this`.
      emit(OP_MOVE, self, 0);
    }
    // Drops temporaries used while finding the function, so that the first argument lands right
    // after `self`.
    fs->freereg = self + 1;
    for (SQNode* arg : e->list) exprTo(arg, allocReg());
    // The count includes `this`, so f(1, 2) passes 3.
    SQInteger nargs = SQInteger(e->list.size()) + 1;
    // Arguments may span several lines; the call itself is recorded at the call expression's line.
    setLine(e);
    if (tail) {
      emit(OP_TAILCALL, 0, fn, nargs);
      emit(OP_RETURN, fn, 0, 0, 1);
    }
    else if (target < 0) emit(OP_CALL, 0, fn, nargs, 1);
    else emit(OP_CALL, target, fn, nargs);
    fs->freereg = save;
  }

  void compileClosure(SQFuncDecl* decl, SQInteger t) {
    SQObjectPtr child = compileFunction(decl);
    SQInteger idx = SQInteger(fs->proto->_functions.size());
    if (idx >= 65535) error("too many functions");
    fs->proto->_functions.push_back(child);
    SQInteger ndef = SQInteger(decl->defaults.size());
    // Default values are evaluated by the enclosing function when the closure is created, into
    // consecutive registers starting at `d`.
    SQInteger d = ndef ? allocReg(ndef) : 0;
    for (SQInteger i = 0; i < ndef; i++) exprTo(decl->defaults[size_t(i)], d + i);
    emit(OP_CLOSURE, t, idx, d);
  }

  void compileClass(SQNode* e, SQInteger t) {
    // Bit 1 says that a base register is given and bit 2 that an attributes register is; without
    // the bit, the 0 in that operand means nothing.
    uint8_t x = 0;
    SQInteger base = 0, attrs = 0;
    if (e->a) {
      base = exprAny(e->a);
      x |= 1;
    }
    if (e->b) {
      attrs = allocReg();
      exprTo(e->b, attrs);
      x |= 2;
    }
    emit(OP_NEWCLASS, t, base, attrs, x);
    SQInteger save = fs->freereg;
    for (SQNode* m : e->list) {
      setLine(m);
      // Key, value and attributes sit side by side because NEWMEMBER names just the first
      // register. In its flags, bit 1 marks a static member and bit 2 says the third register is
      // filled.
      SQInteger k = allocReg(3);
      exprTo(m->a, k);
      exprTo(m->b, k + 1);
      uint8_t mx = m->flag ? 1 : 0;
      if (m->c) {
        exprTo(m->c, k + 2);
        mx |= 2;
      }
      emit(OP_NEWMEMBER, t, k, 0, mx);
      fs->freereg = save;
    }
  }

  // ---- statements
  void statement(SQNode* s) {
    setLine(s);
    markStatement(s->line);
    switch (s->kind) {
      case N_EMPTY: break;
      case N_BLOCK: {
        SQInteger sc = enterScope();
        for (SQNode* c : s->list) statement(c);
        leaveScope(sc);
        break;
      }
      case N_EXPRSTMT: exprDiscard(s->a); break;
      case N_LOCAL: localStatement(s); break;
      case N_IF: ifStatement(s); break;
      case N_WHILE: whileStatement(s); break;
      case N_DOWHILE: doWhileStatement(s); break;
      case N_FOR: forStatement(s); break;
      case N_FOREACH: foreachStatement(s); break;
      case N_SWITCH: switchStatement(s); break;
      case N_BREAK: breakContinue(true); break;
      case N_CONTINUE: breakContinue(false); break;
      case N_RETURN: returnStatement(s); break;
      case N_YIELD:
        if (s->a) emit(OP_YIELD, exprAny(s->a), 0, 0, 1);
        else emit(OP_YIELD, 0, 0, 0, 0);
        break;
      case N_THROW: emit(OP_THROW, exprAny(s->a)); break;
      case N_TRY: tryStatement(s); break;
      default: exprDiscard(s); break;
    }
    // Temporaries end with the statement. Setting the mark back to the local count is what lets
    // the next local take the register equal to its index.
    fs->freereg = SQInteger(fs->locals.size());
  }

  void localStatement(SQNode* s) {
    for (size_t i = 0; i < s->list.size(); i++) {
      SQInteger r = SQInteger(fs->locals.size());
      // Reserves the local's register before its initializer runs, so temporaries go above it. The
      // name is declared only afterwards, so in `local x = x` the right side finds an outer x.
      allocReg();
      if (s->list2[i]) exprTo(s->list2[i], r);
      else emit(OP_LOADNULLS, r, 1);
      declareLocal(s->list[i]->value);
    }
  }

  static int jcmpKind(int tok) {
    switch (tok) {
      case '<': return SQ_JCMP_LT;
      case TK_LE: return SQ_JCMP_LE;
      case '>': return SQ_JCMP_GT;
      case TK_GE: return SQ_JCMP_GE;
      case TK_EQ: return SQ_JCMP_EQ;
      case TK_NE: return SQ_JCMP_NE;
    }
    return -1;
  }

  // Jumps when `cond` is false (or true); comparisons fuse into JCMP + JMP.
  SQInteger condJump(SQNode* cond, bool jumpIfTrue) {
    SQInteger save = fs->freereg;
    // Only the jump-if-false form is fused, and the left side must not be a literal since JCMP
    // takes it from a register. For `i < 10` this gives a JCMP followed directly by the JMP whose
    // index is returned for patching.
    if (!jumpIfTrue && cond->kind == N_BINARY && jcmpKind(cond->op) >= 0 && cond->a->kind != N_LITERAL) {
      setLine(cond);
      SQInteger l = exprAny(cond->a);
      RK r = rk(cond->b);
      emit(OP_JCMP, l, r.idx, 0, uint8_t((jcmpKind(cond->op) << 2) | (r.k ? SQ_XK_B : 0)));
      fs->freereg = save;
      return emitJump(OP_JMP);
    }
    SQInteger r = exprAny(cond);
    fs->freereg = save;
    return emitJump(jumpIfTrue ? OP_JNZ : OP_JZ, r);
  }

  void ifStatement(SQNode* s) {
    SQInteger jz = condJump(s->a, false);
    scopedStatement(s->b);
    if (!s->c) {
      patchHere(jz);
      return;
    }
    SQInteger jend = emitJump(OP_JMP);
    patchHere(jz);
    scopedStatement(s->c);
    patchHere(jend);
  }

  void scopedStatement(SQNode* s) {
    // Gives a body its own scope even without braces, so a local declared as the sole statement of
    // an `if` ends there.
    SQInteger sc = enterScope();
    statement(s);
    leaveScope(sc);
  }

  Loop* pushLoop(bool isSwitch) {
    void* mem = sq_vm_malloc(sizeof(Loop));
    if (!mem) throw SQOutOfMemory();
    // The memory comes from the VM's allocator, so construction and destruction are done by hand.
    // FuncState keeps the pointer and frees it if an error leaves the loop open.
    Loop* l = new (mem) Loop();
    l->nlocals = SQInteger(fs->locals.size());
    l->ntraps = fs->ntraps;
    l->isSwitch = isSwitch;
    fs->loops.push_back(l);
    return l;
  }

  void popLoop(Loop* l, SQInteger continueTarget) {
    // Breaks land on the current end of the code, so popLoop must be called after the loop's last
    // instruction is emitted.
    for (SQInteger at : l->breaks) patchHere(at);
    for (SQInteger at : l->continues) patchTo(at, continueTarget);
    fs->loops.pop_back();
    l->~Loop();
    sq_vm_free(l, sizeof(Loop));
  }

  void whileStatement(SQNode* s) {
    anchorLineEvent();
    // Taken after the anchor, so repeats skip the line event. `continue` also returns here and
    // tests the condition again.
    SQInteger start = pc();
    SQInteger jz = condJump(s->a, false);
    Loop* l = pushLoop(false);
    scopedStatement(s->b);
    jumpBack(start);
    patchHere(jz);
    popLoop(l, start);
  }

  void doWhileStatement(SQNode* s) {
    SQInteger start = pc();
    Loop* l = pushLoop(false);
    scopedStatement(s->a);
    // `continue` in a do-while goes to the condition and not to the top of the body.
    SQInteger cont = pc();
    SQInteger save = fs->freereg;
    SQInteger r = exprAny(s->b);
    fs->freereg = save;
    patchTo(emit(OP_JNZ, r), start);
    popLoop(l, cont);
  }

  void forStatement(SQNode* s) {
    SQInteger sc = enterScope();
    if (s->a) statement(s->a);
    anchorLineEvent();
    SQInteger start = pc();
    // -1 marks a missing condition; there is then no exit jump to patch, and the loop itself never
    // ends without a break or another way out.
    SQInteger jz = s->b ? condJump(s->b, false) : -1;
    Loop* l = pushLoop(false);
    scopedStatement(s->d);
    // `continue` lands on the step expression, so that the step still runs.
    SQInteger cont = pc();
    if (s->c) {
      exprDiscard(s->c);
      fs->freereg = SQInteger(fs->locals.size());
    }
    jumpBack(start);
    if (jz >= 0) patchHere(jz);
    popLoop(l, cont);
    leaveScope(sc);
  }

  void foreachStatement(SQNode* s) {
    SQInteger sc = enterScope();
    SQInteger base = SQInteger(fs->locals.size());
    // Four registers in a row: container, hidden iteration state, key and value. The first two,
    // and an omitted key, are declared with a null name, which name lookup cannot match and the
    // debug records leave out.
    allocReg(4);
    exprTo(s->b, base);
    emit(OP_LOADNULLS, base + 1, 3);
    declareLocal(SQObjectPtr());
    declareLocal(SQObjectPtr());
    declareLocal(s->a ? s->a->value : SQObjectPtr());
    declareLocal(s->value);
    SQInteger start = pc();
    SQInteger jfor = emit(OP_FOREACH, base);
    SQInteger jpost = emit(OP_POSTFOREACH, base);
    Loop* l = pushLoop(false);
    scopedStatement(s->c);
    jumpBack(start);
    // Both loop instructions carry an exit jump, and both lead to the first instruction after the
    // loop.
    patchHere(jfor);
    patchHere(jpost);
    popLoop(l, start);
    leaveScope(sc);
  }

  void switchStatement(SQNode* s) {
    SQInteger sc = enterScope();
    SQInteger subject = SQInteger(fs->locals.size());
    allocReg();
    exprTo(s->a, subject);
    // The subject is held as an unnamed local, so it is evaluated once and locals in the case
    // bodies go above it.
    declareLocal(SQObjectPtr());
    SqVec<SQInteger> toBody;
    // All tests come first, in source order, and the first match jumps to its body. The bodies
    // follow one another with no jump between them, so a case without `break` falls into the next.
    for (SQNode* v : s->list) {
      SQInteger t = allocReg();
      RK r = rk(v);
      emit(OP_EQ, t, subject, r.idx, r.k ? SQ_XK_C : 0);
      toBody.push_back(emitJump(OP_JNZ, t));
      fs->freereg = SQInteger(fs->locals.size());
    }
    SQInteger toDefault = emitJump(OP_JMP);
    Loop* l = pushLoop(true);
    for (size_t i = 0; i < s->list2.size(); i++) {
      patchHere(toBody[i]);
      scopedStatement(s->list2[i]);
    }
    // With no default body this lands directly behind the last case.
    patchHere(toDefault);
    if (s->b) scopedStatement(s->b);
    // The 0 is never used: breakContinue passes over switches for `continue`, so the list of
    // continues is empty.
    popLoop(l, 0);
    leaveScope(sc);
  }

  void breakContinue(bool isBreak) {
    Loop* target = nullptr;
    for (SQInteger i = SQInteger(fs->loops.size()) - 1; i >= 0; i--) {
      Loop* l = fs->loops[size_t(i)];
      if (isBreak || !l->isSwitch) {
        target = l;
        break;
      }
    }
    if (!target) error(isBreak ? "'break' has to be in a loop block" : "'continue' has to be in a loop block");
    // Leaves the traps of `try` blocks entered since the loop began. fs->ntraps is not lowered,
    // because the code after this statement is still inside them.
    for (SQInteger i = target->ntraps; i < fs->ntraps; i++) emit(OP_POPTRAP);
    bool captured = false;
    for (size_t i = size_t(target->nlocals); i < fs->locals.size(); i++) captured |= fs->locals[i].captured;
    if (captured) emit(OP_CLOSE, target->nlocals);
    (isBreak ? target->breaks : target->continues).push_back(emitJump(OP_JMP));
  }

  void returnStatement(SQNode* s) {
    if (!s->a) {
      emit(OP_RETURN, 0, 0, 0, 0);
      return;
    }
    // A tail call gives up the current frame, so it is not used inside a `try`, whose trap still
    // needs the frame, nor in a generator.
    if (s->a->kind == N_CALL && fs->ntraps == 0 && !fs->proto->_bgenerator) {
      compileCall(s->a, -1, true);
      return;
    }
    emit(OP_RETURN, exprAny(s->a), 0, 0, 1);
  }

  void tryStatement(SQNode* s) {
    SQInteger reg = SQInteger(fs->locals.size());
    // The register named here is the first one above the locals. The catch variable is declared
    // there below, so the thrown value is found under its name.
    SQInteger trap = emit(OP_PUSHTRAP, reg);
    fs->ntraps++;
    scopedStatement(s->a);
    // Lowered before the handler is compiled: a `break` inside the handler must not pop this trap
    // again.
    fs->ntraps--;
    emit(OP_POPTRAP);
    SQInteger jend = emitJump(OP_JMP);
    patchHere(trap);
    SQInteger sc = enterScope();
    allocReg();
    declareLocal(s->value);
    statement(s->b);
    leaveScope(sc);
    patchHere(jend);
  }

  // A forward JMP that lands on a RETURN becomes a copy of that RETURN (the exit
  // of a ternary or an if-branch): the same effects with one dispatch fewer. Only
  // where the return has the jump's line and no line event of its own, so hooks
  // and error lines see no difference; a JMP after a JCMP stays, they pair.
  static void threadJumpsToReturns(SQFunctionProto* f) {
    // First works out each instruction's line by walking the line records, with starts[n] set
    // where a record begins exactly at n. The second loop uses both to decide which jumps to
    // replace.
    auto& code = f->_instructions;
    SqVec<SQInteger> lines(code.size());
    SqVec<char> starts(code.size());
    size_t li = 0;
    SQInteger line = f->_lineinfos.empty() ? -1 : f->_lineinfos[0].line;
    for (size_t n = 0; n < code.size(); n++) {
      for (; li < f->_lineinfos.size() && size_t(f->_lineinfos[li].op) <= n; li++) {
        line = f->_lineinfos[li].line;
        starts[n] = size_t(f->_lineinfos[li].op) == n;
      }
      lines[n] = line;
    }
    for (size_t n = 0; n < code.size(); n++) {
      if (code[n].op != OP_JMP || sq_sbx(code[n]) < 0 || (n > 0 && code[n - 1].op == OP_JCMP)) continue;
      // A JMP at 7 with offset 4 targets 12. RETURN holds no offset, so it can be copied to
      // another place unchanged.
      size_t t = n + 1 + size_t(sq_sbx(code[n]));
      if (t < code.size() && code[t].op == OP_RETURN && !starts[t] && lines[t] == lines[n]) code[n] = code[t];
    }
  }

  static void dump(SQFunctionProto* f) {
    fprintf(stderr, "function %s: %d registers\n", f->_name._type == OT_STRING ? _stringval(f->_name) : "(anonymous)",
            int(f->_stacksize));
    for (size_t n = 0; n < f->_instructions.size(); n++) {
      const SQInstruction& i = f->_instructions[n];
      fprintf(stderr, "  %4zu %-12s x=%d a=%d b=%d c=%d sbx=%d\n", n, sq_opname(i.op), i.x, i.a, i.b, i.c, sq_sbx(i));
    }
  }

  SQObjectPtr compileFunction(SQFuncDecl* decl) {
    FuncState f;
    f.parent = fs;
    f.proto = new SQFunctionProto();
    // Owns the prototype from here on, so an error thrown during compilation still releases it.
    f.protoRef = SQObjectPtr(f.proto);
    f.literalMap = SQObjectPtr(sq_newtable_object(ss));
    f.proto->_name = decl->name;
    f.proto->_sourcename = source;
    f.proto->_bgenerator = decl->generator;
    f.proto->_varparams = decl->varparams;
    f.proto->_ndefaultparams = SQInteger(decl->defaults.size());
    // The enclosing function's state and line are put back at the end, since compileFunction is
    // reentered for nested functions in the middle of an expression.
    FuncState* saved = fs;
    SQInteger savedLine = curLine;
    fs = &f;
    curLine = decl->line;
    for (auto& p : decl->params) {
      f.proto->_parameters.push_back(p);
      declareLocal(p);
    }
    // Declared after the parameters, so `vargv` takes the register following the last one.
    if (decl->varparams) declareLocal(SQObjectPtr(ss->newString("vargv")));
    f.proto->_exactargs = decl->varparams ? -1 : SQInteger(f.proto->_parameters.size());
    if (saved) {
      statement(decl->body);
    } else {  // the script's own statements, not a block of them
      for (SQNode* s : decl->body->list) statement(s);
    }
    markStatement(decl->endLine);
    curLine = decl->endLine;
    // Emitted even after an explicit return, so that jumps patched to the end of the body have an
    // instruction to land on.
    emit(OP_RETURN, 0, 0, 0, 0);
    f.proto->_callline = callLine(f.stmts, decl->line);
    // Writes the debug records of the parameters and any remaining locals. No OP_CLOSE is emitted,
    // as code behind the final RETURN would not be reached.
    leaveScope(0, false);
    f.proto->_stacksize = f.maxreg + 1;
    // Runs once all jumps are patched, because it reads their final offsets.
    threadJumpsToReturns(f.proto);
    if (SQ_DEBUG_DUMP_BYTECODE) dump(f.proto);
    fs = saved;
    curLine = savedLine;
    return f.protoRef;
  }
};

}  // namespace

bool sq_compile_buffer(SQVM* v, const SQChar* src, SQInteger len, const SQChar* sourcename, bool raiseerror,
                       SQObjectPtr& out) {
  SQSharedState* ss = v->_ss;
  // Owns the syntax tree and has to outlive code generation; it is freed on every way out,
  // including after an error.
  SQAstArena arena;
  SQParser parser(ss, arena, src, len);
  CodeGen gen(ss, SQObjectPtr(ss->newString(sourcename)));
  try {
    SQFuncDecl* main = parser.parseScript();
    SQObjectPtr proto = gen.compileFunction(main);
    SQClosure* c = new SQClosure(ss, _funcproto(proto));
    out = SQObjectPtr(c);
    return true;
  } catch (const SQCompileError& e) {
    // Errors from the parser and the generator both arrive here. The message is stored even when
    // raiseerror is false, and `out` is left untouched on failure.
    v->_lasterror = SQObjectPtr(ss->newString(e.msg));
    if (raiseerror && ss->_compilererrorhandler)
      ss->_compilererrorhandler(v, e.msg, sourcename, e.line, e.col);
    return false;
  } catch (const SQOutOfMemory&) {
    // Running out of memory is reported through _lasterror alone; the compiler error handler is
    // not called.
    v->_lasterror = SQObjectPtr(ss->newString("out of memory"));
    return false;
  }
}
