// Captured variables. A local that a closure captures lives in an outer box
// (its value at byte 16) shared by the declaring function, whose local holds
// the box, and every closure that captured it, which holds the box at byte
// 12 + 4k of the closure object for its k-th capture.
#include "zell/asmgen.h"
#include "zell/codegenUtil.h"
#include "zell/runtime/zellClosure.h"
#include "zell/semanticRecords.h"

namespace {

constexpr uint16_t OUTER_VALUE = 16;  // the value's offset in a box
constexpr uint32_t CLOSURE_OUTERS = 12;  // the first box's offset in a closure

}  // namespace

bool CodeGen::isCaptured(const AstNode* decl) const { return ir_decl_owner(decl) != nullptr; }

uint16_t CodeGen::callRuntime(const void* fn, uint16_t arg, uint32_t resultType) {
  uint16_t f = newVReg(RST_INT);
  emitImm(CINT, f, pack_ptr32(fn));
  emit(PREP, 0);
  emitImm(PASI, IR_VM_REG, 1);
  emitImm(PASI, arg, 2);
  emitImm(CALN, f, 0);
  uint16_t r = newVReg(resultType);
  emitImm(GETI, r, 0);
  return r;
}

uint16_t CodeGen::newOuterBox(uint32_t type, uint16_t value) {
  uint16_t t = newVReg(RST_INT);
  emitImm(CINT, t, type);
  uint16_t box = callRuntime(reinterpret_cast<const void*>(&zell_new_outer), t, RST_OUTER);
  // The box is new: there is no old value to release.
  emit(ir_store_op(type), box, value, OUTER_VALUE);
  return box;
}

uint16_t CodeGen::outerBox(AstNode* decl, AstNode* where) {
  if (ir_decl_owner(decl) == func) return getLocalValue(decl, RST_OUTER, where);
  if (cls) {
    reportIR(where, "class method can't have outer values");
    return IR_NOREG;
  }
  int k = 0;
  for (AstNode* d : func->outers) {
    if (d == decl) {
      uint16_t box = newVReg(RST_OUTER);
      emit(LDI, box, IR_THIS_REG, uint16_t(CLOSURE_OUTERS + 4 * k));
      return box;
    }
    k++;
  }
  reportIR(where, "codegen: outer value is not registered in the function");
  reportIR(funcNode, "the function");
  return IR_NOREG;
}

uint16_t CodeGen::fetchVar(AstNode* decl, uint32_t type, AstNode* where) {
  if (!isCaptured(decl)) return getLocalValue(decl, type, where);
  uint16_t box = outerBox(decl, where);
  if (box == IR_NOREG) return IR_NOREG;
  uint16_t r = newVReg(type);
  emit(ir_load_op(type), r, box, OUTER_VALUE);
  return r;
}

void CodeGen::storeVar(AstNode* decl, uint16_t value, AstNode* where) {
  if (!isCaptured(decl)) return setLocalValue(decl, value);
  uint16_t box = outerBox(decl, where);
  if (box == IR_NOREG) return;
  const uint32_t type = regType(value);
  // The box's old value is released first.
  if (type == RST_DYNAMIC) emitImm(KILD, box, OUTER_VALUE);
  else if (AsmGen::isRefCountedType(type)) emitImm(KILR, box, OUTER_VALUE);
  emit(ir_store_op(type), box, value, OUTER_VALUE);
}

void CodeGen::boxCapturedParams() {
  for (AstFuncParam* p : func->func->params)
    if (p->owner == func) setLocalValue(p, newOuterBox(p->type, getLocalValue(p, p->type, p)));
}

void CodeGen::genClosureValue(RValue& out, AstFunc* f, AstNode* node) {
  uint16_t desc = newVReg(RST_INT);
  emitImm(CLBL, desc, uint32_t(f->info->labels[FUNC_LABEL_DESC]));
  uint16_t clo = callRuntime(reinterpret_cast<const void*>(&zell_new_closure), desc, function_type_word(f->info->ftype));
  int k = 0;
  for (AstNode* decl : f->info->outers) {
    uint16_t box = outerBox(decl, node);
    if (box == IR_NOREG) return;
    emit(STI, clo, box, uint16_t(CLOSURE_OUTERS + 4 * k++));
  }
  addValue(out, clo, node);
}
