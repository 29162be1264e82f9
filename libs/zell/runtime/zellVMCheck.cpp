// Consistency check of an arena: the bitmaps, the lists and the counters must
// describe the same heap. Kept apart from the allocator; tests and debugging
// call it, the hot path never does.
#include <cstdio>

#include "misc/qy_utils.h"
#include "zell/runtime/zellVM.h"

namespace {

// One buffer per thread, so a returned text lasts only until the same thread reports its next
// broken rule. Rules without a cell to name return literals instead.
thread_local char check_text[160];

const char* broken(const char* rule, uint32_t cell) {
  return sformat(check_text, "%s (cell %u)", rule, cell);
}

// Size of the lists with code c, 0 for the long list.
uint32_t size_of_code(uint16_t c) { return c <= 16 ? c : c == ZELL_LONG_LIST ? 0 : 1u << (c - 12); }

}  // namespace

// Works in two passes: a walk over the marked cells adds up the free cells and counts blocks whose
// prev is set, then a walk over the lists checks each node against the bitmaps. Comparing the two
// counts catches a block that claims a list but can't be reached from its head.
const char* ZellArena::validate() {
  ArenaInfo& in = info();
  ArenaMeta& m = meta();
  if (in.firstCell != ZELL_FIRST_CELL) return "firstCell";
  for (uint16_t bin : {m.bins1, m.bins2, m.bins3})
    if (bin && (bin < ZELL_FIRST_CELL || !isUsed(bin) || !isFree(bin))) return broken("bin block bits", bin);
  uint32_t freeSum = 0, listedBlocks = 0;
  bool topSeen = in.topSize == 0;
  for (uint32_t c = findMarked(ZELL_FIRST_CELL); c < ZELL_ARENA_CELLS;) {
    uint32_t next = findMarked(c + 1);
    if (isFree(c) && !isUsed(c)) {
      freeSum += next - c;
      if (c == in.topStart && in.topSize) {
        if (next - c != in.topSize) return broken("top run length", c);
        if (node(c)->prev) return broken("top run on a list", c);
        topSeen = true;
      } else if (node(c)->prev) {
        listedBlocks++;
      }
    }
    c = next;
  }
  if (!topSeen) return broken("top run start carries no free bit", in.topStart);
  if (freeSum != in.freeCells) return broken("freeCells differs from the free blocks", freeSum);
  uint32_t listed = 0;
  // Codes 17..23 stand for 32..2048 (17 gives 1 << 5, 23 gives 1 << 11), so the loop jumps from 23
  // to the long list's 63.
  for (uint16_t code = 1; code <= ZELL_LONG_LIST; code = code == 23 ? ZELL_LONG_LIST : code + 1) {
    uint16_t* head = headOfCodeOrNull(code);
    if (!head) continue;
    uint32_t prev = code;
    for (uint32_t c = *head; c; prev = c, c = node(c)->next) {
      // The count runs on across lists; more nodes than cells means the links loop.
      if (++listed > ZELL_ARENA_CELLS) return "list cycle";
      if (c < ZELL_FIRST_CELL || c >= ZELL_ARENA_CELLS) return broken("list node outside the arena", c);
      if (!isFree(c) || isUsed(c)) return broken("list node is not a free block", c);
      if (node(c)->prev != prev) return broken("list back link", c);
      uint32_t len = findMarked(c + 1) - c, want = size_of_code(code);
      if (len != (want ? want : node(c)->size)) return broken("list node size", c);
      // A long-list node of 40 cells passes, one of 64 belongs in a bin, and 4096 passes again
      // because the bins end at 2048.
      if (!want && (len <= 16 || (len <= 2048 && (len & (len - 1)) == 0))) return broken("long list holds an exact size", c);
    }
  }
  if (listed != listedBlocks) return broken("listed blocks missing from their lists", listedBlocks);
  return nullptr;
}
