// Class instantiation and method calls of statically typed instances: the
// method's descriptor comes from the slot of the object's class descriptor.
#include "zell/codegenUtil.h"
#include "zell/funcType.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/semanticRecords.h"

namespace {

constexpr uint32_t CLASS_DESC_SLOTS = 28;  // the seven header words of a class descriptor

}  // namespace

void CodeGen::genNewInstance(RValue& out, AstCall* c, AstClass* cls) {
  ClassInfo* info = cls->info;
  uint16_t f = newVReg(RST_INT);
  emitImm(CLBL, f, uint32_t(info->newInstLabel));
  emit(PREP, 0);
  emitImm(PASI, IR_VM_REG, 1);
  emitImm(CALN, f, 0);
  uint16_t inst = newVReg(instance_type_word(cls));
  emitImm(GETI, inst, 0);
  if (auto it = info->members.find(NameSlice{"constructor", 11})) {
    ZELL_CHECK(it.value()->ast == AST_FUNC, "it->second->ast==AST_FUNC");
    FuncInfo* ctor = static_cast<AstFunc*>(it.value())->info;
    uint16_t d = newVReg(RST_INT);
    emitImm(CLBL, d, uint32_t(ctor->labels[FUNC_LABEL_DESC]));
    if (genCall(c->args, ctor->ftype, d, inst, c) == IR_NOREG) return;
  }
  addValue(out, inst, c);
}

uint16_t CodeGen::fetchMethod(uint16_t obj, NameSlice name, AstNode* node, const FuncType** type) {
  const uint32_t t = regType(obj);
  if (RST_PTYPE(t) != RSTP_INSTANCE) {
    reportIR(node, "codegen: unexpected object type %08X in fetchMethod", t);
    return IR_NOREG;
  }
  ClassInfo* c = rst_pointer<AstClass>(t)->info;
  auto own = c->members.find(name);
  *type = own && own.value()->ast == AST_FUNC ? static_cast<AstFunc*>(own.value())->info->ftype : nullptr;
  ClassInfo* root = c->root ? c->root : c;
  auto slot = root->methodSlots.find(name);
  if (!slot) return IR_NOREG;
  uint16_t k = newVReg(RST_INT), m = constReg(RST_INT, uint32_t(-4)), d = newVReg(RST_INT);
  emit(LDI, k, obj, 4);
  emit(ANDI, d, k, m);
  uint16_t r = newVReg(RST_INT);
  emit(LDI, r, d, uint16_t(CLASS_DESC_SLOTS + 4 * uint32_t(slot.value())));
  return r;
}

void CodeGen::genMethodCall(RValue& out, AstCall* c, AstIndexOp* callee) {
  auto* name = ast_as<AstStrAtom>(callee->index);
  if (!name) return reportIR(callee->index, "codegen: dynamic dispatch is not supported for method calls yet");
  RValue object;
  genRValue(object, callee->object);
  for (const RValueBranch& b : object) {
    setCurBlock(b.block);
    const FuncType* ft = nullptr;
    uint16_t method = fetchMethod(b.reg, name->text, callee, &ft);
    if (method == IR_NOREG) {
      out = RValue();
      return reportIR(callee->index, "unknown method '%.*s'", int(name->text.length), name->text.chars);
    }
    if (!ft) {
      out = RValue();
      return reportIR(callee->index, "codegen: dynamic dispatch is not supported for method calls yet");
    }
    uint16_t r = genCall(c->args, ft, method, b.reg, c);
    if (r == IR_NOREG) {
      out = RValue();
      return;
    }
    if (ft->returnType != RST_VOID) addValue(out, r, c);
  }
}
