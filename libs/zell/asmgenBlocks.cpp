// The per-function driver and the block walk: blocks are emitted in placement
// order as far as their entry states are known; the first edge into a block
// fixes its entry state, and every later edge moves its values into those
// locations (one parallel move) before it jumps.
#include <cstdio>
#include <utility>

#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellStackLimit.h"
#include "zell/symbols.h"
#include "zell/zellDebug.h"

namespace {

// Releases of dying values wait while flags must reach the branch and while
// a call's arguments are being arranged (a dynamic call's callee, DRAW,
// comes after its pushes, and its result area is written only by the call).
bool defers_release(uint16_t op) {
  return op == TEST || op == TSTI || op == CIS || op == PREP || op == DRAW || (op >= PSHI && op <= CALN);
}

bool is_vec_loc(RegLoc l) { return l.p == VREG || l.p == VSTK; }

}  // namespace

bool AsmGen::genFunction(int entryLabel) {
  finishIR();
  if (symbols->errorCount == 0 && !irError) markCallCrossings();
  maxIReg = -1;
  frameUnits = 0;
  madeCall = false;
  if (symbols->errorCount == 0 && !irError) {
    dasm_begincapture(D, 0);
    emitBlocks();
    dasm_endcapture(D);
  }
  if (symbols->errorCount == 0 && !irError) {
    dasm_put(D, 2, D_SECTION, 1);
    if (int st = dasm_checkstep(D, 1)) reportAsm("asmgen: dasm error %08X before emitting IR code", st);
    dasm_put(D, 2, D_PCLABEL, entryLabel);
    dasm_put(D, 2, PUSH_Q, R_BP);
    dasm_put(D, 3, MOV_QQ, R_BP, R_SP);
    int overflow = newLabel();
    dasm_put(D, 3, CMP_QT, R_SP, zell_stack_limit_offset());
    dasm_put(D, 3, JCC_PC, CC_B, overflow);
    int saved = maxIReg >= FIRST_CALLEE_SAVED_IREG ? maxIReg - FIRST_CALLEE_SAVED_IREG + 1 : 0;
    for (int k = 0; k < saved; k++) dasm_put(D, 2, PUSH_Q, IREG_X86[FIRST_CALLEE_SAVED_IREG + k]);
    // rsp is 16-aligned below the frame whenever the body calls out or spills.
    int bytes = frameUnits * 4;
    int frame = bytes || madeCall ? ((bytes + 8 * saved + 15) & ~15) - 8 * saved : 0;
    if (frame) dasm_put(D, 3, SUB_QI, R_SP, frame);
    dasm_replaycapture(D, 0);
    for (int k = 0; k < saved; k++) dasm_put(D, 4, MOV_QM, IREG_X86[FIRST_CALLEE_SAVED_IREG + k], R_BP, -8 * (k + 1));
    dasm_put(D, 3, MOV_QQ, R_SP, R_BP);
    dasm_put(D, 2, POP_Q, R_BP);
    dasm_put(D, 1, RET);
    emitStackOverflow(overflow);
    if (int st = dasm_checkstep(D, 1)) reportAsm("asmgen: dasm error %08X after emitting IR code", st);
  }
  flushConstants();
  logIR();
  int32_t endOffset = blocks[exitBlock].state.stackOffset;
  if (endOffset > 0) {
    debug("stackOffset=%d", endOffset);
    fatal("failed ASSERT(curState.stackOffset==0)");
  }
  return symbols->errorCount == 0 && !irError;
}

// Reached from the entry check with only rbp pushed, so rsp is 16-aligned.
void AsmGen::emitStackOverflow(int label) {
  dasm_put(D, 2, D_PCLABEL, label);
  curPos = funcNode;
  curState.stackOffset = 0;
  emitThrow("stack overflow");
}

void AsmGen::emitBlocks() {
  for (IRBlock& b : blocks) {
    b.label = newLabel();
    b.emitFlag = 0;
    b.state = AsmGenState();
    b.state.stackOffset = -1;
  }
  resultIsPhi = false;
  for (const IRPred& p : blocks[exitBlock].preds)
    for (const IRPhiIn& e : p.phis) resultIsPhi |= e.phi == resultReg;
  if (resultReg != IR_NOREG) {
    uint32_t t = regType(resultReg);
    RegLoc r = t == RST_FLOAT || t == RST_VEC4F ? RegLoc(0, VREG) : RegLoc(0, IREG);
    AsmGenState& exit = blocks[exitBlock].state;
    exit.addValue(resultReg).r = r;
    exit.setUsed(r);
  }
  curBlock = IR_ENTRY_BLOCK;
  for (const IREntryValue& e : blocks[IR_ENTRY_BLOCK].entry)
    if (e.reg != IR_BP_REG) return reportAsm("asmgen: entry block has incoming values");
  blocks[IR_ENTRY_BLOCK].state.stackOffset = 0;
  blocks[IR_ENTRY_BLOCK].emitFlag = 1;
  for (int bi = nextToEmit(); bi != -1; bi = nextToEmit())
    if (!emitBlock(bi)) return;
}

bool AsmGen::emitBlock(int bi) {
  IRBlock& b = blocks[bi];
  b.emitFlag = 2;
  curBlock = bi;
  curState = b.state;
  curState.setDeaths(b.discards);
  testState = 0;
  curPos = b.node;
  dasm_put(D, 2, D_PCLABEL, b.label);
  nameHere("#%d:%d", bi, 0);
  verifyState("start");
  char name[48];
  for (int i = 0; i < b.size; i++) {
    const IRInstr& in = instrs[b.start + i];
    if (in.op == NOP) continue;
    if (i) nameHere("#%d:%d", bi, i);
    emitInstr(in, i);
    // An instruction that could not be emitted left its value unbound.
    if (irError) return false;
    freeTemps();
    lockedIRegs = argIRegs;
    lockedVRegs = argVRegs;
    if (!defers_release(in.op)) releaseDead(i);
    if (int st = dasm_status(D)) {
      reportAsm("asmgen: dasm error %08X after emitting #%d:%d", st, bi, i);
      return false;
    }
    snprintf(name, sizeof name, "after #%d:%d", bi, i);
    verifyState(name);
  }
  if (curState.units > frameUnits) frameUnits = curState.units;
  bool walked = emitBlockEnd(bi);
  if (int st = dasm_status(D)) {
    reportAsm("asmgen: dasm error %08X after emitting #%d", st, bi);
    return false;
  }
  return walked;
}

void AsmGen::addRefAt(RegLoc l) {
  if (l.p == IREG) return emitRefAdd(x86_reg(l));
  // Every register may be taken: rax is parked in the red zone below rsp.
  dasm_put(D, 4, MOV_MQ, R_SP, -8, R_AX);
  dasm_put(D, 4, MOV_RM, R_AX, R_SP, slotDisp(l));
  emitRefAdd(R_AX);
  dasm_put(D, 4, MOV_QM, R_AX, R_SP, -8);
}

// A counted payload gains a reference, a vec4f or timer box is copied into a
// new one (the runtime's copy does either). Every register may hold a value,
// so the caller-saved ones wait in a save area around the call.
void AsmGen::copyDynamicAt(RegLoc tag, RegLoc payload) {
  static constexpr int8_t SAVED[] = {R_AX, R_CX, R_DX, R_SI, R_DI, R_8, R_9, R_10, R_11};
  constexpr int32_t VEC_SAVE = 80, SAVE = VEC_SAVE + 16 * (MAX_VREG + 1);
  if (tag.p == IREG) dasm_put(D, 3, TEST_RI, x86_reg(tag), ZT_COPIED_PAYLOADS);
  else dasm_put(D, 4, TEST_MI, R_SP, slotDisp(tag), ZT_COPIED_PAYLOADS);
  // Label 9 is the block end's: it may be pending across an edge.
  dasm_put(D, 3, JCC_LF, CC_E, 5);
  dasm_put(D, 3, SUB_QI, R_SP, SAVE);
  curState.stackOffset += SAVE;
  for (int k = 0; k < int(sizeof SAVED); k++) dasm_put(D, 4, MOV_MQ, R_SP, 8 * k, SAVED[k]);
  for (int x = 0; x <= MAX_VREG; x++) dasm_put(D, 4, MOVUPS_MX, R_SP, VEC_SAVE + 16 * x, x);
  // A location's word as it was: a caller-saved register's in its save slot.
  auto saved_at = [&](RegLoc l) {
    if (l.p == ISTK) return slotDisp(l);
    for (int k = 0; k < int(sizeof SAVED); k++)
      if (SAVED[k] == x86_reg(l)) return 8 * k;
    return -1;
  };
  for (auto [to, from] : {std::pair{R_DI, tag}, std::pair{R_SI, payload}}) {
    if (saved_at(from) < 0) dasm_put(D, 3, MOV_RR, to, x86_reg(from));
    else dasm_put(D, 4, MOV_RM, to, R_SP, saved_at(from));
  }
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.copyValue));
  if (saved_at(payload) < 0) dasm_put(D, 3, MOV_RR, x86_reg(payload), R_AX);
  else dasm_put(D, 4, MOV_MR, R_SP, saved_at(payload), R_AX);
  for (int k = 0; k < int(sizeof SAVED); k++) dasm_put(D, 4, MOV_QM, SAVED[k], R_SP, 8 * k);
  for (int x = 0; x <= MAX_VREG; x++) dasm_put(D, 4, MOVUPS_XM, x, R_SP, VEC_SAVE + 16 * x);
  dasm_put(D, 3, ADD_QI, R_SP, SAVE);
  curState.stackOffset -= SAVE;
  dasm_put(D, 2, D_LOCAL, 5);
}

void AsmGen::nameHere(const char* format, int a, int b) {
  if (!zell_debug.codeLabels) return;
  CodeName& n = codeNames.push(CodeName{newLabel(), {}});
  snprintf(n.name, sizeof n.name, format, a, b);
  dasm_put(D, 2, D_PCLABEL, n.label);
}

void AsmGen::releaseDead(int index) {
  DynArray<uint16_t> dying;
  for (const ValueLocs& v : curState.values) {
    int32_t at = curState.deathIndex(v.reg);
    if (at >= 0 && at <= index && !keepsResult(v.reg)) dying.push(v.reg);
  }
  for (uint16_t reg : dying) {
    if (heldByAddress(reg, dying)) continue;
    destroyValue(reg);
    freeTemps();
  }
}

bool AsmGen::heldByAddress(uint16_t reg, const DynArray<uint16_t>& dying) {
  for (const AddressHold& h : addressHolds) {
    if (h.owner != reg || !curState.findValue(h.address)) continue;
    bool addressDies = false;
    for (uint16_t d : dying) addressDies |= d == h.address;
    if (!addressDies) return true;
  }
  return false;
}

bool AsmGen::emitBlockEnd(int bi) {
  const IRBlock& b = blocks[bi];
  if (b.succ[0] < 0) return true;
  if (b.succ[1] < 0) {
    if (!edge(bi, b.succ[0])) return false;
    jumpUnlessNext(b.succ[0]);
    return true;
  }
  switch (testState) {
    case 0: reportAsm("asmgen: no test for branching in #%d", bi); break;
    case 1: break;
    case 2: dasm_put(D, 2, JMP_LF, 9); break;
    case 3: dasm_put(D, 3, JCC_LF, testCC, 9); break;
  }
  AsmGenState saved = curState;
  int fb = b.succ[0], tb = b.succ[1];
  if (!edge(bi, fb)) return false;
  dasm_put(D, 2, JMP_PC, blocks[fb].label);
  curState = saved;
  dasm_put(D, 2, D_LOCAL, 9);
  if (!edge(bi, tb)) return false;
  jumpUnlessNext(tb);
  return true;
}

bool AsmGen::edge(int from, int to) {
  nameHere("#%d>#%d", from, to);
  char name[48];
  snprintf(name, sizeof name, "before succ #%d", to);
  verifyState(name);
  IRBlock& s = blocks[to];
  int pi = s.predIndex(from);
  if (pi < 0) {
    reportAsm("asmgen: #%d is not a predecessor of #%d", from, to);
    return false;
  }
  bool first = s.emitFlag == 0;
  if (s.state.stackOffset == -1) {
    s.state.stackOffset = curState.stackOffset;
  } else if (s.state.stackOffset != curState.stackOffset) {
    reportAsm("asmgen: stackOffset mismatch between #%d (%d) and #%d (%d)", from, curState.stackOffset, to,
              s.state.stackOffset);
  }
  // What S needs on entry: its live-in values, then its phis fed from here.
  struct Need {
    uint16_t target, source;
  };
  DynArray<Need> needs;
  for (const IREntryValue& e : s.entry)
    if (e.reg != IR_BP_REG) needs.push(Need{e.reg, e.reg});
  // A result that is no phi of the exit (a dynamic result's area address)
  // stays alive on every path until the exit binds it.
  if (keepsResult(resultReg) && (curState.findValue(resultReg) || to == exitBlock) &&
      (first || s.state.findValue(resultReg)))
    needs.push(Need{resultReg, resultReg});
  for (const IRPhiIn& p : s.preds[pi].phis) needs.push(Need{p.phi, p.in});
  DynArray<uint16_t> dead;
  for (const ValueLocs& v : curState.values) {
    bool needed = false;
    for (const Need& n : needs) needed |= n.source == v.reg;
    if (!needed) dead.push(v.reg);
  }
  for (uint16_t reg : dead) {
    destroyValue(reg);
    freeTemps();
  }

  AsmGenState entry;
  entry.stackOffset = s.state.stackOffset;
  auto enter = [&](const ValueLocs& target) {
    entry.setUsed(target.r);
    entry.setUsed(target.rv);
    entry.addValue(target.reg) = target;
  };
  // A value standing for a second target on a first edge gets a copy of its
  // own first (the allocation may move other values, so before any move is listed).
  DynArray<uint8_t> copied;
  DynArray<uint16_t> claimed;
  for (const Need& n : needs) {
    bool taken = false;
    for (uint16_t c : claimed) taken |= c == n.source;
    const ValueLocs* fixed = s.state.findValue(n.target);
    bool copy = first && taken && !(fixed && fixed->r.isValid()) && curState.findValue(n.source);
    copied.push(copy);
    claimed.push(n.source);
    if (!copy) continue;
    ValueLocs target{n.target, RegLoc(), RegLoc()};
    target.r = is_vec_loc(curState.findValue(n.source)->r) ? allocVReg() : allocOne(isWide(n.source));
    if (curState.findValue(n.source)->rv.isValid()) target.rv = allocOne();
    const ValueLocs src = *curState.findValue(n.source);
    emitMove(target.r, src.r, isWide(n.source));
    if (src.rv.isValid()) emitMove(target.rv, src.rv, false);
    enter(target);
  }
  DynArray<EdgeMove> moves;
  for (int i = 0; i < needs.num; i++) {
    const Need& n = needs[i];
    if (copied[i]) continue;
    const ValueLocs* src = curState.findValue(n.source);
    if (!src) {
      reportAsm("asmgen: v%d needed for #%d is missing from #%d", n.source, to, from);
      continue;
    }
    ValueLocs target = *src;
    target.reg = n.target;
    const ValueLocs* fixed = s.state.findValue(n.target);
    if (!first || (fixed && fixed->r.isValid())) {
      if (!fixed) {
        reportAsm("asmgen: v%d needed for #%d is missing from #%d", n.target, to, to);
        continue;
      }
      target = *fixed;
    }
    if (target.r != src->r) moves.push(EdgeMove{src->r, target.r, isWide(n.source), false});
    if (target.rv != src->rv) moves.push(EdgeMove{src->rv, target.rv, false, false});
    enter(target);
  }
  resolveMoves(moves.data, moves.num);
  // A counted value entering under two names (a phi fed by a value that
  // stays live too, or two phis fed by one value) holds a reference per name:
  // each name is released when it dies.
  for (int i = 0; i < needs.num; i++) {
    bool again = false;
    for (int j = 0; j < i; j++) again |= needs[j].source == needs[i].source;
    const ValueLocs* t = entry.findValue(needs[i].target);
    if (!again || !t || !curState.findValue(needs[i].source)) continue;
    const uint32_t type = regType(needs[i].target);
    if (isRefCountedType(type)) addRefAt(t->r);
    else if (type == RST_DYNAMIC) copyDynamicAt(t->r, t->rv);
  }
  if (curState.units > frameUnits) frameUnits = curState.units;
  if (entry.units < curState.units) entry.units = curState.units;
  if (first) {
    s.state = entry;
    s.emitFlag = 1;
  }
  curState = s.state;
  curBlock = to;
  snprintf(name, sizeof name, "after succ #%d", to);
  verifyState(name);
  curBlock = from;
  return true;
}

// A parallel move: every target receives its source's old content. Moves
// whose target no pending move still reads go first; what is left are
// cycles, broken by exchanges (xchg; three xorps without a free vector
// register) or, through slots, by parking one value in a scratch location.
void AsmGen::resolveMoves(EdgeMove* m, int n) {
  auto read_by_pending = [&](RegLoc l, int except) {
    for (int j = 0; j < n; j++)
      if (j != except && !m[j].done && m[j].from == l) return true;
    return false;
  };
  auto is_target = [&](RegLoc l) {
    for (int j = 0; j < n; j++)
      if (m[j].to == l) return true;
    return false;
  };
  auto scratch = [&](RegPlace place) {
    int last = place == IREG ? MAX_IREG : MAX_VREG;
    for (int i = 0; i <= last; i++) {
      RegLoc r(i, place);
      bool busy = place == IREG ? curState.isIRegUsed(i) : curState.isVRegUsed(i);
      if (!busy && !is_target(r) && !read_by_pending(r, -1)) return r;
    }
    return RegLoc();
  };
  auto redirect = [&](RegLoc a, RegLoc b) {  // the contents of a and b were exchanged
    for (int j = 0; j < n; j++) {
      if (m[j].done) continue;
      if (m[j].from == a) m[j].from = b;
      else if (m[j].from == b) m[j].from = a;
    }
  };
  auto move = [&](EdgeMove& mv) {
    bool slots = mv.from.p >= ISTK && mv.to.p >= ISTK;
    if (!slots) return emitMove(mv.to, mv.from, mv.wide);
    bool vec = mv.from.p == VSTK;
    RegLoc t = scratch(vec ? VREG : IREG);
    if (t.isValid()) {
      emitMove(t, mv.from, mv.wide);
      return emitMove(mv.to, t, mv.wide);
    }
    // Every register is taken: 4-byte pieces through a free integer register,
    // else through rax parked in the red zone below rsp.
    t = scratch(IREG);
    int x = t.isValid() ? x86_reg(t) : R_AX;
    if (!t.isValid()) dasm_put(D, 4, MOV_MQ, R_SP, -8, R_AX);
    int pieces = vec ? 4 : mv.wide ? 2 : 1;
    for (int k = 0; k < pieces; k++) {
      dasm_put(D, 4, MOV_RM, x, R_SP, slotDisp(mv.from) + 4 * k);
      dasm_put(D, 4, MOV_MR, R_SP, slotDisp(mv.to) + 4 * k, x);
    }
    if (!t.isValid()) dasm_put(D, 4, MOV_QM, R_AX, R_SP, -8);
  };
  for (int left = n; left > 0;) {
    bool progress = false;
    for (int k = 0; k < n; k++) {
      if (m[k].done || read_by_pending(m[k].to, k)) continue;
      move(m[k]);
      m[k].done = true;
      left--;
      progress = true;
    }
    if (progress) continue;
    int k = 0;
    while (m[k].done) k++;
    RegLoc a = m[k].to, b = m[k].from;
    if (a.p == IREG && b.p == IREG) {
      dasm_put(D, 3, XCHG_QQ, x86_reg(a), x86_reg(b));
    } else if (a.p == VREG && b.p == VREG) {
      RegLoc tx = scratch(VREG);
      if (tx.isValid()) {
        dasm_put(D, 3, MOVAPS_XX, tx.i, a.i);
        dasm_put(D, 3, MOVAPS_XX, a.i, b.i);
        dasm_put(D, 3, MOVAPS_XX, b.i, tx.i);
      } else {
        dasm_put(D, 3, XORPS_XX, a.i, b.i);
        dasm_put(D, 3, XORPS_XX, b.i, a.i);
        dasm_put(D, 3, XORPS_XX, a.i, b.i);
      }
    } else {
      // The target still holds a value a pending move reads: park it.
      RegLoc park;
      if (a.p == IREG || a.p == VREG) park = scratch(RegPlace(a.p));
      if (!park.isValid()) park = is_vec_loc(a) ? curState.allocVSlot() : curState.allocDSlot();
      bool wide = false;
      for (int j = 0; j < n; j++)
        if (!m[j].done && m[j].from == a) wide |= m[j].wide;
      EdgeMove parkMove{a, park, wide, false};
      move(parkMove);
      for (int j = 0; j < n; j++)
        if (!m[j].done && m[j].from == a) m[j].from = park;
      continue;
    }
    m[k].done = true;
    left--;
    redirect(a, b);
  }
}
