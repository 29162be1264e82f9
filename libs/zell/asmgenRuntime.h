// The runtime entry points generated code calls: plain functions of the
// System V convention, reached through an absolute address.
#pragma once

#include <cstdint>

struct ZellRefCounted;
struct ZellVec4fBox;
struct ZellTimerBox;
struct ZellDynamic;

struct AsmRuntime {
  void (*releaseRef)(ZellRefCounted* o);  // the count has reached zero
  void (*freeVec4f)(ZellVec4fBox* box);
  void (*freeInt64)(ZellTimerBox* box);
  // The payload of a copy: one more reference or a new box.
  uint32_t (*copyValue)(uint32_t tag, uint32_t payload);
  // Drops what the dynamic value at the address owns.
  void (*releaseDynamic)(ZellDynamic* v);
};

extern const AsmRuntime ASM_RUNTIME;

// Tag bits of the dynamic payloads a copy must duplicate: counted (bit 31), a
// vec4f box (0x100), a timer box (0x20).
constexpr int32_t ZT_COPIED_PAYLOADS = int32_t(0x80000120);
