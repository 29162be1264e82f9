// The encoder's state record, shared by its source files only.
#pragma once

#include <asmjit/x86.h>

#include "zell/encoder/encoder.h"

constexpr uint32_t ENC_NO_LABEL = asmjit::Globals::kInvalidId;
constexpr int ENC_MAX_SECTIONS = 8;
constexpr int ENC_LOCAL_LABELS = 10;  // 1..9; global label g reports as 10 + g
constexpr uint32_t ENC_PLACEHOLDER = 0x7FFFFFFF;  // an address immediate until encode

struct EncPcLabel {
  uint32_t id;      // asmjit label, ENC_NO_LABEL until first named
  uint8_t used;     // referenced by a branch, an address or data
  uint8_t defined;
};

// A 32-bit immediate that receives a label's address at encode.
struct EncFixup {
  uint32_t section;
  uint32_t offset;  // of the immediate within its section
  uint32_t label;
};

struct dasm_State {
  int32_t status = DASM_S_OK;
  dasm_Capture* captures = nullptr;
  uint32_t captureSize = 0;  // bytes
  int32_t activeCapture = -1;

  int32_t maxSection = 0;
  int32_t section = 0;
  asmjit::CodeHolder code;
  asmjit::x86::Assembler as;
  asmjit::Section* sections[ENC_MAX_SECTIONS] = {};
  bool linked = false;

  EncPcLabel* pcs = nullptr;
  uint32_t pcSize = 0;  // bytes
  uint32_t maxpc = 0;
  void** globals = nullptr;
  uint32_t maxgl = 0;
  uint32_t* globalIds = nullptr;
  uint32_t globalIdSize = 0;
  uint32_t localDef[ENC_LOCAL_LABELS];  // the last definition of each local label
  uint32_t localFwd[ENC_LOCAL_LABELS];  // the label forward references wait for
  EncFixup* fixups = nullptr;
  uint32_t fixupSize = 0;
  uint32_t numFixups = 0;
};

// Grows a buffer by doubling from 16 bytes until `need` bytes fit; out of
// memory ends the process with exit code 1.
void* enc_grow(void* p, uint32_t* size, size_t need);
[[noreturn]] void enc_out_of_memory(size_t bytes);
// A status for an asmjit error; out of memory ends the process.
int32_t enc_status(asmjit::Error e, int32_t detail);
// Sets the status unless an earlier error holds it.
void enc_fail(dasm_State* D, int32_t status);
// The asmjit label of PC label pc, made on first use; the range is checked by the caller.
uint32_t enc_pc_label(dasm_State* D, uint32_t pc);
