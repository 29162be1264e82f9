// Tables and arrays: construction, the runtime's table entry points called
// with the key and value by address, appending a copy, and inline element
// addressing with its null and bounds checks.
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellValue.h"

namespace {

constexpr int32_t ARRAY_DATA = 12, ARRAY_COUNT = 16;

}  // namespace

void AsmGen::emitNullCheck(uint16_t reg, const char* message) {
  const RegLoc l = valueOf(reg).r;
  if (l.p == IREG) dasm_put(D, 3, TEST_RR, x86_reg(l), x86_reg(l));
  else dasm_put(D, 4, TEST_MI, R_SP, slotDisp(l), -1);
  dasm_put(D, 3, JCC_LF, CC_NE, 1);
  emitThrow(message);
  dasm_put(D, 2, D_LOCAL, 1);
}

// Right after a runtime call that returned a bool: its failure is fatal.
void AsmGen::emitFailureCheck(const char* message) {
  dasm_put(D, 3, MOVZX_RB, R_AX, R_AX);
  dasm_put(D, 3, TEST_RR, R_AX, R_AX);
  dasm_put(D, 3, JCC_LF, CC_NE, 2);
  emitThrow(message);
  dasm_put(D, 2, D_LOCAL, 2);
}

void AsmGen::emitNewContainer(const IRInstr& in) {
  prepareCall({IR_VM_REG});
  saveVRegs({});
  dasm_put(D, 3, MOV_RI, R_SI, int32_t(in.imm()));
  emitRuntimeCall(reinterpret_cast<const void*>(in.op == NEWT ? ASM_RUNTIME.newTable : ASM_RUNTIME.newArray));
  callDone(1, 0, 0);
  bind(in.a, RegLoc(0, IREG));
}

// The table keeps copies of its own; the key's and value's areas stay theirs.
void AsmGen::emitTableStore(const IRInstr& in) {
  emitNullCheck(in.a, "indexing a null table");
  toMemory(in.b);
  toMemory(in.c);
  prepareCall({in.a});
  saveVRegs({});
  dasm_put(D, 4, LEA_QM, R_SI, R_SP, slotDisp(valueOf(in.b).r));
  dasm_put(D, 4, LEA_QM, R_DX, R_SP, slotDisp(valueOf(in.c).r));
  const bool insert = in.op == TNEW;
  emitRuntimeCall(reinterpret_cast<const void*>(insert ? ASM_RUNTIME.tableNewSlot : ASM_RUNTIME.tableSet));
  callDone(0, 0, 0);
  emitFailureCheck(insert ? "invalid key type" : "no such key in the table");
}

// The result is an area preset to null that the runtime copies the found value into.
void AsmGen::emitTableGet(const IRInstr& in) {
  emitNullCheck(in.b, "indexing a null table");
  toMemory(in.c);
  const RegLoc area = curState.allocDSlot();
  bind(in.a, area, RegLoc(area.i + 4, ISTK));
  dasm_put(D, 4, MOV_MI, R_SP, slotDisp(area), int32_t(ZT_NULL));
  dasm_put(D, 4, MOV_MI, R_SP, slotDisp(area) + 4, 0);
  prepareCall({in.b});
  saveVRegs({});
  dasm_put(D, 4, LEA_QM, R_SI, R_SP, slotDisp(valueOf(in.c).r));
  dasm_put(D, 4, LEA_QM, R_DX, R_SP, slotDisp(area));
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.tableGet));
  callDone(0, 0, 0);
  emitFailureCheck("no such key in the table");
}

// Only right after NEWA, so the array is never null. The array takes over a copy.
void AsmGen::emitAppend(const IRInstr& in) {
  prepareCall({in.a});
  saveVRegs({});
  passDynamic(in.b, RegLoc(2, IREG));
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.arrayAppend));
  callDone(0, 0, 0);
}

// The element's address; the unsigned compare also refuses a negative index.
void AsmGen::emitElementAddress(const IRInstr& in) {
  const RegLoc tl = tempIReg();
  const int t = x86_reg(tl);
  emitMove(tl, valueOf(in.b).r, false);
  dasm_put(D, 3, TEST_RR, t, t);
  dasm_put(D, 3, JCC_LF, CC_NE, 1);
  emitThrow("indexing a null array");
  dasm_put(D, 2, D_LOCAL, 1);
  const int index = intOperand(in.c);
  const int d = x86_reg(defineInt(in.a));
  dasm_put(D, 4, MOV_RM, d, t, ARRAY_COUNT);
  dasm_put(D, 3, CMP_RR, index, d);
  dasm_put(D, 3, JCC_LF, CC_B, 1);
  emitThrow("array index out of bounds");
  dasm_put(D, 2, D_LOCAL, 1);
  dasm_put(D, 4, MOV_RM, d, t, ARRAY_DATA);
  dasm_put(D, 3, MOV_RR, t, index);
  dasm_put(D, 6, LEA_QX, d, d, t, 3, 0);
  addressHolds.push(AddressHold{in.a, in.b});
}
