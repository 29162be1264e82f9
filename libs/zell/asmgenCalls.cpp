// Call sequences: the first stack argument's store reserves the call's whole
// argument area (a multiple of 16 bytes, so rsp stays aligned) and each
// argument is stored at its offset in it, PREP empties the caller-saved
// registers, the register arguments are loaded, the call, and the caller
// removes the area. A dynamic argument is a copy the callee owns; a dynamic
// result comes back through an area in the caller's frame; a variadic native
// gets an array of dynamic values that the caller releases after the call.
#include "misc/qy_fatal.h"
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/encoder/encoder.h"

namespace {

// A dispatch call's words below its arguments: the result area's address,
// `this`, the VM and the argument count, one 8-byte slot each.
constexpr int DISPATCH_HEADER = 32;
// Saved around a dynamic argument's copy after PREP: the six integer and
// eight vector argument registers.
constexpr int ARG_SAVE_BYTES = INT_ARG_REGS * 8 + VEC_ARG_REGS * 16;

}  // namespace

void AsmGen::emitCallStep(const IRInstr& in) {
  switch (in.op) {
    case DRET: {
      RegLoc area = curState.allocDSlot();
      return bind(in.a, area, RegLoc(area.i + 4, ISTK));
    }
    case VARG: return openVarargs(in);
    case DARG: return closeVarargs();
    case PSHI: {
      reserveArgArea();
      int a = intOperand(in.a);
      if (isRefCountedType(regType(in.a))) emitRefAdd(a);
      // A whole 8-byte word: the register's upper half is zero.
      return dasm_put(D, 4, MOV_MQ, R_SP, int32_t(in.imm()), a);
    }
    case PSHF: {
      // A float in an 8-byte slot, a vec4f in a 16-byte one (16-aligned).
      reserveArgArea();
      int x = vecOperand(in.a);
      return dasm_put(D, 4, regType(in.a) == RST_VEC4F ? MOVAPS_MX : MOVSS_MX, R_SP, int32_t(in.imm()), x);
    }
    case PSHA: {
      reserveArgArea();
      RegLoc m = toMemory(in.a);
      int t = x86_reg(tempIReg());
      dasm_put(D, 4, LEA_QM, t, R_SP, slotDisp(m));
      return dasm_put(D, 4, MOV_MQ, R_SP, int32_t(in.imm()), t);
    }
    case PSHD: {
      // One eightbyte, tag below payload, then copied in place.
      reserveArgArea();
      const ValueLocs v = valueOf(in.a);
      storeWord(R_SP, int32_t(in.imm()), v.r);
      storeWord(R_SP, int32_t(in.imm()) + 4, v.rv);
      return emitDynamicCopy(in.a, COPY_TO_STACK, 0, int32_t(in.imm()));
    }
    case PREP: return prepareArgs();
    case PASI: {
      RegLoc to = argRegister(in);
      if (regType(in.a) == RST_DYNAMIC) return passDynamic(in.a, to);
      emitMove(to, valueOf(in.a).r, isWide(in.a));
      if (isRefCountedType(regType(in.a))) emitRefAdd(x86_reg(to));
      return;
    }
    case PASA: {
      RegLoc to = argRegister(in);
      RegLoc m = toMemory(in.a);
      return dasm_put(D, 4, LEA_QM, x86_reg(to), R_SP, slotDisp(m));
    }
    case PASV: {
      RegLoc to(int(in.imm()), VREG);
      if (to.i < 0 || to.i >= VEC_ARG_REGS || !curState.isVRegUsed(to.i)) fatal("failed ASSERT(curState.isVRegUsed(o.i))");
      return emitMove(to, valueOf(in.a).r, false);
    }
    case DISP: return emitDispatch(in);
  }
  // CALL through the descriptor's first word, CALN straight to the address.
  checkCallAlignment();
  RegLoc f = valueOf(in.a).r;
  if (f.p != IREG) dasm_put(D, 4, MOV_RM, R_11, R_SP, slotDisp(f));
  else if (in.op == CALN) dasm_put(D, 3, MOV_RR, R_11, x86_reg(f));
  int from = f.p == IREG ? x86_reg(f) : R_11;
  if (in.op == CALL) dasm_put(D, 4, MOV_RM, R_11, from, 0);
  dasm_put(D, 2, CALL_Q, R_11);
  madeCall = true;
  callDone(0, 0, releaseArgArea());
  argIRegs = argVRegs = 0;
  // The arguments PREP left in caller-saved registers died with the call.
  for (ValueLocs& v : curState.values)
    if (v.r.p == VREG || (v.r.p == IREG && v.r.i < CALLER_SAVED_IREGS)) v.r = RegLoc();
}

// The area's size comes from the call that ends the sequence, found ahead in
// the block: a CALL's or CALN's byte count, a DISP's header and arguments.
void AsmGen::reserveArgArea() {
  if (argArea) return;
  const IRBlock& b = blocks[curBlock];
  int32_t bytes = 0;
  for (int i = curInstr + 1; i < b.size && !bytes; i++) {
    const IRInstr& in = instrs[b.start + i];
    if (in.op == CALL || in.op == CALN) bytes = int32_t(in.imm());
    if (in.op == DISP) bytes = DISPATCH_HEADER + 8 * int32_t(in.imm());
  }
  if (!bytes) return reportAsm("asmgen: stack argument without a call at #%d:%d", curBlock, curInstr);
  argArea = (bytes + 15) & ~15;
  dasm_put(D, 3, SUB_QI, R_SP, argArea);
  curState.stackOffset += argArea;
}

int32_t AsmGen::releaseArgArea() {
  int32_t bytes = argArea;
  if (bytes) dasm_put(D, 3, ADD_QI, R_SP, bytes);
  argArea = 0;
  return bytes;
}

void AsmGen::checkCallAlignment() {
  if (curState.stackOffset & 15)
    reportAsm("asmgen: misaligned call at #%d:%d (%d bytes pushed)", curBlock, curInstr, curState.stackOffset);
}

RegLoc AsmGen::argRegister(const IRInstr& in) {
  RegLoc to(int(in.imm()), IREG);
  if (to.i < 1 || to.i > INT_ARG_REGS || !curState.isIRegUsed(to.i)) fatal("failed ASSERT(curState.isIRegUsed(o.i))");
  lock(to);
  return to;
}

RegLoc AsmGen::toMemory(uint16_t reg) {
  ValueLocs& v = valueOf(reg);
  if (regType(reg) == RST_DYNAMIC) makeAdjacent(v);
  else if (v.r.p == IREG) spillIReg(v.r, reg);
  else if (v.r.p == VREG) spillVReg(v.r, reg);
  return valueOf(reg).r;
}

// The copy's runtime call comes after PREP, so the argument registers,
// whichever are loaded already, are kept in a save area around it.
void AsmGen::passDynamic(uint16_t reg, RegLoc to) {
  const ValueLocs v = valueOf(reg);
  auto load = [&](int x, RegLoc from) {
    if (from.p == IREG) dasm_put(D, 3, MOV_RR, x, x86_reg(from));
    else dasm_put(D, 4, MOV_RM, x, R_SP, slotDisp(from));
  };
  load(R_11, v.rv);
  if (v.r.p == IREG) dasm_put(D, 3, TEST_RI, x86_reg(v.r), ZT_COPIED_PAYLOADS);
  else dasm_put(D, 4, TEST_MI, R_SP, slotDisp(v.r), ZT_COPIED_PAYLOADS);
  dasm_put(D, 3, JCC_LF, CC_E, 9);
  dasm_put(D, 3, SUB_QI, R_SP, ARG_SAVE_BYTES);
  curState.stackOffset += ARG_SAVE_BYTES;
  for (int k = 0; k < INT_ARG_REGS; k++) dasm_put(D, 4, MOV_MQ, R_SP, 8 * k, IREG_X86[k + 1]);
  for (int x = 0; x < VEC_ARG_REGS; x++) dasm_put(D, 4, MOVUPS_MX, R_SP, INT_ARG_REGS * 8 + 16 * x, x);
  dasm_put(D, 3, MOV_RR, R_SI, R_11);
  load(R_DI, v.r);
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.copyValue));
  dasm_put(D, 3, MOV_RR, R_10, R_AX);
  for (int k = 0; k < INT_ARG_REGS; k++) dasm_put(D, 4, MOV_QM, IREG_X86[k + 1], R_SP, 8 * k);
  for (int x = 0; x < VEC_ARG_REGS; x++) dasm_put(D, 4, MOVUPS_XM, x, R_SP, INT_ARG_REGS * 8 + 16 * x);
  dasm_put(D, 3, ADD_QI, R_SP, ARG_SAVE_BYTES);
  curState.stackOffset -= ARG_SAVE_BYTES;
  dasm_put(D, 3, MOV_RR, R_11, R_10);
  dasm_put(D, 2, D_LOCAL, 9);
  const int x = x86_reg(to);
  dasm_put(D, 3, MOV_QQ, x, R_11);
  dasm_put(D, 3, SHL_QI, x, 32);
  load(R_10, v.r);
  dasm_put(D, 3, OR_QQ, x, R_10);
}

void AsmGen::openVarargs(const IRInstr& in) {
  if (varargCount != -1) fatal("failed ASSERT(varargArraySize==-1)");
  int n = int32_t(in.imm());
  varargCount = n > 0 ? n : 0;
  if (!varargCount) return;
  varargArray = curState.allocSlots(2 * varargCount);
  vregs[in.a].wide = 1;
  RegLoc d = allocIReg();
  bind(in.a, d);
  dasm_put(D, 4, LEA_QM, x86_reg(d), R_SP, slotDisp(varargArray));
}

// Follows a variadic native's call, which returns nothing.
void AsmGen::closeVarargs() {
  if (varargCount == -1) fatal("failed ASSERT(varargArraySize!=-1)");
  for (int k = 0; k < varargCount; k++) {
    prepareCallLocs({});
    saveVRegs({});
    dasm_put(D, 4, LEA_QM, R_DI, R_SP, slotDisp(varargArray) + 8 * k);
    emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.releaseDynamic));
    callDone(0, 0, 0);
  }
  for (int u = 0; u < 2 * varargCount; u++) curState.setFree(RegLoc(varargArray.i + 4 * u, ISTK));
  varargCount = -1;
}

// The stores before it: the result area's address, a zero `this`, the VM and
// the argument count, then the argument copies. The dispatch entry removes
// nothing.
void AsmGen::emitDispatch(const IRInstr& in) {
  int n = int(in.imm());
  checkCallAlignment();
  emptyCallerSaved();
  saveVRegs({});
  RegLoc f = valueOf(in.a).r;
  if (f.p == IREG) {
    dasm_put(D, 4, MOV_RM, R_11, x86_reg(f), 4);
  } else {
    dasm_put(D, 4, MOV_RM, R_11, R_SP, slotDisp(f));
    dasm_put(D, 4, MOV_RM, R_11, R_11, 4);
  }
  dasm_put(D, 2, CALL_Q, R_11);
  madeCall = true;
  for (int i = 0; i < n; i++) {
    dasm_put(D, 4, LEA_QM, R_DI, R_SP, DISPATCH_HEADER + 8 * i);
    emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.releaseDynamic));
  }
  callDone(0, 0, releaseArgArea());
}
