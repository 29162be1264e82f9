// The two routines of a class, compiled as IR functions: instance creation
// (called with the VM; returns the instance with one reference, its fields
// initialised) and release (called with the instance when its count reaches
// zero; releases what the fields own and frees the cell).
#include "zell/asmgen.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/semanticRecords.h"

namespace {

// The class and its ancestors, the root first.
DynArray<AstClass*> lineage(AstClass* cls) {
  DynArray<AstClass*> chain;
  for (AstClass* a : cls->info->ancestors) chain.push(a);
  DynArray<AstClass*> out;
  for (int i = chain.num - 1; i >= 0; i--) out.push(chain[i]);
  out.push(cls);
  return out;
}

IROp zero_op(uint32_t type) {
  switch (type) {
    case RST_DYNAMIC: return CNUL;
    case RST_VEC4F: return ZR4F;
    case RST_FLOAT: return CFLP;
  }
  return CINT;
}

}  // namespace

uint16_t AsmGen::constInt(uint32_t value) {
  uint16_t r = newVReg(RST_INT);
  emitImm(CINT, r, value);
  return r;
}

// A call of a native hook with one integer argument; its result word, when wanted.
uint16_t AsmGen::callHook(void* hook, uint16_t arg, bool result) {
  uint16_t fn = constInt(pack_ptr32(hook));
  emit(PREP, 0);
  emitImm(PASI, arg, 1);
  emitImm(CALN, fn, 0);
  if (!result) return IR_NOREG;
  uint16_t r = newVReg(RST_INT);
  emitImm(GETI, r, 0);
  return r;
}

bool AsmGen::genNewInst(ClassInfo* c, int label) {
  AstClass* cls = c->cls;
  const uint32_t inst = instance_type_word(cls);
  beginFunction(nullptr, c, cls, RST_INT);
  resultReg = newVReg(inst);
  emitImm(GETI, IR_VM_REG, 1);
  uint16_t obj = newVReg(inst);
  emitImm(NOBJ, obj, uint32_t(c->instanceSize));
  emit(STI, obj, constInt(1), 0);
  emit(STI, obj, constInt(pack_ptr32(c->desc) | RSTP_INSTANCE), 4);
  emit(STI, obj, IR_VM_REG, 8);
  if (cls->native) {
    if (cls->newInst) {
      emit(STI, obj, callHook(cls->newInst, IR_VM_REG, true), 12);
    } else {
      emit(STI, obj, constInt(0), 12);
      emitPtr(THRW, 0, "you can't create instances of this native class from script");
    }
  } else {
    for (AstClass* a : lineage(cls))
      for (AstField* f : a->fields) {
        uint16_t v;
        if (f->init) {
          RValue init;
          genRValue(init, f->init);
          v = castTo(f->type, init, f->init, false);
        } else {
          v = newVReg(f->type);
          emitImm(zero_op(f->type), v, 0);
        }
        if (v != IR_NOREG) emit(ir_store_op(f->type), obj, v, uint16_t(f->offset));
      }
  }
  const int from = curBlock;
  jump(exitBlock);
  IRBlock& exit = blocks[exitBlock];
  exit.preds[exit.predIndex(from)].phis.push(IRPhiIn{resultReg, obj});
  return genFunction(label);
}

bool AsmGen::genFreeInst(ClassInfo* c, int label) {
  AstClass* cls = c->cls;
  // `this` is a plain word here: the instance's count is zero already.
  beginFunction(nullptr, c, cls, RST_INT);
  emitImm(GETI, IR_THIS_REG, 1);
  emit(LDI, IR_VM_REG, IR_THIS_REG, 8);
  if (cls->native) {
    if (cls->freeInst) callHook(cls->freeInst, IR_THIS_REG, false);
  } else {
    DynArray<AstClass*> chain = lineage(cls);
    for (int i = chain.num - 1; i >= 0; i--)
      for (AstField* f : chain[i]->fields) {
        if (f->type == RST_DYNAMIC) emitImm(KILD, IR_THIS_REG, uint32_t(f->offset));
        else if (isRefCountedType(f->type)) emitImm(KILR, IR_THIS_REG, uint32_t(f->offset));
      }
  }
  emitImm(FOBJ, IR_THIS_REG, uint32_t(c->instanceSize));
  jump(exitBlock);
  return genFunction(label);
}
