// Class instantiation and method calls of statically typed instances: the
// method's descriptor comes from the slot of the object's class descriptor.
#include "zell/codegenUtil.h"
#include "zell/funcType.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"
#include "zell/translator.h"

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

void CodeGen::throwIfZero(uint16_t reg, AstNode* node, const char* message) {
  emitImm(TEST, reg, 0);
  int ok = newBlock(), fail = newBlock();
  branch(ok, fail);
  startBlock(fail, node);
  emitPtr(SLOC, IR_NOREG, node);
  emitPtr(THRW, IR_NOREG, message);
  startBlock(ok, node);
}

uint32_t CodeGen::objectType(uint16_t obj, const AstNode* expr) {
  const uint32_t t = regType(obj), seen = expr_type(expr);
  return RST_PTYPE(t) == RSTP_INSTANCE && RST_PTYPE(seen) == RSTP_INSTANCE ? seen : t;
}

uint16_t CodeGen::fetchMethod(uint16_t obj, uint32_t t, NameSlice name, AstNode* node, const FuncType** type) {
  *type = nullptr;
  if (t == RST_TABLE) return IR_NOREG;  // a table's members are its keys
  if (t == RST_ARRAY) return arrayMethod(name, node, type);
  if (RST_PTYPE(t) != RSTP_INSTANCE) {
    reportIR(node, "codegen: unexpected object type %08X in fetchMethod", t);
    return IR_NOREG;
  }
  ClassInfo* c = rst_pointer<AstClass>(t)->info;
  // Only the class's own declaration types the method: one it merely inherits
  // stays untyped, and calling it is refused (no dynamic dispatch of methods).
  AstFunc* m = nullptr;
  if (auto own = c->members.find(name)) {
    m = ast_as<AstFunc>(own.value());
    // The class's own field: a sibling's method of that name is not its method.
    if (!m) return IR_NOREG;
  }
  *type = m ? m->info->ftype : nullptr;
  ClassInfo* root = c->root ? c->root : c;
  auto slot = root->methodSlots.find(name);
  if (!slot) return IR_NOREG;
  throwIfZero(obj, node, "indexing a null instance");
  uint16_t k = newVReg(RST_INT), mask = constReg(RST_INT, uint32_t(-4)), d = newVReg(RST_INT);
  emit(LDI, k, obj, 4);
  emit(ANDI, d, k, mask);
  uint16_t r = newVReg(RST_INT);
  emit(LDI, r, d, uint16_t(CLASS_DESC_SLOTS + 4 * uint32_t(slot.value())));
  // Not declared here: this class's slot may be empty.
  if (!*type) throwIfZero(r, node, "null method reference");
  return r;
}

// A method of the built-in class "array", called directly by its descriptor.
uint16_t CodeGen::arrayMethod(NameSlice name, AstNode* node, const FuncType** type) {
  AstClass* a = symbols->arrayClass;
  auto it = a->info->members.find(name);
  auto* m = it ? ast_as<AstFunc>(it.value()) : nullptr;
  if (!m || !m->info || !m->info->ftype) {
    reportIR(node, "%.*s has no method '%.*s'", int(a->name.length), a->name.chars, int(name.length), name.chars);
    return IR_NOREG;
  }
  *type = m->info->ftype;
  // A descriptor address, as a slot's method: no counted function value.
  uint16_t r = newVReg(RST_INT, 1);
  emitImm(CLBL, r, uint32_t(m->info->labels[FUNC_LABEL_DESC]));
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
    uint16_t method = fetchMethod(b.reg, objectType(b.reg, callee->object), name->text, callee, &ft);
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
