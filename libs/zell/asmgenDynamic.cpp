// Dynamic values in memory: loads and stores of dynamic fields and stack
// parameters, the in-place release of a field, and the copy every stored or
// loaded value gets (one more reference for a counted payload, a new box for a
// vec4f or timer payload; the runtime is called only for those).
#include "misc/qy_fatal.h"
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellValue.h"

void AsmGen::loadWord(RegLoc to, int base, int32_t disp) {
  if (to.p == IREG) return dasm_put(D, 4, MOV_RM, x86_reg(to), base, disp);
  int t = x86_reg(tempIReg());
  dasm_put(D, 4, MOV_RM, t, base, disp);
  dasm_put(D, 4, MOV_MR, R_SP, slotDisp(to), t);
}

void AsmGen::storeWord(int base, int32_t disp, RegLoc from) {
  if (from.p == IREG) return dasm_put(D, 4, MOV_MR, base, disp, x86_reg(from));
  int t = x86_reg(tempIReg());
  dasm_put(D, 4, MOV_RM, t, R_SP, slotDisp(from));
  dasm_put(D, 4, MOV_MR, base, disp, t);
}

void AsmGen::emitDynamicCopy(uint16_t reg, CopyTo to, uint16_t obj, int32_t disp) {
  freeTemps();
  const ValueLocs v = valueOf(reg);
  if (v.r.p == IREG) dasm_put(D, 3, TEST_RI, x86_reg(v.r), ZT_COPIED_PAYLOADS);
  else dasm_put(D, 4, TEST_MI, R_SP, slotDisp(v.r), ZT_COPIED_PAYLOADS);
  dasm_put(D, 3, JCC_LF, CC_E, 9);
  // Only the path that calls moves values out and back, so both paths end
  // with every value where it was.
  prepareCallLocs({v.r, v.rv});
  saveVRegs({});
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.copyValue));
  const RegLoc rax(0, IREG), rcx(4, IREG);
  switch (to) {
    case COPY_TO_PAYLOAD: emitMove(valueOf(reg).rv, rax, false); break;
    case COPY_TO_FIELD:
      emitMove(rcx, valueOf(obj).r, isWide(obj));
      dasm_put(D, 4, MOV_MR, R_CX, disp + 4, R_AX);
      break;
    case COPY_TO_STACK: dasm_put(D, 4, MOV_MR, R_SP, disp + 4, R_AX); break;
  }
  callDone(0, 0, 0);
  restoreAfterCall();
  dasm_put(D, 2, D_LOCAL, 9);
}

// A stack parameter already owns its value: it is read without a copy.
void AsmGen::emitLoadDynamic(const IRInstr& in) {
  bool param = in.b == IR_BP_REG;
  int base = param ? R_BP : intOperand(in.b);
  int32_t disp = int32_t(in.c) + (param ? 16 : 0);
  const ValueLocs v = allocValue(in.a);
  lock(v.r);
  lock(v.rv);
  loadWord(v.r, base, disp);
  loadWord(v.rv, base, disp + 4);
  if (!param) emitDynamicCopy(in.a, COPY_TO_PAYLOAD);
}

// The field's previous value is not released: the lowering kills it first.
void AsmGen::emitStoreDynamic(const IRInstr& in) {
  RegLoc objLoc = toIReg(valueOf(in.a).r, in.a, true);
  lock(objLoc);
  int obj = x86_reg(objLoc);
  int32_t disp = int32_t(in.c);
  const ValueLocs v = valueOf(in.b);
  storeWord(obj, disp, v.r);
  storeWord(obj, disp + 4, v.rv);
  emitDynamicCopy(in.b, COPY_TO_FIELD, in.a, disp);
}

// Releases the dynamic value stored at [a + imm]. Values live across it end
// up in callee-saved registers or slots.
void AsmGen::emitKillDynamic(const IRInstr& in) {
  prepareCall({in.a});
  dasm_put(D, 3, ADD_QI, R_DI, int32_t(in.imm()));
  saveVRegs({});
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.releaseDynamic));
  callDone(0, 0, 0);
}

// A dynamic value from a tag and a payload; a counted payload gains the
// reference the new value owns.
void AsmGen::emitSetDynamic(const IRInstr& in) {
  RegLoc t = allocIReg();
  lock(t);
  RegLoc p = allocIReg();
  lock(p);
  emitMove(t, valueOf(in.b).r, false);
  emitMove(p, valueOf(in.c).r, false);
  bind(in.a, t, p);
  dasm_put(D, 3, TEST_RI, x86_reg(t), int32_t(ZT_COUNTED));
  dasm_put(D, 3, JCC_LF, CC_E, 1);
  emitRefAdd(x86_reg(p));
  dasm_put(D, 2, D_LOCAL, 1);
}
