// The block of generated code: linked, encoded into pages of the low region
// while they are writable, then made read-only and executable, so no page is
// ever both writable and executable. The block is freed with
// low_region_unmap (a ZellCode does that for the block it is given).
#pragma once

#include <cstdint>

class ZellSymbols;
struct dasm_State;

// Null after a reported error ("internal: ..."); *size receives the code size.
void* asmgen_code_block(ZellSymbols& symbols, dasm_State* D, uint32_t* size);
