// Value locations of the back end and the register and slot bookkeeping of an
// allocation state.
//
// A location (`RegLoc`, 32 bits) is an index in bits 0..29 and a place in bits
// 30..31: an integer register (allocation index 0..13, lowest first, so the
// callee-saved registers are taken last), a vector register (xmm0..xmm15), a
// 4-byte spill slot or a 16-byte spill slot (indices are byte offsets in the
// spill area). The spill area is counted in 4-byte units with one bit per unit
// in a bitmap; the unit count only grows, and the function's frame is the
// largest count any of its states reached.
//
// The values map and the death map are arrays sorted by virtual register:
// lookups are binary searches, and iteration (which eviction follows) is in
// register order, the same on every run.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"

enum RegPlace : uint32_t {
  IREG = 0,
  VREG = 1,
  ISTK = 2,
  VSTK = 3,
};

struct RegLoc {
  int32_t i : 30;  // register index or slot byte offset; -1 invalid
  uint32_t p : 2;  // RegPlace

  constexpr RegLoc() : i(-1), p(IREG) {}
  constexpr RegLoc(int32_t index, RegPlace place) : i(index), p(place) {}
  bool isValid() const { return i >= 0; }
  uint32_t word() const { return (uint32_t(i) & 0x3FFFFFFF) | uint32_t(p) << 30; }
  bool operator==(const RegLoc& o) const { return i == o.i && p == o.p; }
  bool operator!=(const RegLoc& o) const { return !(*this == o); }
};
static_assert(sizeof(RegLoc) == 4);

constexpr int MAX_IREG = 13;
constexpr int MAX_VREG = 15;
constexpr int FIRST_CALLEE_SAVED_IREG = 9;

// Integer allocation index -> x86-64 register number: rax (results), the six
// argument registers in argument order, r10, r11, then the callee-saved rbx,
// r12..r15. rsp and rbp are never allocated.
inline constexpr int8_t IREG_X86[MAX_IREG + 1] = {0, 7, 6, 2, 1, 8, 9, 10, 11, 3, 12, 13, 14, 15};

// The locations of one live virtual register: a dynamic value keeps its tag in
// `r` and its payload in `rv`; any other value leaves `rv` invalid.
struct ValueLocs {
  uint16_t reg;
  RegLoc r, rv;
};

// A register and the index of the instruction in the block after which it dies.
struct ValueDeath {
  uint16_t reg;
  int32_t index;
};

// The allocation state carried through a block and handed from block to block.
struct AsmGenState {
  DynArray<ValueLocs> values;   // sorted by reg
  DynArray<ValueDeath> deaths;  // sorted by reg
  DynArray<uint32_t> slotBits;  // one bit per 4-byte unit, set while in use
  int32_t units = 0;            // 4-byte units this state's spill area needs
  uint32_t usedIRegs = 0;       // bits 0..MAX_IREG
  uint32_t usedVRegs = 0;       // bits 0..MAX_VREG
  int32_t stackOffset = 0;      // bytes pushed for outgoing arguments; -1 before an edge fixes it

  // The entry of a register, or null.
  ValueLocs* findValue(uint16_t reg);
  const ValueLocs* findValue(uint16_t reg) const;
  // The register's entry, made with invalid locations when it has none.
  ValueLocs& addValue(uint16_t reg);
  // Removes the entry (locations are not freed); false when there was none.
  bool removeValue(uint16_t reg);

  // Replaces the death map with the block's discards (any order).
  template <class Discards>
  void setDeaths(const Discards& discards) {
    deaths.eraseAll();
    for (const auto& d : discards) setDeath(d.reg, d.index);
  }
  void setDeath(uint16_t reg, int32_t index);
  // The index after which the register dies, -1 when it outlives the block.
  int32_t deathIndex(uint16_t reg) const;

  // The highest free unit below the count, else a new one.
  RegLoc allocISlot();
  // Two adjacent units (the halves of a dynamic value or an 8-byte value):
  // the highest free pair below the count, else two new ones.
  RegLoc allocDSlot();
  // Four free units at a multiple of 4, lowest first, else four new ones after
  // rounding the count up to a multiple of 4.
  RegLoc allocVSlot();
  // n contiguous units, first fit from unit 0; invalid for n <= 0.
  RegLoc allocSlots(int n);

  // A register, one unit (ISTK) or four (VSTK); invalid locations are ignored.
  void setUsed(RegLoc l);
  void setFree(RegLoc l);
  bool isIRegUsed(int r) const { return usedIRegs >> r & 1; }
  bool isVRegUsed(int r) const { return usedVRegs >> r & 1; }
  bool isUnitUsed(int unit) const;
  bool areUnitsFree(int unit, int n) const;

 private:
  void markUnits(int unit, int n, bool used);
};
