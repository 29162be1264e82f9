// The script heap and the VM.
//
// A ZellVM is one run of a compiled program; everything a script makes lives in
// the VM's heap and goes away with the VM. Small blocks come from 1 MiB arenas of
// 16-byte cells. An arena is aligned to its size, so an address finds its arena
// and its cell with two masks. All bookkeeping lives inside the arena:
// - two bitmaps, one bit per cell: in-use at byte 0, free at byte 8192; a block
//   is known only by its first cell (used: 1/0, free: 0/1, bin block: 1/1) and a
//   free block reaches to the next cell that carries a bit;
// - the first 64 bits of each bitmap belong to header cells that never carry a
//   block, so they hold the counters (ArenaInfo) and the bin cells (ArenaMeta);
// - free blocks carry their list links in their first cell (ListNode), with the
//   list heads in three one-cell bin blocks.
// New blocks are bumped off the top run while it holds at least half of the free
// cells; frees only flip two bits, and sweeps merge neighbours later, a bounded
// number of cells per request. Blocks of 512 KiB and more come from the shared
// heap and are tracked per VM.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "cont/qy_dynArray.h"

struct ZellCode;
struct ZellString;
struct ZellArray;
struct ZellTable;
struct ZellClosure;
struct ZellOuter;
struct ZellNativeInst;
struct ZellClassDesc;
struct ZellFuncDesc;
struct ZellTimerBox;
struct ZellVec4fBox;

constexpr uint32_t ZELL_ARENA_BYTES = 0x100000;
constexpr uint32_t ZELL_CELL_BYTES = 16;
constexpr uint32_t ZELL_FIRST_CELL = 1024;              // header cells; also the header's cell count
constexpr uint32_t ZELL_ARENA_CELLS = ZELL_FIRST_CELL * 64;  // 65536
constexpr uint32_t ZELL_USABLE_CELLS = ZELL_ARENA_CELLS - ZELL_FIRST_CELL;
constexpr uint32_t ZELL_LARGE_BYTES = 0x80000;          // from here on a block bypasses the arenas
constexpr uint16_t ZELL_LONG_LIST = 63;                 // list code of the long list

// Counters in the first four 16-bit words of the in-use bitmap.
struct ArenaInfo {
  uint16_t firstCell;  // always ZELL_FIRST_CELL
  uint16_t freeCells;  // free cells, bin blocks excluded
  uint16_t topStart;   // first cell of the top run (meaningless while topSize is 0)
  uint16_t topSize;
};

// The first four 16-bit words of the free bitmap.
struct ArenaMeta {
  uint16_t bins1;        // bin block for exact sizes 1..8 (cell index, 0 = not made)
  uint16_t bins2;        // exact sizes 9..16
  uint16_t bins3;        // powers of two 32..2048, then the long list
  uint16_t sweepCursor;  // where the next sweep starts, 0 = at firstCell
};

// First cell of a free block. prev: 0 off any list, 1..23 or 63 the list code of
// a list's first node, otherwise the previous node's cell (>= 1024).
struct ListNode {
  uint16_t prev;
  uint16_t next;
  uint16_t size;  // long list only
};

struct ZellArena {
  // The header cells' own bits are never read as bitmap, so their words hold
  // ArenaInfo and ArenaMeta.
  union {
    uint32_t used[ZELL_ARENA_CELLS / 32];
    ArenaInfo usedHead;
  };
  union {
    uint32_t free[ZELL_ARENA_CELLS / 32];
    ArenaMeta freeHead;
  };

  static ZellArena* create();
  static ZellArena* of(const void* p) { return reinterpret_cast<ZellArena*>(uintptr_t(p) & ~uintptr_t(ZELL_ARENA_BYTES - 1)); }
  static uint32_t cellOf(const void* p) { return uint32_t(uintptr_t(p) >> 4) & 0xFFFF; }
  void destroy();

  ArenaInfo& info() { return usedHead; }
  ArenaMeta& meta() { return freeHead; }
  void* cellToPtr(uint32_t c) { return reinterpret_cast<char*>(this) + size_t(c) * ZELL_CELL_BYTES; }
  ListNode* node(uint32_t c) { return static_cast<ListNode*>(cellToPtr(c)); }

  void* alloc(uint32_t bytes);
  void release(void* p, uint32_t bytes);
  // Full consistency check of bitmaps, lists and counters; the text of the first
  // broken rule, or null. For tests and debugging, never on the hot path.
  const char* validate();

  // Bits (the bin and sweep code works on cell indices).
  bool isUsed(uint32_t c) const { return used[c >> 5] >> (c & 31) & 1; }
  bool isFree(uint32_t c) const { return free[c >> 5] >> (c & 31) & 1; }
  void setUsed(uint32_t c, bool on);
  void setFree(uint32_t c, bool on);

 private:
  void* cutTop(uint32_t k);
  void* takeFromBins(uint32_t k);
  void* takeWithSweep(uint32_t k);
  void* takeBestFit(uint32_t k);
  void* popExact(uint16_t* head, uint32_t k);
  bool splitLarger(uint32_t k);
  uint16_t* findLarger(uint32_t k, uint32_t* size);
  void makeBinBlockFromTop(uint16_t* bin);
  void sweep(uint32_t budget);
  void addToBins(uint32_t start, uint32_t n);
  void pushNode(uint32_t start, uint32_t n);
  void unlink(uint32_t c);
  uint16_t* headFor(uint32_t n, uint16_t* code);
  uint16_t* headOfCode(uint16_t code);
  uint16_t* headOfCodeOrNull(uint16_t code);
  uint32_t findFreeStart(uint32_t from) const;
  uint32_t findMarked(uint32_t from) const;
};
static_assert(sizeof(ListNode) <= ZELL_CELL_BYTES);

// Lookup key of the intern set: a text not yet made into a string.
struct ZellStrKey {
  const char* chars;
  int len;
  uint32_t hash;
};
struct ZellStrHash {
  using is_transparent = void;
  size_t operator()(const ZellString* s) const;
  size_t operator()(const ZellStrKey& k) const { return k.hash; }
};
struct ZellStrEq {
  using is_transparent = void;
  bool operator()(const ZellString* a, const ZellString* b) const;
  bool operator()(const ZellStrKey& a, const ZellString* b) const;
  bool operator()(const ZellString* a, const ZellStrKey& b) const { return (*this)(b, a); }
};

struct ZellVM {
  ZellCode* code;
  void* user;                                  // the host's per-run state
  std::unordered_set<void*> largeBlocks;       // blocks of ZELL_LARGE_BYTES and more
  void* scratch;
  uint32_t scratchSize;
  std::unordered_set<ZellString*, ZellStrHash, ZellStrEq> strings;  // interned; holds no reference
  DynArray<ZellArena*> arenas;                 // creation order, oldest tried first

  static ZellVM* create(ZellCode* code);
  void destroy();

  void* allocSmall(uint32_t bytes);
  void freeSmall(void* p, uint32_t bytes);
  void* allocGeneric(uint32_t bytes);
  void freeGeneric(void* p, uint32_t bytes);
  ZellTimerBox* allocInt64(int64_t v);
  static void freeInt64(ZellTimerBox* box);
  ZellVec4fBox* allocVec4f(__m128 v);
  static void freeVec4f(ZellVec4fBox* box);
  ZellNativeInst* allocNativeInst(ZellClassDesc* cls, void* native);
  void freeNativeInst(ZellNativeInst* inst);
  void* getScratch(uint32_t n);

  // Strings (zellString.cpp).
  static uint32_t stringHash(const char* bytes, int len);
  ZellString* newString(const char* text, int len);
  ZellString* concatStrings(ZellString* a, ZellString* b);
  void freeString(ZellString* s);

  // Containers (zellArray.cpp, zellTable.cpp, zellClosure.cpp).
  ZellArray* newArray(int capacity);
  ZellTable* newTable(int size);
  ZellClosure* newClosure(const ZellFuncDesc* desc);
  ZellOuter* newOuter(uint32_t typeWord);
};

// The game's start-up calls this once; the runtime needs no start-up work.
void zell_startup_hook();
