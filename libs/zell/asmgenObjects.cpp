// Script-heap cells of class instances: NOBJ takes raw memory (the instance
// routine fills in the header), FOBJ gives it back without any release.
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/encoder/encoder.h"

void AsmGen::emitObject(const IRInstr& in) {
  const int32_t bytes = int32_t(in.imm());
  if (in.op == NOBJ) {
    prepareCall({IR_VM_REG});
    saveVRegs({});
    dasm_put(D, 3, MOV_RI, R_SI, bytes);
    emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.allocObject));
    callDone(1, 0, 0);
    return bind(in.a, RegLoc(0, IREG));
  }
  prepareCall({IR_VM_REG, in.a});
  saveVRegs({});
  dasm_put(D, 3, MOV_RI, R_DX, bytes);
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.freeObject));
  callDone(0, 0, 0);
  ValueLocs& v = valueOf(in.a);
  freeValueLoc(v.r, isWide(in.a));
  curState.removeValue(in.a);
}
