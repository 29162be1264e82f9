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

bool AsmGen::onlyAnArgument(uint16_t reg, uint16_t op, int call) const {
  const int32_t death = curState.deathIndex(reg);
  const uint32_t type = regType(reg);
  return death >= 0 && death <= call && !keepsResult(reg) && type != RST_DYNAMIC && !isRefCountedType(type) &&
         argTarget(reg, op, call) >= 0;
}

void AsmGen::prepareArgs() {
  const int call = sequenceCall();
  DynArray<EdgeMove> moves;
  DynArray<uint16_t> kept;
  for (CallRecord& r : iRecords) r = {RegLoc(), IR_NOREG};
  for (int b = 0; b < CALLER_SAVED_IREGS; b++) curState.setUsed(RegLoc(b, IREG));
  // Evictions go to callee-saved registers or slots: every caller-saved one is reserved.
  for (int b = 0; b < CALLER_SAVED_IREGS; b++) {
    const RegLoc held(b, IREG);
    ValueLocs* keep = nullptr;
    for (ValueLocs& v : curState.values)
      if (v.r == held && onlyAnArgument(v.reg, PASI, call)) keep = &v;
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
  }
}
