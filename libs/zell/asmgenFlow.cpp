// Shortcuts of the block walk: a compare that only feeds the branch after it
// leaves its flags for the branch instead of a bool, and a jump to the block
// emitted next is left out.
#include "zell/asmgen.h"
#include "zell/encoder/encoder.h"

bool AsmGen::fusesWithTest(const IRInstr& in) const {
  const IRBlock& b = blocks[curBlock];
  int i = curInstr + 1;
  while (i < b.size && (instrs[b.start + i].op == NOP || instrs[b.start + i].op == SLOC)) i++;
  if (i == b.size || instrs[b.start + i].op != TEST || instrs[b.start + i].a != in.a) return false;
  if (curState.deathIndex(in.a) != i) return false;
  // Releases after the compare must not touch the flags.
  for (const ValueLocs& v : curState.values) {
    int32_t at = curState.deathIndex(v.reg);
    uint32_t type = regType(v.reg);
    if (at >= 0 && at <= curInstr && (type == RST_DYNAMIC || isRefCountedType(type))) return false;
  }
  return true;
}

void AsmGen::setCondition(const IRInstr& in, int cc) {
  if (fusesWithTest(in)) {
    curState.addValue(in.a);  // no location: nothing reads it
    fusedCompare = in.a;
    fusedCC = cc;
    return;
  }
  int d = x86_reg(defineInt(in.a));
  dasm_put(D, 3, SETCC_B, cc, d);
  dasm_put(D, 3, MOVZX_RB, d, d);
}

int AsmGen::nextToEmit() const {
  int bi = IR_ENTRY_BLOCK;
  while (bi != -1 && blocks[bi].emitFlag != 1) bi = blocks[bi].next;
  return bi;
}

void AsmGen::jumpUnlessNext(int block) {
  if (nextToEmit() != block) dasm_put(D, 2, JMP_PC, blocks[block].label);
}
