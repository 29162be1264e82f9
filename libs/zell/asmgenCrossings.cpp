// Which values live across a call. Every caller-saved register is emptied at
// a call, so such a value is given a callee-saved register when it is
// defined, where it stays, instead of moving out and back at every call (and
// at every loop edge that expects it in its old register).
#include "zell/asmgen.h"

namespace {

bool is_call(uint16_t op) { return op == CALL || op == CALN || op == DISP; }

int find(const DynArray<uint16_t>& set, uint16_t reg) {
  int lo = 0, hi = set.num;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (set[mid] < reg) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void add(DynArray<uint16_t>& set, uint16_t reg) {
  if (reg == IR_NOREG) return;
  int at = find(set, reg);
  if (at == set.num || set[at] != reg) set.insert(at, 1, &reg);
}

void remove(DynArray<uint16_t>& set, uint16_t reg) {
  int at = find(set, reg);
  if (at < set.num && set[at] == reg) set.erase(at, 1);
}

}  // namespace

// Requires liveness. A block is walked backwards from its live-out set; what
// is live right after a call crosses it. A phi and its incoming values share
// the mark, since an edge moves them into one location.
void AsmGen::markCallCrossings() {
  for (IRVReg& v : vregs) v.acrossCall = 0;
  DynArray<uint16_t> live;
  for (const IRBlock& b : blocks) {
    if (!b.placed()) continue;
    live.eraseAll();
    for (uint16_t reg : b.liveOut) live.push(reg);
    for (int i = b.size - 1; i >= 0; i--) {
      const IRInstr& in = instrs[b.start + i];
      if (!ir_op_valid(in.op)) continue;
      if (is_call(in.op))
        for (uint16_t reg : live) vregs[reg].acrossCall = 1;
      const IROpInfo& info = IR_OP_INFO[in.op];
      if (info.operands == IRO_NONE) continue;
      if (info.defines) remove(live, in.a);
      else add(live, in.a);
      if (info.operands == IRO_AB || info.operands == IRO_ABC) add(live, in.b);
      if (info.operands == IRO_ABC) add(live, in.c);
      if (info.readsVM) add(live, IR_VM_REG);
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (const IRBlock& b : blocks)
      for (const IRPred& p : b.preds)
        for (const IRPhiIn& e : p.phis) {
          if (e.in == IR_NOREG || vregs[e.phi].acrossCall == vregs[e.in].acrossCall) continue;
          vregs[e.phi].acrossCall = vregs[e.in].acrossCall = 1;
          changed = true;
        }
  }
}

RegLoc AsmGen::allocIRegFor(uint16_t reg) {
  if (vregs[reg].acrossCall)
    for (int i = FIRST_CALLEE_SAVED_IREG; i <= MAX_IREG; i++) {
      if (curState.isIRegUsed(i)) continue;
      RegLoc r(i, IREG);
      curState.setUsed(r);
      if (i > maxIReg) maxIReg = i;
      return r;
    }
  return allocIReg();
}

void AsmGen::keepAcrossCalls(uint16_t reg) {
  ValueLocs& v = valueOf(reg);
  if (!vregs[reg].acrossCall || v.r.p != IREG || v.r.i >= FIRST_CALLEE_SAVED_IREG) return;
  for (int i = FIRST_CALLEE_SAVED_IREG; i <= MAX_IREG; i++) {
    if (curState.isIRegUsed(i)) continue;
    RegLoc r(i, IREG);
    emitMove(r, v.r, isWide(reg));
    curState.setFree(v.r);
    curState.setUsed(r);
    if (i > maxIReg) maxIReg = i;
    v.r = r;
    return;
  }
}
