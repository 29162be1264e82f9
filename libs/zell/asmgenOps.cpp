// The code of each IR opcode: constants, parameters, loads and stores,
// integer, float and vec4f arithmetic, comparisons, conversions and tests.
//
// Operands are read where they are: a value in a register is used in place
// and never modified (two-operand machine forms work on a copy in the
// result's register); a value in a slot is loaded into a temporary. The
// operands of the instruction being emitted are locked, so no allocation made
// for it evicts them.
#include "misc/qy_fatal.h"
#include "zell/asmgen.h"
#include "zell/encoder/encoder.h"

namespace {

// IEEE single bit patterns, kept as words because constLabel takes words.
constexpr uint32_t F_ONE = 0x3F800000, F_SIGN = 0x80000000, F_ABS = 0x7FFFFFFF, F_2_23 = 0x4B000000;
// Predicate numbers of cmpps. Both comparisons are false in a lane that holds a NaN.
constexpr int CMP_EQ = 0, CMP_LT = 1;
constexpr int32_t NATIVE_OBJECT = 12;  // a native instance's pointer to its native object

bool is_native_instance(uint32_t t) { return RST_PTYPE(t) == RSTP_INSTANCE && rst_pointer<AstClass>(t)->native; }

// Types whose truth is a plain test of one integer register against zero. Any pointer type counts.
// emitTest deals with null, floats, strings, vectors and dynamic values before asking.
bool is_int_class(uint32_t t) {
  if (RST_PTYPE(t)) return true;
  switch (t) {
    case RST_BOOL:
    case RST_INT:
    case RST_ENTITYID:
    case RST_ARRAY:
    case RST_TABLE:
    case RST_CLOSURE:
    case RST_FUNCTION:
    case RST_INSTANCE:
    case RST_CLASS:
      return true;
  }
  return false;
}

}  // namespace

// Slots and invalid locations are ignored, so callers can pass any location, such as the missing
// payload of a value that is not dynamic.
void AsmGen::lock(RegLoc l) {
  if (!l.isValid()) return;
  if (l.p == IREG) lockedIRegs |= 1u << l.i;
  if (l.p == VREG) lockedVRegs |= 1u << l.i;
}

// Returns the registers taken by tempIReg and tempVReg. It does not touch the lock masks.
void AsmGen::freeTemps() {
  for (int i = 0; i <= MAX_IREG; i++)
    if (tempIRegs >> i & 1) curState.setFree(RegLoc(i, IREG));
  for (int i = 0; i <= MAX_VREG; i++)
    if (tempVRegs >> i & 1) curState.setFree(RegLoc(i, VREG));
  tempIRegs = tempVRegs = 0;
}

// The temporary is locked at once, so a second allocation for the same instruction cannot take it,
// and noted for freeTemps.
RegLoc AsmGen::tempIReg() {
  RegLoc t = allocIReg();
  lock(t);
  tempIRegs |= 1u << t.i;
  return t;
}

RegLoc AsmGen::tempVReg() {
  RegLoc t = allocVReg();
  lock(t);
  tempVRegs |= 1u << t.i;
  return t;
}

// Returns a machine register to read from, not to write to: it may be the value's own home. When
// the value lies in a slot, only a temporary is loaded and the value's recorded location stays the
// slot.
int AsmGen::intOperand(uint16_t reg) {
  RegLoc l = valueOf(reg).r;
  if (l.p == IREG) {
    lock(l);
    return x86_reg(l);
  }
  RegLoc t = tempIReg();
  emitMove(t, valueOf(reg).r, isWide(reg));
  return x86_reg(t);
}

// Like intOperand, but for the second half of a dynamic value. The payload is 32 bits, so the move
// is never wide.
int AsmGen::payloadOperand(uint16_t reg) {
  RegLoc l = valueOf(reg).rv;
  if (l.p == IREG) {
    lock(l);
    return x86_reg(l);
  }
  RegLoc t = tempIReg();
  emitMove(t, valueOf(reg).rv, false);
  return x86_reg(t);
}

int AsmGen::vecOperand(uint16_t reg) {
  RegLoc l = valueOf(reg).r;
  if (l.p == VREG) {
    lock(l);
    return l.i;
  }
  RegLoc t = tempVReg();
  emitMove(t, valueOf(reg).r, false);
  return t.i;
}

// Gives a value its location. A value is defined once, so an existing valid location is fatal; an
// entry without a location is accepted. The result is locked as well, which keeps temporaries
// allocated later for the same instruction out of it.
void AsmGen::bind(uint16_t reg, RegLoc r, RegLoc rv) {
  ValueLocs* old = curState.findValue(reg);
  if (old && old->r.isValid()) fatal("failed ASSERT(!curState.values.count(o.ra)) for v%d", reg);
  ValueLocs& v = curState.addValue(reg);
  v.r = r;
  v.rv = rv;
  curState.setUsed(r);
  curState.setUsed(rv);
  lock(r);
  lock(rv);
}

RegLoc AsmGen::defineInt(uint16_t reg) {
  RegLoc r = allocIRegFor(reg);
  bind(reg, r);
  return r;
}

RegLoc AsmGen::defineVec(uint16_t reg) {
  RegLoc r = allocVReg();
  bind(reg, r);
  return r;
}

// Cases that finish return from inside the switch, so only an unknown opcode reaches the report at
// the end.
void AsmGen::emitInstr(const IRInstr& in, int index) {
  curInstr = index;
  switch (in.op) {
    case NOP:
    case CLOS: return;
    case CINT: {
      // An integer constant may be placed straight into a stack slot, because the machine can
      // store an immediate to memory without a register.
      RegLoc d = allocOne(false, in.a);
      bind(in.a, d);
      if (d.p == IREG) return dasm_put(D, 3, MOV_RI, x86_reg(d), int32_t(in.imm()));
      return dasm_put(D, 4, MOV_MI, R_SP, slotDisp(d), int32_t(in.imm()));
    }
    case CFLP: {
      uint32_t bits = in.imm();
      return dasm_put(D, 3, MOVSS_XP, defineVec(in.a).i, constLabel(&bits, 1));
    }
    case CLBL: {
      // A function's descriptor: its label exists once the program is generated.
      if (int32_t(in.imm()) < 0) return reportAsm("asmgen: no code label for v%d at #%d:%d", in.a, curBlock, index);
      return dasm_put(D, 3, MOV_RL, x86_reg(defineInt(in.a)), int32_t(in.imm()));
    }
    case ZR4F: {
      int x = defineVec(in.a).i;
      return dasm_put(D, 3, XORPS_XX, x, x);
    }
    case CNUL: {
      ValueLocs v = allocValue(in.a);
      lock(v.r);
      lock(v.rv);
      // The tag word has both bits that emitTest checks in a dynamic value, 0x40000000 and 4, so
      // this null tests as false.
      for (auto [l, word] : {std::pair{v.r, int32_t(0x40000004)}, std::pair{v.rv, 0}}) {
        if (l.p == IREG) dasm_put(D, 3, MOV_RI, x86_reg(l), word);
        else dasm_put(D, 4, MOV_MI, R_SP, slotDisp(l), word);
      }
      return;
    }
    case GETI:
    case GETV: return emitGet(in);
    case LDI:
    case LDF:
    case LDV: return emitLoad(in);
    case STI:
    case STF:
    case STV: return emitStore(in);
    case LDD: return emitLoadDynamic(in);
    case STD: return emitStoreDynamic(in);
    case KILD: return emitKillDynamic(in);
    case SETD: return emitSetDynamic(in);
    case I2D:
    case F2D:
    case V2D: return emitToDynamic(in);
    case D2I:
    case D2F:
    case D2V:
    case DRAW: return emitFromDynamic(in);
    case ORTP: return emitTagUnion(in);
    case CDEQ: return emitDynamicEquals(in);
    case NEWT:
    case NEWA: return emitNewContainer(in);
    case TNEW:
    case TSET: return emitTableStore(in);
    case TGET: return emitTableGet(in);
    case APND: return emitAppend(in);
    case AIND: return emitElementAddress(in);
    case CSTR:
    case CCAT:
    case D2S: return emitString(in);
    // Loads the reference held at the given offset of the object and drops it. The field itself is
    // not cleared.
    case KILR: {
      int obj = intOperand(in.a);
      RegLoc t = tempIReg();
      dasm_put(D, 4, MOV_RM, x86_reg(t), obj, int32_t(in.imm()));
      return dropRef(t);
    }
    case DELR: return dropRef(valueOf(in.a).r);
    case ADDI:
    case SUBI:
    case MULI:
    case ANDI:
    case ORI:
    case XORI:
    case INC:
    case DEC:
    case BNOT:
    case NEGI:
    case NOT:
    case BOOL:
    case MOV: return emitIntOp(in);
    case DIVI:
    case REMI: return emitDivision(in);
    case SHL:
    case SHR:
    case SAR: return emitShift(in);
    case ADDF:
    case SUBF:
    case MULF:
    case DIVF:
    case REMF:
    case NEGF:
    case ADDV:
    case SUBV:
    case MULV:
    case DIVV:
    case REMV:
    case ANDV:
    case ORV:
    case XORV:
    case NEGV:
    case UNPL: return emitVecOp(in);
    case CIEQ:
    case CILE:
    case CILT:
    case CFEQ:
    case CFLE:
    case CFLT:
    case CVEQ:
    case CREQ: return emitCompare(in);
    case CSLE:
    case CSLT: return emitStringCompare(in);
    case I2F:
    case F2I:
    case I2V:
    case F2V: return emitConvert(in);
    case TEST:
    case TSTI:
    case CIS: return emitTest(in);
    case SETB: return emitSetb(in);
    case DRET:
    case VARG:
    case DARG:
    case PSHI:
    case PSHA:
    case PSHF:
    case PSHD:
    case PREP:
    case PASI:
    case PASA:
    case PASV:
    case CALL:
    case CALN:
    case DISP: return emitCallStep(in);
    case NOBJ:
    case FOBJ: return emitObject(in);
    // Emits no code; it only moves the current source position.
    case SLOC: curPos = unpack_ptr32<const AstNode>(in.imm()); return;
    case THRW: return emitThrow(unpack_ptr32<const char>(in.imm()));
  }
  reportAsm("asmgen: unknown instruction %d at #%d:%d", in.op, curBlock, index);
}

// Adds one to the count in the first word of the cell, skipping null. The register is unchanged,
// but the flags are not, and local label 3 is used.
void AsmGen::emitRefAdd(int r) {
  dasm_put(D, 3, TEST_RR, r, r);
  dasm_put(D, 3, JCC_LF, CC_E, 3);
  dasm_put(D, 3, INC_M, r, 0);
  dasm_put(D, 2, D_LOCAL, 3);
}

// Takes over a value that already sits in a machine register. That register must still be free;
// otherwise something allocated earlier has overwritten the incoming value, hence the fatal
// checks.
void AsmGen::emitGet(const IRInstr& in) {
  int i = int(in.imm());
  if (in.op == GETV) {
    if (i < 0 || i > MAX_VREG || curState.isVRegUsed(i)) fatal("failed ASSERT(!curState.isVRegUsed(o.i)) at v%d", in.a);
    return bind(in.a, RegLoc(i, VREG));
  }
  if (i < 0 || i > MAX_IREG || curState.isIRegUsed(i)) fatal("failed ASSERT(!curState.isIRegUsed(o.i)) at v%d", in.a);
  RegLoc r(i, IREG);
  // Raised by hand, because this register was not handed out by the allocator.
  if (i > maxIReg) maxIReg = i;
  int x = x86_reg(r);
  uint32_t type = regType(in.a);
  if (type == RST_DYNAMIC) {
    // One eightbyte: the tag below, the payload above. The payload's register
    // is no argument register, which a later parameter may still arrive in.
    bind(in.a, r);
    // All argument registers are marked used just for this one allocation. The old mask is then
    // restored with only the payload's register added.
    uint32_t saved = curState.usedIRegs;
    for (int k = 1; k <= INT_ARG_REGS; k++) curState.setUsed(RegLoc(k, IREG));
    RegLoc rv = allocIReg();
    curState.usedIRegs = saved | 1u << rv.i;
    valueOf(in.a).rv = rv;
    lock(rv);
    // The payload must be copied out first, since the 32-bit move at the end clears the upper half
    // of x. With 0x0000000700000010 in x, rv gets 7 and x keeps 0x10 as the tag.
    dasm_put(D, 3, MOV_QQ, x86_reg(rv), x);
    dasm_put(D, 3, SHR_QI, x86_reg(rv), 32);
    return dasm_put(D, 3, MOV_RR, x, x);
  }
  bind(in.a, r);
  // System V leaves the upper bits of a 32-bit argument or result undefined.
  if (type == RST_BOOL) dasm_put(D, 3, MOVZX_RB, x, x);
  else if (!isWide(in.a)) dasm_put(D, 3, MOV_RR, x, x);
  keepAcrossCalls(in.a);
}

// The base is either an object or, for IR_BP_REG, the caller's stack arguments. Those start 16
// bytes above rbp, past the saved rbp and the return address, so offset 8 is read at rbp + 24.
void AsmGen::emitLoad(const IRInstr& in) {
  bool param = in.b == IR_BP_REG;
  int base = param ? R_BP : intOperand(in.b);
  int32_t disp = int32_t(in.c) + (param ? 16 : 0);
  switch (in.op) {
    case LDF: return dasm_put(D, 4, MOVSS_XM, defineVec(in.a).i, base, disp);
    // The aligned move faults unless the address is a multiple of 16, so vec4f fields must be laid
    // out that way; the store relies on the same.
    case LDV: return dasm_put(D, 4, MOVAPS_XM, defineVec(in.a).i, base, disp);
  }
  int d = x86_reg(defineInt(in.a));
  dasm_put(D, 4, MOV_RM, d, base, disp);
  // A field's value gets its own reference; a stack parameter owns one already.
  if (!param && isRefCountedType(regType(in.a))) emitRefAdd(d);
  if (!param && disp == NATIVE_OBJECT && is_native_instance(regType(in.b))) {
    // A native instance may have no object yet (its constructor makes it).
    // Checked here, not by a branch in the IR, so that the field access that
    // follows stays in this block, where the instance is kept alive for it.
    emitNullCheck(in.a, "indexing a null instance");
    addressHolds.push(AddressHold{in.a, in.b});
  }
}

// The field takes its own reference to the stored value, and the value keeps the one it has. What
// the field held before is not released here; KILR is the opcode that does that.
void AsmGen::emitStore(const IRInstr& in) {
  int obj = intOperand(in.a);
  int32_t disp = int32_t(in.c);
  if (in.op == STF) return dasm_put(D, 4, MOVSS_MX, obj, disp, vecOperand(in.b));
  if (in.op == STV) return dasm_put(D, 4, MOVAPS_MX, obj, disp, vecOperand(in.b));
  int v = intOperand(in.b);
  if (isRefCountedType(regType(in.b))) emitRefAdd(v);
  dasm_put(D, 4, MOV_MR, obj, disp, v);
}

// The first operand is copied to the result's register and the operation works on the copy. Both
// operands are locked by then, so the result cannot land on the second one and destroy it before
// it is used.
void AsmGen::emitIntOp(const IRInstr& in) {
  int a = intOperand(in.b);
  // A one-operand instruction has no register in its c field, so that field must not be looked up.
  bool binary = IR_OP_INFO[in.op].operands == IRO_ABC;
  int b = binary ? intOperand(in.c) : -1;
  int d = x86_reg(defineInt(in.a));
  dasm_put(D, 3, MOV_RR, d, a);
  switch (in.op) {
    case ADDI: return dasm_put(D, 3, ADD_RR, d, b);
    case SUBI: return dasm_put(D, 3, SUB_RR, d, b);
    case MULI: return dasm_put(D, 3, IMUL_RR, d, b);
    case ANDI: return dasm_put(D, 3, AND_RR, d, b);
    case ORI: return dasm_put(D, 3, OR_RR, d, b);
    case XORI: return dasm_put(D, 3, XOR_RR, d, b);
    case INC: return dasm_put(D, 3, ADD_RI, d, 1);
    case DEC: return dasm_put(D, 3, SUB_RI, d, 1);
    case BNOT: return dasm_put(D, 2, NOT_R, d);
    case NEGI: return dasm_put(D, 2, NEG_R, d);
    case MOV: return;  // a bool read as an int
  }
  // NOT and BOOL: the borrow of a - 1 is set exactly when a is 0.
  dasm_put(D, 3, SUB_RI, d, 1);
  // Subtracting d from itself with borrow leaves -1 if a was 0, else 0. NOT negates that and BOOL
  // adds 1: a = 0 gives 1 and 0, a = 5 gives 0 and 1.
  dasm_put(D, 3, SBB_RR, d, d);
  if (in.op == NOT) return dasm_put(D, 2, NEG_R, d);
  dasm_put(D, 3, ADD_RI, d, 1);
}

// idiv takes the dividend in edx:eax; both are emptied first. A zero divisor
// and the one quotient that does not fit are run-time errors, not faults.
void AsmGen::emitDivision(const IRInstr& in) {
  // Both registers are emptied, reserved and locked before the operands are fetched. A divisor
  // that lived in one of them has then moved, and its temporary cannot be placed there either.
  const RegLoc rax(0, IREG), rdx(3, IREG);
  for (RegLoc r : {rax, rdx}) {
    evictIReg(r.i);
    curState.setUsed(r);
    lock(r);
  }
  if (maxIReg < 3) maxIReg = 3;
  int b = intOperand(in.c);
  emitMove(rax, valueOf(in.b).r, false);
  dasm_put(D, 3, TEST_RR, b, b);
  dasm_put(D, 3, JCC_LF, CC_NE, 5);
  emitThrow("division by zero");
  dasm_put(D, 2, D_LOCAL, 5);
  // -2147483648 / -1 would be 2147483648, one more than an int holds, and idiv faults on it. The
  // check also covers REMI, because idiv computes quotient and remainder together and faults the
  // same way.
  dasm_put(D, 3, CMP_RI, b, -1);
  dasm_put(D, 3, JCC_LF, CC_NE, 6);
  dasm_put(D, 3, CMP_RI, R_AX, int32_t(0x80000000));
  dasm_put(D, 3, JCC_LF, CC_NE, 6);
  emitThrow("integer overflow in division");
  dasm_put(D, 2, D_LOCAL, 6);
  // Spreads the sign of eax into edx. For -7 and 2, idiv then leaves -3 in eax and -1 in edx: the
  // quotient is cut toward zero and the remainder follows the dividend.
  dasm_put(D, 1, CDQ);
  dasm_put(D, 2, IDIV_R, b);
  RegLoc d = in.op == DIVI ? rax : rdx;
  curState.setFree(in.op == DIVI ? rdx : rax);
  // The reservation is given up and bind takes the register again at once, now as the home of the
  // result.
  curState.setFree(d);
  bind(in.a, d);
}

// A variable shift takes its count from cl, so rcx is emptied first. The processor uses only the
// low five bits of the count for a 32-bit shift, so a shift by 33 shifts by 1.
void AsmGen::emitShift(const IRInstr& in) {
  const RegLoc rcx(4, IREG);
  evictIReg(rcx.i);
  curState.setUsed(rcx);
  lock(rcx);
  if (maxIReg < rcx.i) maxIReg = rcx.i;
  int a = intOperand(in.b);
  emitMove(rcx, valueOf(in.c).r, false);
  int d = x86_reg(defineInt(in.a));
  dasm_put(D, 3, MOV_RR, d, a);
  dasm_put(D, 2, in.op == SHL ? SHL_RC : in.op == SHR ? SHR_RC : SAR_RC, d);
  // Released only now; earlier, the result could have been given rcx and the copy of a would have
  // overwritten the count.
  curState.setFree(rcx);
}

// floor on every lane of x, bit for bit as floorf: the truncation, one less
// where it lies above x, x's sign kept (-0.0, and -1 from (-1, 0)), and x
// itself where |x| >= 2^23 (already whole), infinite or NaN.
void AsmGen::emitFloor(int x) {
  // x is only read until the last line, because the sign and magnitude steps still need the
  // original.
  int t1 = tempVReg().i, t2 = tempVReg().i, t3 = tempVReg().i;
  auto vconst = [&](uint32_t w) {
    const uint32_t words[4] = {w, w, w, w};
    return constLabel(words, 4);
  };
  dasm_put(D, 3, CVTTPS2DQ_XX, t1, x);
  dasm_put(D, 3, CVTDQ2PS_XX, t1, t1);
  dasm_put(D, 3, MOVAPS_XX, t2, x);
  // The compare gives all ones where x lies below its truncation, and masking 1.0 with it yields
  // the amount to subtract. For -1.5 the truncation is -1, so 1 is taken off and the result is -2.
  dasm_put(D, 4, CMPPS_XXI, t2, t1, CMP_LT);
  dasm_put(D, 3, MOVAPS_XP, t3, vconst(F_ONE));
  dasm_put(D, 3, ANDPS_XX, t2, t3);
  dasm_put(D, 3, SUBPS_XX, t1, t2);
  // Puts x's sign bit back. For -0.0 the truncation gives +0.0 and nothing is subtracted, so
  // without this step the sign would be lost.
  dasm_put(D, 3, MOVAPS_XP, t2, vconst(F_SIGN));
  dasm_put(D, 3, ANDPS_XX, t2, x);
  dasm_put(D, 3, ORPS_XX, t1, t2);
  dasm_put(D, 3, MOVAPS_XP, t2, vconst(F_ABS));
  dasm_put(D, 3, ANDPS_XX, t2, x);
  dasm_put(D, 3, MOVAPS_XP, t3, vconst(F_2_23));
  // True only where |x| is below 2^23. Infinity and NaN fail it too, and those lanes are taken
  // from x, since the integer conversion has no valid result for them.
  dasm_put(D, 4, CMPPS_XXI, t2, t3, CMP_LT);
  dasm_put(D, 3, ANDPS_XX, t1, t2);
  // Takes x in the lanes where the mask is clear; the line before kept the computed floor in the
  // others.
  dasm_put(D, 3, ANDNPS_XX, t2, x);
  dasm_put(D, 3, ORPS_XX, t1, t2);
  dasm_put(D, 3, MOVAPS_XX, x, t1);
}

// Scalar and packed forms share one path: the whole register is copied, then a scalar operation
// changes only lane 0 and leaves the other lanes as they were in a.
void AsmGen::emitVecOp(const IRInstr& in) {
  int a = vecOperand(in.b);
  bool binary = IR_OP_INFO[in.op].operands == IRO_ABC;
  int b = binary ? vecOperand(in.c) : -1;
  int d = defineVec(in.a).i;
  if (in.op == NEGF || in.op == NEGV) {
    // 0 - a: negating +0.0 gives +0.0.
    dasm_put(D, 3, XORPS_XX, d, d);
    return dasm_put(D, 3, in.op == NEGF ? SUBSS_XX : SUBPS_XX, d, a);
  }
  dasm_put(D, 3, MOVAPS_XX, d, a);
  switch (in.op) {
    case ADDF: return dasm_put(D, 3, ADDSS_XX, d, b);
    case SUBF: return dasm_put(D, 3, SUBSS_XX, d, b);
    case MULF: return dasm_put(D, 3, MULSS_XX, d, b);
    case DIVF: return dasm_put(D, 3, DIVSS_XX, d, b);
    case ADDV: return dasm_put(D, 3, ADDPS_XX, d, b);
    case SUBV: return dasm_put(D, 3, SUBPS_XX, d, b);
    case MULV: return dasm_put(D, 3, MULPS_XX, d, b);
    case DIVV: return dasm_put(D, 3, DIVPS_XX, d, b);
    case ANDV: return dasm_put(D, 3, ANDPS_XX, d, b);
    case ORV: return dasm_put(D, 3, ORPS_XX, d, b);
    case XORV: return dasm_put(D, 3, XORPS_XX, d, b);
    case UNPL: return dasm_put(D, 3, UNPCKLPS_XX, d, b);
  }
  // REMF, REMV: a - b * floor(a / b), in the order the constant folder uses.
  bool packed = in.op == REMV;
  // The result follows the divisor's sign. For -7 and 3 the quotient is about -2.33, its floor -3,
  // and -7 - 3 * -3 is 2, where the integer remainder would be -1.
  dasm_put(D, 3, packed ? DIVPS_XX : DIVSS_XX, d, b);
  emitFloor(d);
  int t = tempVReg().i;
  dasm_put(D, 3, MOVAPS_XX, t, b);
  dasm_put(D, 3, packed ? MULPS_XX : MULSS_XX, t, d);
  // d held the floored quotient until here. a was never modified, so it can be copied in again for
  // the subtraction.
  dasm_put(D, 3, MOVAPS_XX, d, a);
  dasm_put(D, 3, packed ? SUBPS_XX : SUBSS_XX, d, t);
}

// Each case ends with a machine compare and hands the condition code to setCondition, so nothing
// that changes the flags may be emitted between the two.
void AsmGen::emitCompare(const IRInstr& in) {
  int cc = CC_E;
  switch (in.op) {
    case CIEQ:
    case CREQ: {
      int a;
      if (in.op == CREQ) {
        // Identity: the dynamic value's payload against the reference.
        a = payloadOperand(in.b);
      } else {
        a = intOperand(in.b);
      }
      int b = intOperand(in.c);
      dasm_put(D, 3, CMP_RR, a, b);
      return setCondition(in, CC_E);
    }
    case CILE: cc = CC_LE; [[fallthrough]];
    case CILT: {
      if (in.op == CILT) cc = CC_L;
      int a = intOperand(in.b), b = intOperand(in.c);
      dasm_put(D, 3, CMP_RR, a, b);
      return setCondition(in, cc);
    }
    case CVEQ: {
      int a = vecOperand(in.b), b = vecOperand(in.c);
      int t = tempVReg().i;
      int m = x86_reg(tempIReg());
      dasm_put(D, 3, MOVAPS_XX, t, a);
      dasm_put(D, 4, CMPPS_XXI, t, b, CMP_EQ);
      // Collects the sign bits of the four lane masks. Only 15, all four set, means equal vectors,
      // so a NaN in any lane makes them unequal.
      dasm_put(D, 3, MOVMSKPS_RX, m, t);
      dasm_put(D, 3, CMP_RI, m, 15);
      return setCondition(in, CC_E);
    }
  }
  // CFEQ, CFLE, CFLT: an unordered compare sets zero and carry, so a NaN
  // operand gives 1 for all three.
  cc = in.op == CFEQ ? CC_E : in.op == CFLE ? CC_BE : CC_B;
  int a = vecOperand(in.b), b = vecOperand(in.c);
  // comiss reports its result in the carry and zero flags, as an unsigned integer compare does.
  // That is why the codes are BE and B, not the signed LE and L used for ints.
  dasm_put(D, 3, COMISS_XX, a, b);
  setCondition(in, cc);
}

// Strings are interned ZellStrings (length at byte 12, bytes from byte 20;
// null is the empty string). Bytes compare unsigned; an equal prefix leaves
// the lengths to decide.
void AsmGen::emitStringCompare(const IRInstr& in) {
  // All five registers are emptied before the operands are loaded, so neither operand still lives
  // in one that the loop overwrites. The result is built in ecx on each path, and all paths meet
  // at local label 8.
  const RegLoc rax(0, IREG), rdi(1, IREG), rsi(2, IREG), rdx(3, IREG), rcx(4, IREG);
  for (RegLoc r : {rax, rdi, rsi, rdx, rcx}) {
    evictIReg(r.i);
    curState.setUsed(r);
    lock(r);
  }
  if (maxIReg < rcx.i) maxIReg = rcx.i;
  const bool le = in.op == CSLE;
  // Used twice, because the byte loop moves both pointers forward and the lengths are needed again
  // after it.
  auto load = [&] {
    emitMove(rsi, valueOf(in.b).r, false);
    emitMove(rdi, valueOf(in.c).r, false);
  };
  load();
  // Interned strings are equal exactly when their pointers are, so this case is settled without
  // looking at bytes: 1 for CSLE, 0 for CSLT.
  dasm_put(D, 3, CMP_RR, R_SI, R_DI);
  dasm_put(D, 3, JCC_LF, CC_NE, 1);
  dasm_put(D, 3, MOV_RI, R_CX, le ? 1 : 0);
  dasm_put(D, 2, JMP_LF, 8);
  dasm_put(D, 2, D_LOCAL, 1);
  // The pointers differ from here on. An empty left side is therefore less than the right, and
  // below, an empty right side makes the answer 0, for both opcodes.
  dasm_put(D, 3, TEST_RR, R_SI, R_SI);
  dasm_put(D, 3, JCC_LF, CC_NE, 2);
  dasm_put(D, 3, MOV_RI, R_CX, 1);
  dasm_put(D, 2, JMP_LF, 8);
  dasm_put(D, 2, D_LOCAL, 2);
  dasm_put(D, 3, TEST_RR, R_DI, R_DI);
  dasm_put(D, 3, JCC_LF, CC_NE, 3);
  dasm_put(D, 3, XOR_RR, R_CX, R_CX);
  dasm_put(D, 2, JMP_LF, 8);
  dasm_put(D, 2, D_LOCAL, 3);
  // ecx becomes the smaller of the two lengths, which bounds the loop to bytes that both strings
  // have.
  dasm_put(D, 4, MOV_RM, R_CX, R_SI, 12);
  dasm_put(D, 4, CMP_RM, R_CX, R_DI, 12);
  dasm_put(D, 3, JCC_LF, CC_BE, 4);
  dasm_put(D, 4, MOV_RM, R_CX, R_DI, 12);
  dasm_put(D, 2, D_LOCAL, 4);
  dasm_put(D, 4, LEA_QM, R_SI, R_SI, 20);
  dasm_put(D, 4, LEA_QM, R_DI, R_DI, 20);
  dasm_put(D, 2, D_LOCAL, 5);
  dasm_put(D, 3, TEST_RR, R_CX, R_CX);
  dasm_put(D, 3, JCC_LF, CC_E, 6);
  // Zero extension makes the 32-bit compare order bytes as unsigned: 0xE9 sorts after 0x41.
  dasm_put(D, 4, MOVZX_RMB, R_AX, R_SI, 0);
  dasm_put(D, 4, MOVZX_RMB, R_DX, R_DI, 0);
  dasm_put(D, 3, CMP_RR, R_AX, R_DX);
  dasm_put(D, 3, JCC_LF, CC_NE, 7);
  dasm_put(D, 3, ADD_QI, R_SI, 1);
  dasm_put(D, 3, ADD_QI, R_DI, 1);
  dasm_put(D, 3, SUB_RI, R_CX, 1);
  dasm_put(D, 2, JMP_LB, 5);
  dasm_put(D, 2, D_LOCAL, 7);
  // The flags still come from the byte compare, as a jump leaves them alone. The bytes differ, so
  // one condition serves both opcodes.
  dasm_put(D, 3, SETCC_B, CC_B, R_CX);
  dasm_put(D, 3, MOVZX_RB, R_CX, R_CX);
  dasm_put(D, 2, JMP_LF, 8);
  dasm_put(D, 2, D_LOCAL, 6);
  // Restores the string pointers to read the lengths. "ab" against "abc" compares 2 with 3 and
  // gives 1.
  load();
  dasm_put(D, 4, MOV_RM, R_CX, R_SI, 12);
  dasm_put(D, 4, CMP_RM, R_CX, R_DI, 12);
  dasm_put(D, 3, SETCC_B, le ? CC_BE : CC_B, R_CX);
  dasm_put(D, 3, MOVZX_RB, R_CX, R_CX);
  dasm_put(D, 2, D_LOCAL, 8);
  // All five reservations end together; bind then takes rcx back for the result alone.
  for (RegLoc r : {rax, rdi, rsi, rdx, rcx}) curState.setFree(r);
  bind(in.a, rcx);
}

void AsmGen::emitConvert(const IRInstr& in) {
  if (in.op == F2I) {
    int a = vecOperand(in.b);
    // Cuts toward zero, so -2.7 becomes -2. NaN and values outside the int range give 0x80000000.
    return dasm_put(D, 3, CVTTSS2SI_RX, x86_reg(defineInt(in.a)), a);
  }
  if (in.op == F2V) {
    int a = vecOperand(in.b);
    int d = defineVec(in.a).i;
    dasm_put(D, 3, MOVAPS_XX, d, a);
    // Selector 0 copies lane 0 into all four lanes.
    return dasm_put(D, 4, SHUFPS_XXI, d, d, 0);
  }
  int a = intOperand(in.b);
  int d = defineVec(in.a).i;
  // Writes lane 0 only and leaves the rest of the register as it was, so I2V needs the spread that
  // follows.
  dasm_put(D, 3, CVTSI2SS_XR, d, a);
  if (in.op == I2V) dasm_put(D, 4, SHUFPS_XXI, d, d, 0);
}

// Leaves the outcome in testState for the instruction that consumes it: 1 is known false, 2 known
// true, 3 means the flags decide, with testCC as the condition for true. In state 3 nothing
// emitted before the consumer may change the flags.
void AsmGen::emitTest(const IRInstr& in) {
  uint32_t type = regType(in.a);
  if (in.op == TSTI || in.op == CIS) {
    dasm_put(D, 3, TEST_RI, intOperand(in.a), int32_t(in.imm()));
    testState = 3;
    testCC = CC_NE;
    return;
  }
  if (type == RST_NULL) {
    testState = 1;
    return;
  }
  // These types are true whatever the value, so 0.0 and an empty string count as true and no code
  // is needed.
  if (type == RST_FLOAT || type == RST_STRING || type == RST_VEC4F) {
    testState = 2;
    return;
  }
  if (type == RST_DYNAMIC) {
    // Carry set means false: null, and bool, int or EntityId payloads of 0.
    int tag = intOperand(in.a);
    // test clears carry, so a tag without this bit jumps out at once as true.
    dasm_put(D, 3, TEST_RI, tag, 0x40000000);
    dasm_put(D, 3, JCC_LF, CC_E, 1);
    dasm_put(D, 3, TEST_RI, tag, 4);
    // stc sets carry but leaves the zero flag, so the jump after it still acts on the test of bit
    // 4. If that bit is clear, the payload test below clears carry again.
    dasm_put(D, 1, STC);
    dasm_put(D, 3, JCC_LF, CC_NE, 1);
    int p = payloadOperand(in.a);
    dasm_put(D, 3, TEST_RR, p, p);
    dasm_put(D, 3, JCC_LF, CC_NE, 1);
    dasm_put(D, 1, STC);
    dasm_put(D, 2, D_LOCAL, 1);
    testState = 3;
    testCC = CC_AE;
    return;
  }
  if (!is_int_class(type)) {
    reportAsm("asmgen: unexpected type %08X for v%d", type, in.a);
    return;
  }
  if (in.a == fusedCompare) {
    // The compare left its flags for this test alone.
    fusedCompare = IR_NOREG;
    testState = 3;
    testCC = fusedCC;
    return;
  }
  int a = intOperand(in.a);
  dasm_put(D, 3, TEST_RR, a, a);
  testState = 3;
  testCC = CC_NE;
}

// Turns the pending test into a 0 or 1. The state is consumed, so a second SETB without a new test
// is reported.
void AsmGen::emitSetb(const IRInstr& in) {
  int state = testState;
  testState = 0;
  if (state == 0) return reportAsm("asmgen: no test for SETB at #%d:%d", curBlock, curInstr);
  if (state <= 2) {
    RegLoc d = allocOne();
    // The outcome is already known here, so state 1 stores 0 and state 2 stores 1, directly into a
    // slot if no register was given.
    bind(in.a, d);
    if (d.p == IREG) return dasm_put(D, 3, MOV_RI, x86_reg(d), state - 1);
    return dasm_put(D, 4, MOV_MI, R_SP, slotDisp(d), state - 1);
  }
  int d = x86_reg(defineInt(in.a));
  // setcc writes only the low byte, so the rest is cleared afterwards. Clearing d beforehand with
  // xor would destroy the flags being read.
  dasm_put(D, 3, SETCC_B, testCC, d);
  dasm_put(D, 3, MOVZX_RB, d, d);
}
