// Function entry: every parameter is bound where the calling convention puts
// it (an argument register, or the caller's stack area read through the frame
// base) and becomes a local of the body.
#include "misc/qy_fatal.h"
#include "zell/codegenUtil.h"
#include "zell/funcType.h"
#include "zell/semanticRecords.h"

namespace {

IROp stack_load(uint32_t type) {
  switch (type) {
    case RST_FLOAT: return LDF;
    case RST_VEC4F: return LDV;
    case RST_DYNAMIC: return LDD;
  }
  return LDI;
}

}  // namespace

int CodeGen::genFuncEntry() {
  const FuncType* ft = func->ftype;
  AstFunc* fn = func->func;
  if (ft->varargs) reportIR(fn, "codegen: only native vararg functions are supported for now");
  if (ft->returnType == RST_DYNAMIC) {
    // The address of the caller's result area.
    resultReg = newVReg(RST_INT);
    vregs[resultReg].wide = 1;
  } else if (ft->returnType != RST_VOID) {
    resultReg = newVReg(ft->returnType);
  }
  DynArray<uint16_t> values;
  for (AstFuncParam* p : fn->params) values.push(newVReg(p->type));
  // The register a placement entry fills, IR_NOREG after an error.
  auto target = [&](int32_t entry, char kind) -> uint16_t {
    if (entry >= 0) {
      if (entry >= values.num) fatal("failed ASSERT(pi<paramValues.size())");
      return values[entry];
    }
    switch (entry) {
      case PARAM_RESULT: return resultReg;
      case PARAM_THIS: return IR_THIS_REG;
      case PARAM_VM: return IR_VM_REG;
    }
    reportIR(fn, "codegen: unknown special %c-parameter %d", kind, entry);
    return IR_NOREG;
  };
  uint32_t reg = 1;
  for (int32_t entry : ft->intRegParams) {
    uint16_t t = target(entry, 'i');
    if (t != IR_NOREG) emitImm(GETI, t, reg);
    reg++;
  }
  reg = 0;
  for (int32_t entry : ft->vecRegParams) {
    if (entry < 0) reportIR(fn, "codegen: unknown special v-parameter %d", entry);
    else emitImm(GETV, target(entry, 'v'), reg);
    reg++;
  }
  // The stack area is laid out left to right; the list holds it rightmost first.
  DynArray<int32_t> stack;
  for (int32_t entry : ft->stackParams) stack.push(entry);
  uint32_t offset = 0;
  for (int i = stack.num - 1; i >= 0; i--) {
    uint16_t t = target(stack[i], 's');
    uint32_t type = t == IR_NOREG ? RST_INT : regType(t);
    uint32_t bytes = type == RST_VEC4F ? 16 : 8;
    offset = (offset + bytes - 1) & ~(bytes - 1);
    if (t != IR_NOREG) emit(stack_load(type), t, IR_BP_REG, uint16_t(offset));
    offset += bytes;
  }
  int k = 0;
  for (AstFuncParam* p : fn->params) setLocalValue(p, values[k++]);
  // Methods and closures find the VM in their object's header.
  if (fn->cls || !ft->outers.empty()) emit(LDI, IR_VM_REG, IR_THIS_REG, 8);
  // A parameter a closure captures moves into its box, as a captured local does.
  boxCapturedParams();
  return ft->stackSlots;
}
