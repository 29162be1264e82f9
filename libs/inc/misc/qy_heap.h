// The one heap of the program, shared with the game-logic module, Squirrel, ImGui
// and PhysicsFS. Every block is 16-byte aligned and lies in the low 2 GiB of the
// address space, so engine heap addresses fit in 32 bits (the Zell runtime packs
// them into 32-bit fields).
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
void* dlmalloc(size_t n);
// Null allocates; a count of 0 frees and gives null; on failure the old block stays valid.
void* dlrealloc(void* p, size_t n);
void dlfree(void* p);
}

// Raw pages from the low region for allocators that manage their own memory
// (script heap arenas, the JIT's code memory). `executable` maps them RWX.
void* low_region_map(size_t bytes, bool executable = false);
void low_region_unmap(void* p, size_t bytes);
// Pages mapped above become read-only and executable (`executable`), or
// read-write again; never both writable and executable. False on failure.
bool low_region_protect(void* p, size_t bytes, bool executable);

// True when the address fits a 32-bit packed pointer field.
inline bool is_low_address(const void* p) { return reinterpret_cast<uintptr_t>(p) < 0x80000000u; }
