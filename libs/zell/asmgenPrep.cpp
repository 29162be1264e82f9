// PREP: every caller-saved register is emptied for the call. A value that
// only serves as an argument of this call (it dies in the sequence, and its
// death releases nothing) is not saved: it goes straight to its argument
// register, integer and vector values each in one parallel move, and its
// PASI or PASV then finds it in place.
#include "zell/asmgen.h"

// The index of the CALL or CALN that ends the sequence starting here, -1 when
// something else comes first.
int AsmGen::sequenceCall() const {
  const IRBlock& b = blocks[curBlock];
  for (int i = curInstr + 1; i < b.size; i++) {
    uint16_t op = instrs[b.start + i].op;
    if (op == CALL || op == CALN) return i;
    if (op != PASI && op != PASA && op != PASV && op != NOP && op != SLOC) return -1;
  }
  return -1;
}

// The register the sequence's first pass `op` of reg loads, -1 for none.
int AsmGen::argTarget(uint16_t reg, uint16_t op, int call) const {
  const IRBlock& b = blocks[curBlock];
  for (int i = curInstr + 1; call >= 0 && i < call; i++) {
    const IRInstr& in = instrs[b.start + i];
    if (in.op == op && in.a == reg) return int(in.imm());
  }
  return -1;
}

// Dead by the given index, and its release (deferred in the sequence) does nothing.
bool AsmGen::deadBy(uint16_t reg, int index) const {
  const int32_t death = curState.deathIndex(reg);
  const uint32_t type = regType(reg);
  return death >= 0 && death <= index && !keepsResult(reg) && type != RST_DYNAMIC && !isRefCountedType(type);
}

bool AsmGen::onlyAnArgument(uint16_t reg, uint16_t op, int call) const {
  return deadBy(reg, call) && argTarget(reg, op, call) >= 0;
}

// The callee may wait in rax, which no argument takes, unless a dynamic
// argument's copy (a runtime call) comes first.
bool AsmGen::calleeStaysInRax(uint16_t reg, int call) const {
  if (call < 0 || instrs[blocks[curBlock].start + call].a != reg || !deadBy(reg, call)) return false;
  for (int i = curInstr + 1; i < call; i++) {
    const IRInstr& in = instrs[blocks[curBlock].start + i];
    if (in.op == PASI && regType(in.a) == RST_DYNAMIC) return false;
  }
  return true;
}

void AsmGen::prepareArgs() {
  const int call = sequenceCall();
  DynArray<EdgeMove> moves;
  DynArray<uint16_t> kept;
  // What the stack stores were the last use of needs no saving either.
  for (ValueLocs& v : curState.values)
    if ((v.r.p == IREG || v.r.p == VREG) && deadBy(v.reg, curInstr - 1)) {
      curState.setFree(v.r);
      v.r = RegLoc();
    }
  for (CallRecord& r : iRecords) r = {RegLoc(), IR_NOREG};
  for (int b = 0; b < CALLER_SAVED_IREGS; b++) curState.setUsed(RegLoc(b, IREG));
  // Evictions go to callee-saved registers or slots: every caller-saved one is reserved.
  for (int b = 0; b < CALLER_SAVED_IREGS; b++) {
    const RegLoc held(b, IREG);
    ValueLocs* keep = nullptr;
    bool stays = false;
    for (ValueLocs& v : curState.values) {
      if (v.r != held) continue;
      if (onlyAnArgument(v.reg, PASI, call)) keep = &v;
      stays = b == 0 && calleeStaysInRax(v.reg, call);
    }
    if (stays) continue;
    if (!keep) {
      evictIReg(b);
      curState.setUsed(held);
      continue;
    }
    moves.push(EdgeMove{held, RegLoc(argTarget(keep->reg, PASI, call), IREG), false, false});
    kept.push(keep->reg);
  }
  for (CallRecord& r : vRecords) r = {RegLoc(), IR_NOREG};
  for (ValueLocs& v : curState.values) {
    if (v.r.p != VREG || !v.r.isValid()) continue;
    if (!onlyAnArgument(v.reg, PASV, call)) {
      spillVReg(v.r, v.reg);
      continue;
    }
    moves.push(EdgeMove{v.r, RegLoc(argTarget(v.reg, PASV, call), VREG), false, false});
    kept.push(v.reg);
  }
  for (int x = 0; x < VEC_ARG_REGS; x++) curState.setUsed(RegLoc(x, VREG));
  resolveMoves(moves.data, moves.num);
  for (uint16_t reg : kept) {
    ValueLocs& v = valueOf(reg);
    if (v.r.p == VREG) {
      if (v.r.i >= VEC_ARG_REGS) curState.setFree(v.r);
      v.r = RegLoc(argTarget(reg, PASV, call), VREG);
    } else {
      v.r = RegLoc(argTarget(reg, PASI, call), IREG);
    }
    (v.r.p == VREG ? argVRegs : argIRegs) |= 1u << v.r.i;
  }
}
