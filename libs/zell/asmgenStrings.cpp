// Strings made at run time: a literal interned from the code area's copy of
// its bytes, a concatenation, a dynamic value's text. Each result is a new
// reference its register owns.
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/encoder/encoder.h"
#include "zell/nameSlice.h"
#include "zell/runtime/zellPtr32.h"

void AsmGen::emitString(const IRInstr& in) {
  const void* entry = nullptr;
  switch (in.op) {
    case CSTR: {
      const NameSlice* text = unpack_ptr32<const NameSlice>(in.imm());
      prepareCall({IR_VM_REG});
      dasm_put(D, 3, MOV_RL, R_SI, textLabel(text->chars ? text->chars : "", text->length));
      dasm_put(D, 3, MOV_RI, R_DX, text->length);
      entry = reinterpret_cast<const void*>(ASM_RUNTIME.newString);
      break;
    }
    case CCAT:
      prepareCall({IR_VM_REG, in.b, in.c});
      entry = reinterpret_cast<const void*>(ASM_RUNTIME.concatStrings);
      break;
    default: {
      // The dynamic value is passed by address: both halves in adjacent slots.
      toMemory(in.b);
      prepareCall({IR_VM_REG});
      dasm_put(D, 4, LEA_QM, R_SI, R_SP, slotDisp(valueOf(in.b).r));
      entry = reinterpret_cast<const void*>(ASM_RUNTIME.dynamicToString);
    }
  }
  saveVRegs({});
  emitRuntimeCall(entry);
  if (in.op == CCAT) {
    dasm_put(D, 3, CMP_RI, R_AX, int32_t(CONCAT_TOO_LONG));
    dasm_put(D, 3, JCC_LF, CC_NE, 5);
    emitThrow("string too long");
    dasm_put(D, 2, D_LOCAL, 5);
  }
  callDone(1, 0, 0);
  bind(in.a, RegLoc(0, IREG));
}
