// Two dynamic values at once: the union of their type tags for a combined
// type test, and equality through the runtime with both passed by address.
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellValue.h"

void AsmGen::emitTagUnion(const IRInstr& in) {
  const int a = intOperand(in.b);
  const int b = intOperand(in.c);
  const int d = x86_reg(defineInt(in.a));
  dasm_put(D, 3, MOV_RR, d, a);
  dasm_put(D, 3, OR_RR, d, b);
}

void AsmGen::emitDynamicEquals(const IRInstr& in) {
  toMemory(in.b);
  toMemory(in.c);
  prepareCallLocs({});
  saveVRegs({});
  dasm_put(D, 4, LEA_QM, R_DI, R_SP, slotDisp(valueOf(in.b).r));
  dasm_put(D, 4, LEA_QM, R_SI, R_SP, slotDisp(valueOf(in.c).r));
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.dynamicEquals));
  callDone(1, 0, 0);
  bind(in.a, RegLoc(0, IREG));
}
