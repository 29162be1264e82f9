// The frame of a compiled function, the run-time error sequence, the calls
// generated code makes into the runtime, and the constants of the data section.
//
// Frame, from high to low addresses: the caller's stack arguments from
// [rbp+16], the return address, the caller's rbp at [rbp], the callee-saved
// registers the body used (rbx, r12 .. r15 in allocation order), then the spill
// area, whose size keeps rsp 16-aligned whenever the body calls out. Spill
// slots are addressed from rsp, so a slot keeps its address only while
// `stackOffset` counts what was pushed since.
#include <cstring>

#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/diagnostics.h"
#include "zell/encoder/encoder.h"
#include "zell/symbols.h"

namespace {


constexpr const char* RUNTIME_ERROR_FORMAT = "%s(%d,%d): ERROR: %s";

// The address of host code or data as a 32-bit immediate; the program is not
// position-independent, so it lies in the low 2 GiB.
int32_t low_address(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  ASSERT(a<0x80000000u);
  return int32_t(a);
}

}  // namespace

int AsmGen::newLabel() {
  dasm_growpc(D, unsigned(pcLabels + 1));
  return pcLabels++;
}

int AsmGen::constLabel(const uint32_t* words, int n) {
  for (const Const& c : consts)
    if (c.n == n && !memcmp(c.words, words, sizeof(uint32_t) * size_t(n))) return c.label;
  Const c{{}, n, newLabel()};
  memcpy(c.words, words, sizeof(uint32_t) * size_t(n));
  consts.push(c);
  return c.label;
}

int AsmGen::textLabel(const char* text) { return textLabel(text, int32_t(strlen(text))); }

int AsmGen::textLabel(const char* bytes, int32_t length) {
  for (const Text& t : texts)
    if (t.length == length && !memcmp(t.text, bytes, size_t(length))) return t.label;
  const char* copy = length ? symbols->copyString(bytes, length).chars : "";
  texts.push(Text{copy, length, newLabel()});
  return texts.back().label;
}

void AsmGen::flushConstants() {
  if (flushedConsts == consts.num && flushedTexts == texts.num) return;
  dasm_put(D, 2, D_SECTION, 0);
  dasm_put(D, 2, D_ALIGN, 16);
  for (; flushedConsts < consts.num; flushedConsts++) {
    const Const& c = consts[flushedConsts];
    dasm_put(D, 2, D_ALIGN, c.n == 4 ? 16 : 4);
    dasm_put(D, 2, D_PCLABEL, c.label);
    for (int i = 0; i < c.n; i++) dasm_put(D, 2, D_DD, c.words[i]);
  }
  for (; flushedTexts < texts.num; flushedTexts++) {
    const Text& t = texts[flushedTexts];
    dasm_put(D, 2, D_PCLABEL, t.label);
    for (int32_t i = 0; i < t.length; i++) dasm_put(D, 2, D_DB, uint8_t(t.text[i]));
    dasm_put(D, 2, D_DB, 0);
  }
  dasm_put(D, 2, D_SECTION, 1);
}

void AsmGen::emitRuntimeCall(const void* entry) {
  madeCall = true;
  int pad = (16 - (curState.stackOffset & 15)) & 15;
  if (pad) dasm_put(D, 3, SUB_QI, R_SP, pad);
  dasm_put(D, 3, MOV_RI, R_11, low_address(entry));
  dasm_put(D, 2, CALL_Q, R_11);
  if (pad) dasm_put(D, 3, ADD_QI, R_SP, pad);
}

void AsmGen::emitThrow(const char* message) {
  const AstNode* n = curPos;
  bool placed = n && n->file >= 0;
  char file[DIAG_PATH_MAX + 1];
  if (placed) {
    NameSlice path = symbols->module(n->file).path;
    snprintf(file, sizeof file, "%.*s", int(path.length), path.chars ? path.chars : "");
  } else {
    strcpy(file, "UNKNOWN");
  }
  madeCall = true;
  int pad = (16 - (curState.stackOffset & 15)) & 15;
  if (pad) dasm_put(D, 3, SUB_QI, R_SP, pad);
  dasm_put(D, 3, MOV_RL, R_DI, textLabel(RUNTIME_ERROR_FORMAT));
  dasm_put(D, 3, MOV_RL, R_SI, textLabel(file));
  dasm_put(D, 3, MOV_RI, R_DX, placed ? int32_t(n->line) : 0);
  dasm_put(D, 3, MOV_RI, R_CX, placed ? int32_t(n->column) : 0);
  dasm_put(D, 3, MOV_RL, R_8, textLabel(message));
  dasm_put(D, 3, XOR_RR, R_AX, R_AX);  // no vector arguments to the variadic call
  dasm_put(D, 3, MOV_RI, R_11, low_address(reinterpret_cast<const void*>(&fatal)));
  dasm_put(D, 2, CALL_Q, R_11);
  dasm_put(D, 1, INT3);
}

void AsmGen::dropRef(RegLoc l) {
  // rdi receives the object for the call; a slot-resident reference is read
  // into it directly.
  RegLoc r = l;
  if (l.p != IREG) {
    r = allocIReg();
    emitMove(r, l, false);
  }
  int x = x86_reg(r);
  dasm_put(D, 3, TEST_RR, x, x);
  dasm_put(D, 3, JCC_LF, CC_E, 4);
  dasm_put(D, 3, DEC_M, x, 0);
  dasm_put(D, 3, JCC_LF, CC_NE, 4);
  // Only the path that frees moves values out and back, so both paths end
  // with every value where it was.
  prepareCallLocs({r});
  saveVRegs({});
  emitRuntimeCall(reinterpret_cast<const void*>(ASM_RUNTIME.releaseRef));
  callDone(0, 0, 0);
  restoreAfterCall();
  dasm_put(D, 2, D_LOCAL, 4);
  if (r != l) curState.setFree(r);
}

void AsmGen::destroyValue(uint16_t reg) {
  if (reg == IR_VM_REG || reg == IR_BP_REG) return;
  ValueLocs* v = curState.findValue(reg);
  if (!v) return;
  uint32_t type = regType(reg);
  if (isRefCountedType(type)) {
    dropRef(v->r);
  } else if (type == RST_DYNAMIC) {
    // Bit 31: a counted payload; else 0x100 a vec4f box, 0x20 a timer box.
    int tag = intOperand(reg);
    dasm_put(D, 3, TEST_RI, tag, ZT_COPIED_PAYLOADS);
    dasm_put(D, 3, JCC_LF, CC_E, 7);
    dasm_put(D, 3, JCC_LF, CC_S, 6);
    dasm_put(D, 3, TEST_RI, tag, 0x100);
    freeTemps();
    dasm_put(D, 3, JCC_LF, CC_E, 5);
    const void* vec4fEntry = reinterpret_cast<const void*>(ASM_RUNTIME.freeVec4f);
    for (const void* entry : {vec4fEntry, reinterpret_cast<const void*>(ASM_RUNTIME.freeInt64)}) {
      prepareCallLocs({valueOf(reg).rv});
      saveVRegs({});
      emitRuntimeCall(entry);
      callDone(0, 0, 0);
      restoreAfterCall();
      dasm_put(D, 2, JMP_LF, 7);
      dasm_put(D, 2, D_LOCAL, entry == vec4fEntry ? 5 : 6);
    }
    dropRef(valueOf(reg).rv);
    dasm_put(D, 2, D_LOCAL, 7);
  }
  v = curState.findValue(reg);
  freeValueLoc(v->r, isWide(reg));
  freeLoc(v->rv);
  curState.removeValue(reg);
}
