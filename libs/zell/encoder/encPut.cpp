// The put: one template with its argument words, recorded by the active
// capture or encoded at once through asmjit.
#include <cstring>

#include "zell/encoder/encState.h"

using namespace asmjit;

namespace {

struct TemplateInst {
  InstId inst;
};

// Built from the same list as EncTemplate and ENC_TEMPLATE_KINDS, so a template number indexes all
// three. kIdNone marks a directive or a template whose instruction comes from its condition code.
constexpr TemplateInst TEMPLATE_INST[ENC_TEMPLATE_COUNT] = {
#define ZELL_ENC_INST(name, inst, k1, k2, k3) {x86::Inst::kId##inst},
    ZELL_ENC_TEMPLATES(ZELL_ENC_INST)
#undef ZELL_ENC_INST
};

// One put being turned into asmjit operands.
struct PutDecoder {
  dasm_State* D;
  int32_t tpl;
  const int32_t* args;
  // Index of the next unread argument word. Operands must be decoded in template order, since a
  // kind advances this by enc_kind_words(kind).
  int at = 0;
  int32_t status = DASM_S_OK;
  InstId inst = x86::Inst::kIdNone;
  uint32_t fixupLabel = ENC_NO_LABEL;

  int32_t next() { return args[at++]; }
  // Keeps the first failure. Decoding goes on afterwards with masked values or ENC_NO_LABEL, so
  // status must be tested before the results are emitted or bound.
  void fail(int32_t s) {
    if (status == DASM_S_OK) status = s;
  }
  uint32_t reg() {
    int32_t r = next();
    if (r < 0 || r > 15) fail(DASM_S_RANGE_VREG | tpl);
    return uint32_t(r) & 15;
  }
  uint64_t address() {
    int32_t a = next();
    // Sign-extended as a 32-bit displacement: only the low 2 GiB are addressable.
    if (a < 0) fail(DASM_S_RANGE_I | tpl);
    return uint64_t(uint32_t(a));
  }
  uint32_t pcLabel(bool defining);
  uint32_t localLabel(bool forward);
  uint32_t globalLabel();
  x86::Mem memory(uint32_t size);
  x86::Mem indexed(uint32_t size);
  Operand operand(EncKind k);
};

// Besides naming the label, this marks it used or defined; dasm_link compares the two flags to
// find labels that were used but not placed. Forward references need no list here, because the
// asmjit label exists from its first mention.
uint32_t PutDecoder::pcLabel(bool defining) {
  int32_t pc = next();
  if (pc < 0 || uint32_t(pc) >= D->maxpc) {
    // The mask keeps the error class in the top byte intact for negative numbers: pc -1 gives
    // 0x14FFFFFF.
    fail(DASM_S_RANGE_PC | (pc & 0xFFFFFF));
    return ENC_NO_LABEL;
  }
  EncPcLabel& l = D->pcs[pc];
  if (defining && l.defined) fail(DASM_S_PHASE | pc);
  (defining ? l.defined : l.used) = 1;
  return enc_pc_label(D, uint32_t(pc));
}

// Forward references to n share one waiting label, made by the first of them and bound by
// define_local. A backward reference takes the last definition and fails if there is none in the
// current step.
uint32_t PutDecoder::localLabel(bool forward) {
  int32_t n = next();
  if (n < 1 || n > 9) {
    fail(DASM_S_RANGE_LG | (n & 0xFFFFFF));
    return ENC_NO_LABEL;
  }
  if (forward) {
    if (D->localFwd[n] == ENC_NO_LABEL) D->localFwd[n] = D->as.newLabel().id();
    return D->localFwd[n];
  }
  if (D->localDef[n] == ENC_NO_LABEL) fail(DASM_S_UNDEF_L | n);
  return D->localDef[n];
}

uint32_t PutDecoder::globalLabel() {
  int32_t g = next();
  if (g < 0 || uint32_t(g) >= D->maxgl) {
    fail(DASM_S_RANGE_LG | ((10 + g) & 0xFFFFFF));
    return ENC_NO_LABEL;
  }
  if (D->globalIds[g] == ENC_NO_LABEL) D->globalIds[g] = D->as.newLabel().id();
  return D->globalIds[g];
}

x86::Mem PutDecoder::memory(uint32_t size) {
  // Read in its own statement because C++ does not fix the evaluation order of arguments within
  // one call, and both reads advance `at`.
  uint32_t base = reg();
  return x86::ptr(x86::gpq(base), next(), size);
}

x86::Mem PutDecoder::indexed(uint32_t size) {
  uint32_t base = reg();
  uint32_t index = reg();
  // Scale as a power of two: 3 means index * 8. It is read before the call so that the
  // displacement is the last word taken.
  int32_t shift = next();
  if (shift < 0 || shift > 3) fail(DASM_S_RANGE_I | tpl);
  if (index == R_SP) fail(DASM_S_RANGE_VREG | tpl);  // rsp can't index
  return x86::ptr(x86::gpq(base), x86::gpq(index), uint32_t(shift) & 3, next(), size);
}

Operand PutDecoder::operand(EncKind k) {
  switch (k) {
    case K_NONE: return Operand();
    case K_R8: return x86::gpb(reg());
    case K_R32: return x86::gpd(reg());
    case K_R64: return x86::gpq(reg());
    case K_X: return x86::xmm(reg());
    case K_CL: return x86::cl;
    case K_M8: return memory(1);
    case K_M32: return memory(4);
    case K_M64: return memory(8);
    case K_M128: return memory(16);
    case K_MI32: return indexed(4);
    case K_MI64: return indexed(8);
    case K_MA32: return x86::dword_ptr(address());
    case K_MA64: return x86::qword_ptr(address());
    // The offset is sign-extended, so -8 becomes 0xFFFFFFFFFFFFFFF8 and reaches below the thread
    // pointer. The _abs form asks for an absolute address, as one relative to rip would not be an
    // offset from fs.
    case K_MT64: {
      x86::Mem m = x86::qword_ptr_abs(uint64_t(int64_t(next())));
      m.setSegment(x86::fs);
      return m;
    }
    case K_MP32: return x86::dword_ptr(Label(pcLabel(false)));
    case K_MP128: return x86::xmmword_ptr(Label(pcLabel(false)));
    case K_I8: {
      int32_t v = next();
      if (v < -128 || v > 127) fail(DASM_S_RANGE_I | tpl);
      return Imm(v);
    }
    case K_I32: return Imm(next());
    // Replaces the kIdNone that put_instruction loaded from the table; the empty result is not an
    // operand and must not take a slot.
    case K_CC: {
      int32_t cc = next();
      if (cc < 0 || cc > 15) fail(DASM_S_RANGE_I | tpl);
      x86::CondCode c = x86::CondCode(cc & 15);
      inst = tpl == SETCC_B ? x86::Inst::setccFromCond(c) : x86::Inst::jccFromCond(c);
      return Operand();
    }
    case K_LPC: return Label(pcLabel(false));
    case K_LF: return Label(localLabel(true));
    case K_LB: return Label(localLabel(false));
    case K_LG: return Label(globalLabel());
    // The address is unknown until encode. The large placeholder makes asmjit choose a full 32-bit
    // immediate, which put_instruction notes as a fixup and patch_fixups overwrites.
    case K_IPC:
      fixupLabel = pcLabel(false);
      return Imm(int32_t(ENC_PLACEHOLDER));
    case K_KIND_COUNT: break;
  }
  return Operand();
}

void bind(dasm_State* D, uint32_t label, int32_t detail) {
  if (label == ENC_NO_LABEL) return;
  enc_fail(D, enc_status(D->as.bind(Label(label)), detail));
}

// Binds the label that forward references were waiting for, or a new one. Clearing the forward
// slot lets the number be reused: a later forward reference to 1 gets a new label for the next
// definition of 1, while backward references find this one.
void define_local(dasm_State* D, int32_t n) {
  if (n < 1 || n > 9) return enc_fail(D, DASM_S_RANGE_LG | (n & 0xFFFFFF));
  uint32_t label = D->localFwd[n] != ENC_NO_LABEL ? D->localFwd[n] : D->as.newLabel().id();
  D->localFwd[n] = ENC_NO_LABEL;
  D->localDef[n] = label;
  bind(D, label, n);
}

void define_global(dasm_State* D, PutDecoder& p) {
  uint32_t label = p.globalLabel();
  if (p.status != DASM_S_OK) return enc_fail(D, p.status);
  // The detail counts globals from 10, after the local labels: defining global 2 twice gives
  // 0x0200000C.
  if (D->code.isLabelBound(label)) return enc_fail(D, DASM_S_PHASE | (10 + p.args[0]));
  bind(D, label, 10 + p.args[0]);
}

void set_section(dasm_State* D, int32_t n) {
  if (n < 0 || n >= D->maxSection) return enc_fail(D, DASM_S_RANGE_SEC | (n & 0xFFFFFF));
  // Must follow asmjit's current section, since fixups store this number and dasm_checkstep
  // compares it.
  D->section = n;
  enc_fail(D, enc_status(D->as.section(D->sections[n]), n));
}

void put_directive(dasm_State* D, PutDecoder& p) {
  int32_t arg = p.args[0];
  switch (p.tpl) {
    case D_SECTION: return set_section(D, arg);
    case D_ALIGN:
      // arg & (arg - 1) is zero just for powers of two: 16 & 15 is 0, while 48 & 47 is 32 and is
      // refused.
      if (arg <= 0 || (arg & (arg - 1)) || arg > 64) return enc_fail(D, DASM_S_RANGE_I | p.tpl);
      return enc_fail(D, enc_status(D->as.align(AlignMode::kCode, uint32_t(arg)), p.tpl));
    case D_PCLABEL: {
      uint32_t label = p.pcLabel(true);
      if (p.status != DASM_S_OK) return enc_fail(D, p.status);
      return bind(D, label, arg);
    }
    case D_LOCAL: return define_local(D, arg);
    case D_GLOBAL: return define_global(D, p);
    case D_DD: return enc_fail(D, enc_status(D->as.embedUInt32(uint32_t(arg)), p.tpl));
    case D_DB: return enc_fail(D, enc_status(D->as.embedUInt8(uint8_t(arg)), p.tpl));
    // A 32-bit label address in data. asmjit keeps its own relocation for it and writes the
    // address in relocateToBase, so it needs no EncFixup.
    case D_DDPC: {
      uint32_t label = p.pcLabel(false);
      if (p.status != DASM_S_OK) return enc_fail(D, p.status);
      return enc_fail(D, enc_status(D->as.embedLabel(Label(label), 4), p.tpl));
    }
    default: break;
  }
}

void put_instruction(dasm_State* D, PutDecoder& p) {
  const EncTemplateKinds& k = ENC_TEMPLATE_KINDS[p.tpl];
  p.inst = TEMPLATE_INST[p.tpl].inst;
  Operand ops[3];
  int n = 0;
  // Operands are packed from the front: SETCC_B has kinds K_CC, K_R8, and its register lands in
  // ops[0]. The condition is still decoded, to consume its word and set p.inst. Slots left over
  // stay empty operands.
  for (EncKind kind : k.kinds)
    if (kind != K_NONE && kind != K_CC) ops[n++] = p.operand(kind);
    else if (kind == K_CC) p.operand(kind);
  if (p.status != DASM_S_OK) return enc_fail(D, p.status);
  Error e = D->as.emit(p.inst, ops[0], ops[1], ops[2]);
  if (e != kErrorOk) return enc_fail(D, enc_status(e, p.tpl));
  if (p.fixupLabel == ENC_NO_LABEL) return;
  // The immediate is the last four bytes of the instruction just emitted, hence offset() - 4. A
  // five-byte mov at 0x20 ends at 0x25, and its immediate starts at 0x21. A template using K_IPC
  // must keep the immediate last.
  D->fixups = static_cast<EncFixup*>(enc_grow(D->fixups, &D->fixupSize, sizeof(EncFixup) * (D->numFixups + 1)));
  D->fixups[D->numFixups++] = EncFixup{uint32_t(D->section), uint32_t(D->as.offset() - 4), p.fixupLabel};
}

// Appends the count and then the words, so a reader can step from put to put. Three words recorded
// into an empty capture need 16 bytes and leave num at 4. The buffer may move when it grows.
void record(dasm_State* D, int n, const int32_t* words) {
  dasm_Capture& c = D->captures[D->activeCapture];
  size_t need = sizeof(uint32_t) * (size_t(c.num) + 1 + size_t(n));
  if (need > c.size) c.buf = static_cast<uint32_t*>(enc_grow(c.buf, &c.size, need));
  c.buf[c.num] = uint32_t(n);
  memcpy(c.buf + c.num + 1, words, sizeof(uint32_t) * size_t(n));
  c.num += uint32_t(n) + 1;
}

}  // namespace

void dasm_vput(dasm_State* D, int n, const int32_t* words) {
  // Recording comes before the status, link and argument checks, so the words of a captured put
  // are stored unchecked.
  if (D->activeCapture >= 0 && n >= 1) return record(D, n, words);
  if (D->status != DASM_S_OK) return;
  if (D->linked) return enc_fail(D, DASM_S_PHASE);
  // n includes the template word: MOV_RM takes one word for its register and two for its memory
  // operand, so n must be 4. The -1 that dasm_put passes for a wrong count also fails here.
  if (n < 1 || words[0] < 0 || words[0] >= ENC_TEMPLATE_COUNT || ENC_TEMPLATE_KINDS[words[0]].words != n - 1)
    return enc_fail(D, DASM_S_RANGE_I | (n >= 1 ? words[0] & 0xFFFFFF : 0));
  PutDecoder p{D, words[0], words + 1, 0, DASM_S_OK, x86::Inst::kIdNone, ENC_NO_LABEL};
  // Conditional templates also have kIdNone in the table; their leading K_CC tells them from
  // directives.
  if (TEMPLATE_INST[p.tpl].inst == x86::Inst::kIdNone && ENC_TEMPLATE_KINDS[p.tpl].kinds[0] != K_CC)
    return put_directive(D, p);
  put_instruction(D, p);
}
