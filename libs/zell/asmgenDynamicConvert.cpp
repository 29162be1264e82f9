// Conversions between static values and dynamic values: a static value gets
// its tag (a vec4f a new box), a dynamic value is read as an int or a float
// or a vec4f when its tag allows it, else the process ends with the conversion's message.
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellValue.h"

void AsmGen::emitToDynamic(const IRInstr& in) {
  if (in.op == V2D) {
    prepareCall({IR_VM_REG});
    saveVRegs({in.b});
    emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.boxVec4f));
    callDone(1, 0, 0);
    RegLoc payload(0, IREG);
    lock(payload);
    RegLoc tag = allocIReg();
    dasm_put(D, 3, MOV_RI, x86_reg(tag), int32_t(ZT_VEC4F));
    return bind(in.a, tag, payload);
  }
  RegLoc tag = allocIReg();
  lock(tag);
  RegLoc payload = allocIReg();
  lock(payload);
  if (in.op == I2D) {
    emitMove(payload, valueOf(in.b).r, false);
  } else {
    dasm_put(D, 3, MOVD_RX, x86_reg(payload), vecOperand(in.b));
  }
  dasm_put(D, 3, MOV_RI, x86_reg(tag), int32_t(in.op == I2D ? ZT_INT : ZT_FLOAT));
  bind(in.a, tag, payload);
}

void AsmGen::emitFromDynamic(const IRInstr& in) {
  const int tag = intOperand(in.b);
  const int payload = payloadOperand(in.b);
  if (in.op == DRAW) {
    // The payload as it is; a counted one gets a reference of its own.
    const int d = x86_reg(defineInt(in.a));
    dasm_put(D, 3, MOV_RR, d, payload);
    dasm_put(D, 3, TEST_RI, tag, int32_t(ZT_COUNTED));
    dasm_put(D, 3, JCC_LF, CC_E, 4);
    emitRefAdd(d);
    return dasm_put(D, 2, D_LOCAL, 4);
  }
  if (in.op == D2I) {
    const int d = x86_reg(defineInt(in.a));
    dasm_put(D, 3, TEST_RI, tag, RST_INT);
    dasm_put(D, 3, JCC_LF, CC_E, 3);
    dasm_put(D, 3, MOV_RR, d, payload);
    dasm_put(D, 2, JMP_LF, 8);
    dasm_put(D, 2, D_LOCAL, 3);
    emitThrow("can't convert dynamic to int");
    return dasm_put(D, 2, D_LOCAL, 8);
  }
  // D2F, and D2V which also takes a vec4f box and fills four lanes from a number.
  const bool vec = in.op == D2V;
  const int d = defineVec(in.a).i;
  if (vec) {
    dasm_put(D, 3, TEST_RI, tag, RST_VEC4F);
    dasm_put(D, 3, JCC_LF, CC_E, 1);
    dasm_put(D, 4, MOVAPS_XM, d, payload, 0);
    dasm_put(D, 2, JMP_LF, 8);
    dasm_put(D, 2, D_LOCAL, 1);
  }
  dasm_put(D, 3, TEST_RI, tag, RST_FLOAT);
  dasm_put(D, 3, JCC_LF, CC_E, 2);
  dasm_put(D, 3, MOVD_XR, d, payload);
  if (vec) dasm_put(D, 4, SHUFPS_XXI, d, d, 0);
  dasm_put(D, 2, JMP_LF, 8);
  dasm_put(D, 2, D_LOCAL, 2);
  dasm_put(D, 3, TEST_RI, tag, RST_INT);
  dasm_put(D, 3, JCC_LF, CC_E, 3);
  dasm_put(D, 3, CVTSI2SS_XR, d, payload);
  if (vec) dasm_put(D, 4, SHUFPS_XXI, d, d, 0);
  dasm_put(D, 2, JMP_LF, 8);
  dasm_put(D, 2, D_LOCAL, 3);
  emitThrow(vec ? "can't convert dynamic to vec4f" : "can't convert dynamic to float");
  dasm_put(D, 2, D_LOCAL, 8);
}
