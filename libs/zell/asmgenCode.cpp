/*
 * Links the assembler state to learn its size, encodes it into a fresh mapping and then switches
 * the protection, in that order. A failure after mapping unmaps the block, and *size stays 0 until
 * every step has succeeded.
 */
#include "zell/asmgenCode.h"

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "zell/diagnostics.h"
#include "zell/encoder/encoder.h"

void* asmgen_code_block(ZellSymbols& symbols, dasm_State* D, uint32_t* size) {
  *size = 0;
  size_t linked = 0;
  int status = dasm_link(D, &linked);
  if (status != DASM_S_OK) {
    report_error(symbols, nullptr, "internal: dasm_link error code %08X", status);
    return nullptr;
  }
  debug("code size: %d", int(linked));
  // With nothing linked, one byte is still mapped while *size reports 0; both unmaps need this
  // same length.
  size_t mapped = linked ? linked : 1;
  void* block = low_region_map(mapped);
  if (!block) {
    report_error(symbols, nullptr, "internal: can't allocate memory for generated code");
    return nullptr;
  }
  status = dasm_encode(D, block);
  if (status != DASM_S_OK) {
    report_error(symbols, nullptr, "internal: dasm_encode error code %08X", status);
    low_region_unmap(block, mapped);
    return nullptr;
  }
  if (!low_region_protect(block, mapped, true)) {
    report_error(symbols, nullptr, "internal: can't switch page flags on generated code");
    low_region_unmap(block, mapped);
    return nullptr;
  }
  *size = uint32_t(linked);
  return block;
}
