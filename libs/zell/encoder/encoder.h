// The machine-code encoder of the Zell back end.
//
// The back end describes code as a stream of puts: a word count, a template
// number (zell/encoder/encTemplates.h) and the template's 32-bit argument
// words. A put is encoded at once into the current section through asmjit's
// x86-64 assembler, which chooses every instruction's encoding and binds the
// labels; this layer maps PC labels (numbered by the back end), local labels 1
// to 9 (forward and backward references) and global labels (whose addresses
// go to an array of the compilation) onto asmjit labels, keeps the status
// codes, and adds captures: a capture records puts instead of encoding them,
// to be replayed later, so a function's prologue can be put in front of a body
// emitted first. `dasm_link` lays the sections out and gives the code size;
// `dasm_encode` copies and relocates into the caller's block, which must lie in
// the low 2 GiB with everything its absolute addresses name.
//
// Errors are sticky status words: the class in the top byte, a detail (the
// template, label or capture index) in the low 24 bits. The first error stays
// until `dasm_setup`; later puts do nothing. Out of memory ends the process
// with exit code 1 after a log line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zell/encoder/encTemplates.h"

struct dasm_State;

enum : int32_t {
  DASM_S_OK = 0,
  DASM_S_NOMEM = 0x01000000,
  DASM_S_PHASE = 0x02000000,      // out of order: a label defined twice, a put after link, encode before it
  DASM_S_MATCH_SEC = 0x03000000,  // checkstep found another section current
  DASM_S_RANGE_I = 0x11000000,    // an immediate, address or argument count out of range
  DASM_S_RANGE_SEC = 0x12000000,
  DASM_S_RANGE_LG = 0x13000000,   // a local (1..9) or global (10 + index) label number
  DASM_S_RANGE_PC = 0x14000000,
  DASM_S_RANGE_VREG = 0x15000000, // a register number above 15
  DASM_S_UNDEF_L = 0x21000000,    // local label n (global 10 + index) referenced, never defined
  DASM_S_UNDEF_PC = 0x22000000,
  DASM_S_CAPTURE = 0x31000000,    // capture misuse; the capture index in the low bits when it is the cause
};

// One capture: the puts it recorded, each as its word count followed by the
// words. 64-bit layout of the text's 16-byte record.
struct dasm_Capture {
  uint32_t* buf;
  uint32_t size;  // bytes allocated
  uint32_t num;   // words recorded
  int32_t link;   // active: the capture active before it (-1 none); -2 inactive
};

// A state with `maxsection` sections (section 0 current); null when memory runs out.
void dasm_init(dasm_State** D, int maxsection);
void dasm_free(dasm_State* D);
// `gl` receives the address of every defined global label at encode.
void dasm_setupglobal(dasm_State* D, void** gl, unsigned maxgl);
// Resets status, labels and sections for a new stream; captures stay.
void dasm_setup(dasm_State* D);
void dasm_growpc(dasm_State* D, unsigned maxpc);

// words[0] the template, then its arguments; n counts them all.
void dasm_vput(dasm_State* D, int n, const int32_t* words);
template <class... A>
inline void dasm_put(dasm_State* D, int n, A... words) {
  const int32_t w[] = {int32_t(words)...};
  dasm_vput(D, n == int(sizeof...(A)) ? n : -1, w);
}

int dasm_link(dasm_State* D, size_t* szp);
int dasm_encode(dasm_State* D, void* buffer);
// Offset of a PC label in the encoded code; -1 used but undefined, -2 never used.
int dasm_getpclabel(dasm_State* D, unsigned pc);
// The status; else a local label still awaiting its forward definition, or a
// current section other than secmatch (-1: any). Local labels end here.
int dasm_checkstep(dasm_State* D, int secmatch);
int32_t dasm_status(const dasm_State* D);

int dasm_begincapture(dasm_State* D, int c);
int dasm_endcapture(dasm_State* D);
int dasm_replaycapture(dasm_State* D, int c);
// The capture records (for inspection); *num receives their count.
const dasm_Capture* dasm_captures(const dasm_State* D, int* num);
