// Closure wrappers: the entry of a function's closure descriptor. A closure
// call passes the closure where a method passes `this`; a function that
// captures nothing expects its VM there instead, which the closure's header
// holds.
#include "zell/asmgen.h"
#include "zell/encoder/encoder.h"
#include "zell/semanticRecords.h"

void AsmGen::genClosureWrapper(FuncInfo* f) {
  const FuncType* ft = f->ftype;
  curPos = f->func;
  curState = AsmGenState();
  curState.stackOffset = 8;  // the return address: rsp is 16-aligned after 8 more bytes
  dasm_put(D, 2, D_SECTION, 1);
  dasm_put(D, 2, D_PCLABEL, f->labels[FUNC_LABEL_CLOSURE]);
  if (f->func->cls) {
    emitThrow("methods can't be used as closures");
  } else if (!ft->needVM) {
    emitThrow("closure wrapper not implemented for needVM==false");
  } else {
    if (ft->outers.empty()) {
      int k = 0;
      for (int32_t entry : ft->intRegParams) {
        if (entry == PARAM_VM) break;
        k++;
      }
      const int r = IREG_X86[k + 1];
      dasm_put(D, 4, MOV_RM, r, r, 8);
    }
    if (f->labels[FUNC_LABEL_BODY] >= 0) {
      dasm_put(D, 2, JMP_PC, f->labels[FUNC_LABEL_BODY]);
    } else {
      dasm_put(D, 3, MOV_RI, R_11, int32_t(reinterpret_cast<uintptr_t>(native_code(f->func))));
      dasm_put(D, 2, JMP_Q, R_11);
    }
  }
  flushConstants();
  curPos = nullptr;
}
