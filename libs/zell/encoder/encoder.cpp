// The encoder's life cycle: state, sections and labels, link and encode.
#include <cstdlib>
#include <cstring>
#include <new>

#include "misc/qy_heap.h"
#include "misc/qy_log.h"
#include "zell/encoder/encState.h"

using namespace asmjit;

// Callers that do not know the size pass 0.
void enc_out_of_memory(size_t bytes) {
  debug("encoder: out of memory growing a buffer to %zu bytes", bytes);
  debug_flush();
  exit(1);
}

// With *size 0 and need 100, s goes 16, 32, 64, 128. The block may move, so the caller must store
// the result; added bytes are not initialized.
void* enc_grow(void* p, uint32_t* size, size_t need) {
  size_t s = *size ? *size : 16;
  while (s < need) s *= 2;
  // The buffer already fits. An empty one never stops here, as s starts at 16.
  if (s == *size) return p;
  // s is a size_t, so a size beyond 32 bits is caught before it would be cut short in *size.
  if (s > 0xFFFFFFFFu) enc_out_of_memory(s);
  void* np = dlrealloc(p, s);
  if (!np) enc_out_of_memory(s);
  *size = uint32_t(s);
  return np;
}

int32_t enc_status(Error e, int32_t detail) {
  switch (e) {
    case kErrorOk:
      return DASM_S_OK;
    case kErrorOutOfMemory:
    case kErrorTooLarge:
      // Does not return, so there is no fall into the next case.
      enc_out_of_memory(0);
    case kErrorLabelAlreadyBound:
      return DASM_S_PHASE | detail;
    case kErrorInvalidSection:
      return DASM_S_RANGE_SEC | detail;
    default:
      // The arguments are outside what the instruction takes (a displacement,
      // an immediate, rsp as an index).
      return DASM_S_RANGE_I | detail;
  }
}

void enc_fail(dasm_State* D, int32_t status) {
  if (D->status == DASM_S_OK) D->status = status;
}

uint32_t enc_pc_label(dasm_State* D, uint32_t pc) {
  EncPcLabel& l = D->pcs[pc];
  if (l.id == ENC_NO_LABEL) l.id = D->as.newLabel().id();
  return l.id;
}

namespace {

// Setting up asmjit's buffers fails only when memory runs out.
void check(Error e) {
  if (e != kErrorOk) enc_out_of_memory(0);
}

// Resetting detaches the assembler and drops the sections, so both are set up again. The soft
// policy lets asmjit keep memory for reuse.
void reset_code(dasm_State* D) {
  D->code.reset(ResetPolicy::kSoft);
  check(D->code.init(Environment(Arch::kX64)));
  check(D->code.attach(&D->as));
  D->sections[0] = D->code.textSection();
  // Section 0 is asmjit's own text section. The others pass their number as the order, so that
  // flattening lays them out by number.
  for (int i = 1; i < D->maxSection; i++) {
    char name[16];
    snprintf(name, sizeof name, "s%d", i);
    check(D->code.newSection(&D->sections[i], name, SIZE_MAX, SectionFlags::kNone, 16, i));
  }
  D->section = 0;
  D->linked = false;
}

}  // namespace

void dasm_init(dasm_State** D, int maxsection) {
  ASSERT(maxsection>=1 && maxsection<=ENC_MAX_SECTIONS);
  *D = new (std::nothrow) dasm_State;
  // Only a failure to allocate the state itself gives the caller null; later failures in setup end
  // the process.
  if (!*D) return;
  (*D)->maxSection = maxsection;
  dasm_setup(*D);
}

void dasm_free(dasm_State* D) {
  if (!D) return;
  // Derived from the bytes allocated, so spare records are visited too, and their buf must be null
  // or a block to free. The array given to dasm_setupglobal stays with the caller.
  int num = int(D->captureSize / sizeof(dasm_Capture));
  for (int i = 0; i < num; i++) dlfree(D->captures[i].buf);
  dlfree(D->captures);
  dlfree(D->pcs);
  dlfree(D->globalIds);
  dlfree(D->fixups);
  delete D;
}

// The pointer is kept and written by dasm_encode, so the array must hold maxgl entries and live
// until then. Known global labels are forgotten, so call this before puts that name any.
void dasm_setupglobal(dasm_State* D, void** gl, unsigned maxgl) {
  D->globals = gl;
  D->maxgl = maxgl;
  D->globalIds = static_cast<uint32_t*>(enc_grow(D->globalIds, &D->globalIdSize, sizeof(uint32_t) * maxgl));
  for (unsigned i = 0; i < maxgl; i++) D->globalIds[i] = ENC_NO_LABEL;
}

// Stored label ids belong to the code holder that reset_code clears. Every one must be dropped
// with it, or an old id could name an unrelated new label. Table sizes and buffers are kept.
void dasm_setup(dasm_State* D) {
  D->status = DASM_S_OK;
  reset_code(D);
  for (uint32_t i = 0; i < D->maxpc; i++) D->pcs[i] = EncPcLabel{ENC_NO_LABEL, 0, 0};
  for (uint32_t i = 0; i < D->maxgl; i++) D->globalIds[i] = ENC_NO_LABEL;
  for (int i = 0; i < ENC_LOCAL_LABELS; i++) D->localDef[i] = D->localFwd[i] = ENC_NO_LABEL;
  D->numFixups = 0;
}

// Never shrinks. Labels below the old limit keep their state, and the new ones start unused.
void dasm_growpc(dasm_State* D, unsigned maxpc) {
  if (maxpc <= D->maxpc) return;
  D->pcs = static_cast<EncPcLabel*>(enc_grow(D->pcs, &D->pcSize, sizeof(EncPcLabel) * size_t(maxpc)));
  for (uint32_t i = D->maxpc; i < maxpc; i++) D->pcs[i] = EncPcLabel{ENC_NO_LABEL, 0, 0};
  D->maxpc = maxpc;
}

int32_t dasm_status(const dasm_State* D) { return D->status; }

int dasm_checkstep(dasm_State* D, int secmatch) {
  if (D->status == DASM_S_OK)
    for (int i = 1; i < ENC_LOCAL_LABELS; i++)
      if (D->localFwd[i] != ENC_NO_LABEL) {
        D->status = DASM_S_UNDEF_L | i;
        break;
      }
  // Runs on errors too, so local numbers do not carry over into the next step. It must follow the
  // check above, which reads the waiting labels: an unplaced forward 3 gives 0x21000003.
  for (int i = 1; i < ENC_LOCAL_LABELS; i++) D->localDef[i] = D->localFwd[i] = ENC_NO_LABEL;
  if (D->status == DASM_S_OK && secmatch >= 0 && D->section != secmatch) D->status = DASM_S_MATCH_SEC | D->section;
  return D->status;
}

int dasm_link(dasm_State* D, size_t* szp) {
  *szp = 0;
  if (D->status != DASM_S_OK) return D->status;
  for (uint32_t i = 0; i < D->maxpc; i++)
    if (D->pcs[i].used && !D->pcs[i].defined) return D->status = DASM_S_UNDEF_PC | int32_t(i);
  for (uint32_t g = 0; g < D->maxgl; g++) {
    uint32_t id = D->globalIds[g];
    if (id != ENC_NO_LABEL && !D->code.isLabelBound(id)) return D->status = DASM_S_UNDEF_L | int32_t(10 + g);
  }
  // Layout is done once; a repeated call just reports the size again. Flattening gives the
  // sections their offsets, which links between sections need before they can be resolved.
  if (!D->linked) {
    Error e = D->code.flatten();
    if (e == kErrorOk) e = D->code.resolveUnresolvedLinks();
    if (e != kErrorOk) return D->status = enc_status(e, 0);
    D->linked = true;
  }
  *szp = D->code.codeSize();
  return DASM_S_OK;
}

namespace {

// With the block at 0x10000 and the label at offset 0x40, the word becomes 0x10040. memcpy is used
// because the immediate may be unaligned.
void patch_fixups(dasm_State* D, uint8_t* base) {
  for (uint32_t i = 0; i < D->numFixups; i++) {
    const EncFixup& f = D->fixups[i];
    uint32_t address = uint32_t(uintptr_t(base) + D->code.labelOffsetFromBase(f.label));
    memcpy(base + D->sections[f.section]->offset() + f.offset, &address, 4);
  }
}

}  // namespace

// The buffer must hold the size dasm_link reported, and must be the address the code will run at,
// since absolute addresses are computed from it.
int dasm_encode(dasm_State* D, void* buffer) {
  if (D->status != DASM_S_OK) return D->status;
  if (!D->linked) return D->status = DASM_S_PHASE;
  size_t size = D->code.codeSize();
  auto* base = static_cast<uint8_t*>(buffer);
  // Every label address written into code or data is a 32-bit word.
  if (uintptr_t(base) + size > 0x80000000u) return D->status = DASM_S_RANGE_I | 0xFFFFFF;
  Error e = D->code.relocateToBase(uint64_t(uintptr_t(base)));
  if (e == kErrorOk) e = D->code.copyFlattenedData(base, size, CopySectionFlags::kPadTargetBuffer);
  if (e != kErrorOk) return D->status = enc_status(e, 0);
  // Must come after the copy, which would otherwise put the placeholders back.
  patch_fixups(D, base);
  for (uint32_t g = 0; g < D->maxgl; g++) {
    uint32_t id = D->globalIds[g];
    // Null marks a global that no put named. For the rest, dasm_link has checked that the label is
    // bound.
    D->globals[g] = id == ENC_NO_LABEL ? nullptr : base + D->code.labelOffsetFromBase(id);
  }
  return DASM_S_OK;
}

// A defined label also gives -1 before dasm_link, because its offset depends on the section
// layout.
int dasm_getpclabel(dasm_State* D, unsigned pc) {
  if (pc >= D->maxpc) return -2;
  const EncPcLabel& l = D->pcs[pc];
  if (l.defined && D->linked) return int(D->code.labelOffsetFromBase(l.id));
  if (l.defined || l.used) return -1;
  return -2;
}
