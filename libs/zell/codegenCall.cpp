// Calls of statically typed functions and natives, function values and type
// calls. Arguments travel as the callee's FuncType places them (System V):
// the stack area stored rightmost first (8-byte slots, a vec4f in a 16-aligned
// one, a multiple of 16 bytes in all), then the integer and vector registers.
#include "misc/qy_fatal.h"
#include "zell/codegenUtil.h"
#include "zell/diagnostics.h"
#include "zell/funcType.h"
#include "zell/semanticRecords.h"

void CodeGen::genFuncValue(RValue& out, AstFunc* f, AstNode* node) {
  const FuncType* ft = f->info ? f->info->ftype : nullptr;
  if (!ft) return reportIR(node, "codegen: rvalue NameRef to %s", ast_kind_name(f));
  if (!ft->outers.empty()) return genClosureValue(out, f, node);
  uint16_t r = newVReg(function_type_word(ft), 1);
  emitImm(CLBL, r, uint32_t(f->info->labels[FUNC_LABEL_DESC]));
  addValue(out, r, node);
}

// A type used as a function: a cast, or vec4f of four floats.
void CodeGen::genTypeCall(RValue& out, AstCall* c, uint32_t type) {
  const int n = c->args.count();
  if (type == RST_VEC4F && n == 4) {
    uint16_t lanes[4];
    int k = 0;
    for (AstNode* a : c->args) {
      RValue v;
      genRValue(v, a);
      if (v.empty()) return;
      lanes[k] = toFloat(v, a);
      if (lanes[k++] == IR_NOREG) return;
    }
    uint16_t lo = newVReg(RST_VEC4F), hi = newVReg(RST_VEC4F), r = newVReg(RST_VEC4F);
    // UNPL interleaves low lanes, (a.x, b.x, a.y, b.y): (x, z) and (y, w)
    // interleave to (x, y, z, w).
    emit(UNPL, lo, lanes[0], lanes[2]);
    emit(UNPL, hi, lanes[1], lanes[3]);
    emit(UNPL, r, lo, hi);
    return addValue(out, r, c);
  }
  if (type == RST_VEC4F && n != 1) return reportIR(n ? c->args.at(0) : c, "vec4f() accepts 1 or 4 arguments, not %d", n);
  if (n != 1) return reportIR(c, "%d arguments in type cast", n);
  RValue v;
  genRValue(v, c->args.at(0));
  if (v.empty()) return;
  uint16_t r = castTo(type, v, c, true);
  if (r != IR_NOREG) addValue(out, r, c);
}

void CodeGen::genCallExpr(RValue& out, AstCall* c) {
  if (auto* t = ast_as<AstType>(c->callee)) return genTypeCall(out, c, t->type);
  if (auto* m = ast_as<AstIndexOp>(c->callee)) return genMethodCall(out, c, m);
  RValue callee;
  genRValue(callee, c->callee);
  for (const RValueBranch& b : callee) {
    setCurBlock(b.block);
    const uint32_t t = regType(b.reg);
    if (RST_PTYPE(t) == RSTP_FUNCTION) {
      const FuncType* ft = rst_pointer<FuncType>(t);
      // A function value other than a named function's may be null (assigned
      // null, or null on one path): a run-time error rather than a jump to 0.
      if (!vregs[b.reg].flag) throwIfZero(b.reg, c, "calling a null function value");
      uint16_t r = genCall(c->args, ft, b.reg, IR_NOREG, c);
      if (r == IR_NOREG) {
        out = RValue();
        return;
      }
      if (ft->returnType != RST_VOID) addValue(out, r, c);
    } else if (RST_PTYPE(t) == RSTP_CLASS) {
      genNewInstance(out, c, rst_pointer<AstClass>(t));
    } else if (t == RST_DYNAMIC) {
      if (!genDynamicCall(out, c, b.reg)) {
        out = RValue();
        return;
      }
    } else {
      return reportIR(c, "codegen: unexpected call func type %08X", t);
    }
  }
}

// Through the callee's dispatch thunk, which converts the dynamic arguments
// for whatever function the value holds. The arguments are evaluated left to
// right, as for every other call, before any of them is stored.
bool CodeGen::genDynamicCall(RValue& out, AstCall* c, uint16_t callee) {
  report_warning(*symbols, c, "(performance) dynamic dispatch");
  int ok = newBlock(), fail = newBlock();
  emitImm(CIS, callee, RST_FUNCTION);
  branch(ok, fail);
  startBlock(fail, c);
  emitPtr(SLOC, IR_NOREG, c);
  emitPtr(THRW, IR_NOREG, "invalid dynamic type for callable");
  startBlock(ok, c);
  DynArray<uint16_t> values;
  for (AstNode* a : c->args) {
    RValue v;
    genRValue(v, a);
    uint16_t r = v.empty() ? IR_NOREG : toDynamic(v, a);
    if (r == IR_NOREG) return false;
    values.push(r);
  }
  // The dispatch frame: the result area's address, `this`, the VM, the count,
  // then the arguments, 8 bytes each.
  const int n = values.num;
  for (int i = n - 1; i >= 0; i--) emitImm(PSHD, values[i], uint32_t(32 + 8 * i));
  emitImm(PSHI, constReg(RST_INT, uint32_t(n)), 24);
  emitImm(PSHI, IR_VM_REG, 16);
  emitImm(PSHI, constReg(RST_INT, 0), 8);
  uint16_t r = newVReg(RST_DYNAMIC);
  emitImm(DRET, r, 0);
  emitImm(PSHA, r, 0);
  uint16_t f = newVReg(RST_FUNCTION);
  emit(DRAW, f, callee);
  emitImm(DISP, f, uint32_t(n));
  addValue(out, r, c);
  return true;
}

uint16_t CodeGen::genCall(ParserList<AstNode*> args, const FuncType* ft, uint16_t callee, uint16_t thisReg,
                          AstNode* node) {
  uint16_t closure = IR_NOREG;
  if (!ft->outers.empty()) {
    // A closure: the function descriptor is its kind word without the low
    // bits; the closure itself goes where a method's `this` would. The
    // reference passed with it keeps it alive during the call, and the caller
    // drops it afterwards (closure bodies, and the wrappers that replace the
    // closure by the VM, keep none), through an uncounted copy of the pointer.
    uint16_t k = newVReg(RST_INT), d = newVReg(RST_INT);
    emit(LDI, k, callee, 4);
    emit(ANDI, d, k, constReg(RST_INT, uint32_t(-4)));
    closure = newVReg(RST_INT);
    emit(MOV, closure, callee);
    thisReg = callee;
    callee = d;
  }
  // Arguments converted to their parameters' types, then defaults, then extras.
  DynArray<uint16_t> values;
  auto convert = [&](AstNode* expr, uint32_t type, bool dynamic) {
    RValue v;
    genRValue(v, expr);
    if (v.empty()) return false;
    uint16_t r = dynamic ? toDynamic(v, expr) : castTo(type, v, expr, false);
    values.push(r);
    return r != IR_NOREG;
  };
  auto arg = args.begin();
  int given = args.count(), k = 0;
  for (const FuncTypeParam& p : ft->params) {
    AstNode* expr = k < given ? *arg : p.defaultValue;
    if (k < given) ++arg;
    if (!expr) {
      reportIR(node, "not enough arguments");
      return IR_NOREG;
    }
    if (!convert(expr, p.type, false)) return IR_NOREG;
    k++;
  }
  const int extras = given > k ? given - k : 0;
  if (extras && !ft->varargs) {
    reportIR(node, "too many arguments");
    return IR_NOREG;
  }
  for (; k < given; k++, ++arg)
    if (!convert(*arg, RST_DYNAMIC, true)) return IR_NOREG;
  uint16_t array = IR_NOREG, count = IR_NOREG;
  if (ft->varargs) {
    count = constReg(RST_INT, uint32_t(extras));
    // Without extras the array is a null address.
    uint16_t opened = newVReg(RST_INT);
    emitImm(VARG, opened, uint32_t(extras));
    for (int i = 0; i < extras; i++) emit(STD, opened, values[ft->paramCount + i], uint16_t(8 * i));
    array = extras ? opened : constReg(RST_INT, 0);
  }
  uint16_t r = newVReg(ft->returnType == RST_DYNAMIC ? RST_DYNAMIC : ft->returnType);
  if (ft->returnType == RST_DYNAMIC) emitImm(DRET, r, 0);
  // A hidden entry's or a parameter's register.
  auto source = [&](int32_t entry) -> uint16_t {
    if (entry >= 0) return values[entry];
    switch (entry) {
      case PARAM_RESULT: return r;
      case PARAM_THIS: return thisReg;
      case PARAM_VM: return IR_VM_REG;
      case PARAM_VARARGS: return array;
      case PARAM_VARCOUNT: return count;
    }
    return IR_NOREG;
  };
  // The stack area as the callee reads it: left to right, a vec4f in a
  // 16-aligned slot. Each argument is stored at its offset, from the top.
  auto bytes_of = [&](int32_t entry) { return entry >= 0 && ft->params.at(entry).type == RST_VEC4F ? 8 * 2 : 8; };
  DynArray<int32_t> offsets;
  int32_t offset = 0;
  for (int i = ft->stackParams.count() - 1; i >= 0; i--) {
    const int32_t size = bytes_of(ft->stackParams.at(i));
    offset = (offset + size - 1) & -size;
    offsets.push(offset);
    offset += size;
  }
  const int32_t areaBytes = 8 * ft->stackSlots;
  int32_t i = offsets.num;
  for (int32_t entry : ft->stackParams) {
    const int32_t at = offsets[--i];
    uint16_t v = source(entry);
    if (v == IR_NOREG || entry == PARAM_THIS) {
      reportIR(node, "codegen: unknown special s-parameter %d", entry);
      return IR_NOREG;
    }
    const uint32_t t = regType(v);
    // A float or vec4f is stored by value (PSHF takes both).
    emitImm(entry == PARAM_RESULT ? PSHA : t == RST_FLOAT || t == RST_VEC4F ? PSHF : t == RST_DYNAMIC ? PSHD : PSHI, v,
            uint32_t(at));
  }
  emit(PREP, 0);
  uint32_t reg = 1;
  for (int32_t entry : ft->intRegParams) {
    uint16_t v = source(entry);
    if (v == IR_NOREG) {
      reportIR(node, "codegen: unknown special i-parameter %d", entry);
      return IR_NOREG;
    }
    emitImm(entry == PARAM_RESULT ? PASA : PASI, v, reg++);
  }
  reg = 0;
  for (int32_t entry : ft->vecRegParams) {
    if (entry < 0) {
      reportIR(node, "codegen: unknown special v-parameter %d", entry);
      return IR_NOREG;
    }
    emitImm(PASV, values[entry], reg++);
  }
  emitImm(CALL, callee, uint32_t(areaBytes));
  if (ft->returnType == RST_FLOAT || ft->returnType == RST_VEC4F) emitImm(GETV, r, 0);
  else if (ft->returnType != RST_VOID && ft->returnType != RST_DYNAMIC) emitImm(GETI, r, 0);
  if (ft->varargs) emit(DARG, 0);
  if (closure != IR_NOREG) emitImm(DELR, closure, 0);
  return r;
}
