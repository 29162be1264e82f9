// Conversions of r-values to one static type: every branch converts in its
// own block, a single branch in place, several join in one phi. The language's
// rules live here: which conversions are silent, which need an explicit cast,
// which are compile errors and which become run-time checks of dynamic values.
#include "zell/codegenUtil.h"
#include "zell/runtime/zellClosure.h"
#include "zell/semanticRecords.h"
#include "zell/diagnostics.h"
#include "zell/funcType.h"
#include "zell/staticType.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/runtime/zellValue.h"

namespace {

bool is_bool_testable(uint32_t t) {
  switch (RST_PTYPE(t)) {
    case RSTP_FUNCTION:
    case RSTP_INSTANCE: return true;
    case RSTP_CLASS: return false;
  }
  switch (t) {
    case RST_INT:
    case RST_ENTITYID:
    case RST_ARRAY:
    case RST_TABLE:
    case RST_CLOSURE:
    case RST_FUNCTION:
    case RST_INSTANCE:
    case RST_CLASS: return true;
  }
  return false;
}

// The run-time tag of a value of a static type that converts to dynamic by
// tagging; 0 for none.
uint32_t dynamic_tag(uint32_t t) {
  switch (RST_PTYPE(t)) {
    case RSTP_FUNCTION: return rst_pointer<FuncType>(t)->outers.empty() ? 0x2000 : 0x80001000;
    case RSTP_CLASS: return 0x8000;
    case RSTP_INSTANCE: return 0x80004000;
  }
  switch (t) {
    case RST_NULL: return 0x40000004;
    case RST_BOOL: return 0x40000008;
    case RST_ENTITYID: return 0x40000200;
    case RST_STRING: return 0x80000080;
    case RST_ARRAY: return 0x80000400;
    case RST_TABLE: return 0x80000800;
    case RST_CLOSURE: return 0x80001000;
    case RST_FUNCTION: return 0x2000;
    case RST_INSTANCE: return 0x80004000;
    case RST_CLASS: return 0x8000;
  }
  return 0;
}

}  // namespace

uint16_t CodeGen::convertEach(const RValue& list, uint32_t target, AstNode* node, ConvertOne one, bool flag) {
  if (list.empty()) return IR_NOREG;
  RValueBranch done[4];
  int n = 0;
  for (const RValueBranch& b : list) {
    setCurBlock(b.block);
    uint16_t r = regType(b.reg) == target ? b.reg : (this->*one)(b.reg, node, flag);
    // A branch that failed keeps the phi well formed with an unset register.
    if (r == IR_NOREG) r = newVReg(target);
    if (list.num == 1) return r;
    done[n++] = RValueBranch{curBlock, r};
  }
  int join = newBlock();
  for (int k = 0; k < n; k++) joinInto(join, done[k].block);
  startBlock(join, node);
  uint16_t phi = newVReg(target);
  for (int k = 0; k < n; k++) addPhi(phi, done[k].block, done[k].reg);
  return phi;
}

uint16_t CodeGen::boolOf(uint16_t r, AstNode* node, bool) {
  uint32_t t = regType(r);
  if (t == RST_NULL) return r;  // null is 0
  uint16_t d = newVReg(RST_BOOL);
  if (is_bool_testable(t)) {
    emit(BOOL, d, r);
  } else if (t == RST_FLOAT || t == RST_STRING || t == RST_VEC4F || RST_PTYPE(t) == RSTP_CLASS) {
    emitImm(CINT, d, 1);  // every float, string and vec4f is true, 0.0 and "" too
  } else if (t == RST_DYNAMIC) {
    emitImm(TEST, r, 0);
    emitImm(SETB, d, 0);
  } else {
    reportIR(node, "codegen: unexpected type %08X in toBool", t);
    return IR_NOREG;
  }
  return d;
}

uint16_t CodeGen::intOf(uint16_t r, AstNode* node, bool explicitCast) {
  uint32_t t = regType(r);
  uint16_t d = newVReg(RST_INT);
  switch (t) {
    case RST_BOOL: emit(MOV, d, r); return d;
    case RST_FLOAT:
      if (!explicitCast) reportIR(node, "use explicit cast to truncate float to int");
      emit(F2I, d, r);
      return d;
    case RST_DYNAMIC: emit(D2I, d, r); return d;
  }
  reportIR(node, "codegen: unexpected type %08X in toInt", t);
  return IR_NOREG;
}

uint16_t CodeGen::floatOf(uint16_t r, AstNode* node, bool) {
  uint32_t t = regType(r);
  uint16_t d = newVReg(RST_FLOAT);
  switch (t) {
    case RST_INT: emit(I2F, d, r); return d;
    case RST_DYNAMIC: emit(D2F, d, r); return d;
  }
  reportIR(node, "can't convert type %08X to float", t);
  return IR_NOREG;
}

uint16_t CodeGen::vec4fOf(uint16_t r, AstNode* node, bool) {
  uint32_t t = regType(r);
  uint16_t d = newVReg(RST_VEC4F);
  switch (t) {
    case RST_INT: emit(I2V, d, r); return d;
    case RST_FLOAT: emit(F2V, d, r); return d;
    case RST_DYNAMIC: emit(D2V, d, r); return d;
  }
  reportIR(node, "can't convert type %08X to vec4f", t);
  return IR_NOREG;
}

// Every value prints in the run time's text form of its dynamic value.
uint16_t CodeGen::stringOf(uint16_t r, AstNode* node, bool) {
  if (regType(r) != RST_DYNAMIC) r = dynamicOf(r, node, false);
  if (r == IR_NOREG) return IR_NOREG;
  uint16_t d = newVReg(RST_STRING);
  emit(D2S, d, r);
  return d;
}

uint16_t CodeGen::dynamicOf(uint16_t r, AstNode* node, bool) {
  uint32_t t = regType(r);
  uint16_t d = newVReg(RST_DYNAMIC);
  switch (t) {
    case RST_INT: emit(I2D, d, r); return d;
    case RST_FLOAT: emit(F2D, d, r); return d;
    case RST_VEC4F: emit(V2D, d, r); return d;
  }
  uint32_t tag = dynamic_tag(t);
  if (!tag) {
    reportIR(node, "codegen: unexpected type %08X in toDynamic", t);
    return IR_NOREG;
  }
  uint16_t tr = newVReg(RST_INT, 1);
  emitImm(CINT, tr, tag);
  emit(SETD, d, tr, r);
  return d;
}

// To castTarget, which castToClosure sets.
uint16_t CodeGen::closureOf(uint16_t r, AstNode* node, bool) {
  uint32_t t = regType(r);
  const uint32_t target = castTarget;
  if (t == RST_NULL) return r;
  if (t == RST_CLOSURE) {
    if (target != RST_CLOSURE) {
      emitPtr(SLOC, IR_NOREG, node);
      emitPtr(THRW, IR_NOREG, "dynamic closure check not implemented");
    }
    return r;
  }
  if (RST_PTYPE(t) == RSTP_FUNCTION) {
    const FuncType* from = rst_pointer<FuncType>(t);
    const FuncType* to = target == RST_CLOSURE ? nullptr : rst_pointer<FuncType>(target);
    const bool fromClosure = !from->outers.empty(), toClosure = !to || !to->outers.empty();
    if ((to && !func_types_equal(from, to)) || (fromClosure && !toClosure)) {
      reportIR(node, "codegen: incompatible function type in cast to closure");
      return IR_NOREG;
    }
    if (fromClosure || !toClosure || from->cls) return r;
    // A plain function is an uncounted descriptor in the code block: it
    // becomes a new closure of its closure descriptor (the fifth word).
    uint16_t desc = newVReg(RST_INT);
    emit(LDI, desc, r, 16);
    return callRuntime(reinterpret_cast<const void*>(&zell_new_closure), desc, target);
  }
  reportIR(node, "codegen: invalid type %08X in cast to closure", t);
  return IR_NOREG;
}

uint16_t CodeGen::genIsSub(uint16_t v, const AstClass* c) {
  uint16_t k = constReg(RST_INT, pack_ptr32(c->info->desc));
  uint16_t f = constReg(RST_INT, pack_ptr32(reinterpret_cast<const void*>(&_zell_issub)));
  emit(PREP, 0);
  emitImm(PASI, v, 1);
  emitImm(PASI, k, 2);
  emitImm(CALN, f, 0);
  uint16_t b = newVReg(RST_BOOL);
  emitImm(GETI, b, 0);
  emitImm(DELR, v, 0);
  return b;
}

// The value in r (of instance type) tested against the class at run time:
// null or an instance of the class or a subclass passes; another gives null
// for an implicit cast and the run-time error for an explicit one.
uint16_t CodeGen::checkedInstance(uint16_t r, AstNode* node, bool explicitCast, int fail, const char* error) {
  const uint32_t target = castTarget;
  int join = newBlock();
  emitImm(TEST, genIsSub(r, rst_pointer<AstClass>(target)), 0);
  const int tested = curBlock;
  branch(join, fail);
  startBlock(fail, node);
  uint16_t none = IR_NOREG;
  if (explicitCast) {
    emitPtr(SLOC, IR_NOREG, node);
    emitPtr(THRW, IR_NOREG, error);
  } else {
    none = constReg(target, 0);
    jump(join);
  }
  startBlock(join, node);
  if (explicitCast) return r;
  uint16_t phi = newVReg(target);
  addPhi(phi, fail, none);
  addPhi(phi, tested, r);
  return phi;
}

// To castTarget, which castTo sets to a class-instance type.
uint16_t CodeGen::instanceOf(uint16_t r, AstNode* node, bool explicitCast) {
  const uint32_t t = regType(r);
  const AstClass* target = rst_pointer<AstClass>(castTarget);
  // Null as a reference typed with the class, so that what it is stored in
  // keeps the class's type.
  if (t == RST_NULL) return nullOf(r, node, false);
  if (t == RST_DYNAMIC) {
    int ok = newBlock(), fail = newBlock();
    emitImm(CIS, r, 0x4004);  // an instance or null
    branch(ok, fail);
    startBlock(ok, node);
    uint16_t raw = newVReg(castTarget);
    emit(DRAW, raw, r);
    return checkedInstance(raw, node, explicitCast, fail, "invalid dynamic type in cast to instance");
  }
  if (RST_PTYPE(t) == RSTP_INSTANCE) {
    const AstClass* s = rst_pointer<AstClass>(t);
    for (AstClass* a : s->info->ancestors)
      if (a == target) return r;
    for (AstClass* a : target->info->ancestors)
      if (a == s) return checkedInstance(r, node, explicitCast, newBlock(), "cast failed: not a subclass");
    reportIR(node, "codegen: class '%.*s' is not related to '%.*s'", int(s->name.length), s->name.chars,
             int(target->name.length), target->name.chars);
    return IR_NOREG;
  }
  reportIR(node, "codegen: invalid type %08X in cast to instance of '%.*s'", t, int(target->name.length),
           target->name.chars);
  return IR_NOREG;
}

// Null as a reference of the target type (castTarget): a zero word.
uint16_t CodeGen::nullOf(uint16_t, AstNode*, bool) { return constReg(castTarget, 0); }

uint16_t CodeGen::toBool(const RValue& v, AstNode* node) { return convertEach(v, RST_BOOL, node, &CodeGen::boolOf, false); }
uint16_t CodeGen::toInt(const RValue& v, AstNode* node, bool explicitCast) {
  return convertEach(v, RST_INT, node, &CodeGen::intOf, explicitCast);
}
uint16_t CodeGen::toFloat(const RValue& v, AstNode* node) { return convertEach(v, RST_FLOAT, node, &CodeGen::floatOf, false); }
uint16_t CodeGen::toVec4f(const RValue& v, AstNode* node) { return convertEach(v, RST_VEC4F, node, &CodeGen::vec4fOf, false); }
uint16_t CodeGen::toString(const RValue& v, AstNode* node) {
  return convertEach(v, RST_STRING, node, &CodeGen::stringOf, false);
}
uint16_t CodeGen::toDynamic(const RValue& v, AstNode* node) {
  return convertEach(v, RST_DYNAMIC, node, &CodeGen::dynamicOf, false);
}

uint16_t CodeGen::castToClosure(const RValue& v, AstNode* node, const FuncType* type) {
  castTarget = type ? function_type_word(type) : RST_CLOSURE;
  for (const RValueBranch& b : v)
    if (b.reg == IR_NOREG) return IR_NOREG;
  return convertEach(v, castTarget, node, &CodeGen::closureOf, false);
}

uint16_t CodeGen::castTo(uint32_t target, const RValue& v, AstNode* node, bool explicitCast) {
  switch (RST_PTYPE(target)) {
    case RSTP_FUNCTION: return castToClosure(v, node, rst_pointer<FuncType>(target));
    case RSTP_INSTANCE:
      castTarget = target;
      return convertEach(v, target, node, &CodeGen::instanceOf, explicitCast);
  }
  switch (target) {
    case RST_BOOL: return toBool(v, node);
    case RST_INT: return toInt(v, node, explicitCast);
    case RST_FLOAT: return toFloat(v, node);
    case RST_STRING: return toString(v, node);
    case RST_VEC4F: return toVec4f(v, node);
    case RST_CLOSURE: return castToClosure(v, node, nullptr);
    case RST_DYNAMIC: return toDynamic(v, node);
  }
  if (v.num == 1 && regType(v[0].reg) == target) {
    setCurBlock(v[0].block);
    return v[0].reg;
  }
  // A reference type (a table, an array, an EntityId, any function, instance
  // or class) also takes null.
  bool nullable = target != RST_VOID && target != RST_NULL && target != RST_TIMER && RST_PTYPE(target) != RSTP_CLASS;
  for (const RValueBranch& b : v) nullable &= regType(b.reg) == target || regType(b.reg) == RST_NULL;
  if (nullable) {
    castTarget = target;
    return convertEach(v, target, node, &CodeGen::nullOf, false);
  }
  reportIR(node, "codegen: unexpected type %08X in castTo", target);
  for (const RValueBranch& b : v) report_warning(*symbols, node, "rbranch value type: %08X", regType(b.reg));
  return IR_NOREG;
}
