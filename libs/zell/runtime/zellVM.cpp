// The script heap: arenas of 16-byte cells (see zellVM.h for the layout), large
// blocks, boxes and the scratch buffer.
#include "zell/runtime/zellVM.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "zell/runtime/zellStackLimit.h"
#include "zell/runtime/zellValue.h"

namespace {

constexpr uint32_t kEnd = ZELL_ARENA_CELLS;

uint32_t cells_for(uint64_t bytes) { return uint32_t(std::min<uint64_t>((bytes + 15) >> 4, 0xFFFFFFFFu)); }

bool is_pow2(uint32_t n) { return (n & (n - 1)) == 0; }
uint32_t log2_of(uint32_t n) { return 31 - uint32_t(__builtin_clz(n)); }

}  // namespace

// ---- arena: bits and lists ----

void ZellArena::setUsed(uint32_t c, bool on) {
  uint32_t m = 1u << (c & 31);
  used[c >> 5] = on ? used[c >> 5] | m : used[c >> 5] & ~m;
}

void ZellArena::setFree(uint32_t c, bool on) {
  uint32_t m = 1u << (c & 31);
  free[c >> 5] = on ? free[c >> 5] | m : free[c >> 5] & ~m;
}

// The next free block start (free bit without in-use bit) at or after `from`.
uint32_t ZellArena::findFreeStart(uint32_t from) const {
  if (from >= kEnd) return kEnd;
  uint32_t w = from >> 5;
  uint32_t bits = free[w] & ~used[w] & (~0u << (from & 31));
  while (!bits) {
    if (++w == kEnd / 32) return kEnd;
    bits = free[w] & ~used[w];
  }
  return w * 32 + uint32_t(__builtin_ctz(bits));
}

// The next cell at or after `from` that carries any bit.
uint32_t ZellArena::findMarked(uint32_t from) const {
  if (from >= kEnd) return kEnd;
  uint32_t w = from >> 5;
  uint32_t bits = (free[w] | used[w]) & (~0u << (from & 31));
  while (!bits) {
    if (++w == kEnd / 32) return kEnd;
    bits = free[w] | used[w];
  }
  return w * 32 + uint32_t(__builtin_ctz(bits));
}

// The list head for free blocks of n cells and its code; null while its bin
// block is not made.
uint16_t* ZellArena::headFor(uint32_t n, uint16_t* code) {
  ArenaMeta& m = meta();
  uint32_t bin, head;
  if (n <= 8) {
    bin = m.bins1, head = n - 1, *code = uint16_t(n);
  } else if (n <= 16) {
    bin = m.bins2, head = n - 9, *code = uint16_t(n);
  } else if (is_pow2(n) && n <= 2048) {
    bin = m.bins3, head = log2_of(n) - 5, *code = uint16_t(log2_of(n) + 12);
  } else {
    bin = m.bins3, head = 7, *code = ZELL_LONG_LIST;
  }
  return bin ? static_cast<uint16_t*>(cellToPtr(bin)) + head : nullptr;
}

uint16_t* ZellArena::headOfCode(uint16_t code) {
  ArenaMeta& meta = this->meta();
  uint16_t* bin;
  if (code <= 8) {
    ASSERT(meta.bins1);
    bin = static_cast<uint16_t*>(cellToPtr(meta.bins1)) + (code - 1);
  } else if (code <= 16) {
    ASSERT(meta.bins2);
    bin = static_cast<uint16_t*>(cellToPtr(meta.bins2)) + (code - 9);
  } else {
    ASSERT(meta.bins3);
    bin = static_cast<uint16_t*>(cellToPtr(meta.bins3)) + (code == ZELL_LONG_LIST ? 7 : code - 17);
  }
  return bin;
}

uint16_t* ZellArena::headOfCodeOrNull(uint16_t code) {
  uint16_t bin = code <= 8 ? meta().bins1 : code <= 16 ? meta().bins2 : meta().bins3;
  return bin ? headOfCode(code) : nullptr;
}

void ZellArena::unlink(uint32_t c) {
  ListNode* n = node(c);
  if (n->prev == 0) return;
  if (n->prev > ZELL_LONG_LIST) {
    node(n->prev)->next = n->next;
  } else {
    if (n->prev > 23 && n->prev < ZELL_LONG_LIST) {
      debug("%d at %p", n->prev, static_cast<void*>(n));
      ASSERT(n->prev==63);
    }
    *headOfCode(n->prev) = n->next;
  }
  if (n->next) {
    uint32_t firstCell = info().firstCell;
    ASSERT(n->next<(firstCell<<6));
    node(n->next)->prev = n->prev;
  }
  n->prev = 0;
}

void ZellArena::pushNode(uint32_t start, uint32_t n) {
  uint16_t code;
  uint16_t* bin = headFor(n, &code);
  uint32_t firstCell = info().firstCell;
  ASSERT(bin);
  ASSERT(*bin<(firstCell<<6));
  ListNode* nd = node(start);
  nd->prev = code;
  nd->next = *bin;
  nd->size = code == ZELL_LONG_LIST ? uint16_t(n) : 0;
  if (*bin) node(*bin)->prev = uint16_t(start);
  *bin = uint16_t(start);
}

// Files the free run [start, start + size): a run longer than the top run takes
// its place and the old top run is filed instead. Missing bin blocks are made
// from the run's first cells.
void ZellArena::addToBins(uint32_t start, uint32_t size) {
  ArenaInfo& in = info();
  if (size > in.topSize) {
    uint32_t oldStart = in.topStart, oldSize = in.topSize;
    in.topStart = uint16_t(start);
    in.topSize = uint16_t(size);
    if (!oldSize) return;
    start = oldStart;
    size = oldSize;
  }
  uint32_t firstCell = in.firstCell;
  ASSERT(size!=0);
  ASSERT(((ListNode*)cellToPtr(start))->prev==0);
  ASSERT(start<(firstCell<<6));
  ASSERT(start+size<=(firstCell<<6));
  ArenaMeta& m = meta();
  for (uint16_t* bin : {&m.bins1, &m.bins2, &m.bins3}) {
    if (*bin) continue;
    if (!size) return;
    in.freeCells--;
    setUsed(start, true);
    setFree(start, true);
    memset(cellToPtr(start), 0, ZELL_CELL_BYTES);
    *bin = uint16_t(start);
    if (--size) {
      start++;
      setFree(start, true);
      node(start)->prev = 0;
    }
  }
  if (size) pushNode(start, size);
}

// ---- arena: allocation ----

ZellArena* ZellArena::create() {
  // Over-map twice the size and trim to an aligned arena.
  char* raw = static_cast<char*>(low_region_map(2 * size_t(ZELL_ARENA_BYTES)));
  if (!raw) fatal("Not enough memory for script");
  uintptr_t base = (uintptr_t(raw) + ZELL_ARENA_BYTES - 1) & ~uintptr_t(ZELL_ARENA_BYTES - 1);
  size_t head = base - uintptr_t(raw);
  if (head) low_region_unmap(raw, head);
  low_region_unmap(reinterpret_cast<char*>(base) + ZELL_ARENA_BYTES, ZELL_ARENA_BYTES - head);
  auto* a = reinterpret_cast<ZellArena*>(base);
  // Fresh pages are zero: every bit, bin and cursor starts empty.
  a->info() = {uint16_t(ZELL_FIRST_CELL), uint16_t(ZELL_USABLE_CELLS), uint16_t(ZELL_FIRST_CELL), uint16_t(ZELL_USABLE_CELLS)};
  a->setFree(ZELL_FIRST_CELL, true);
  a->node(ZELL_FIRST_CELL)->prev = 0;
  return a;
}

void ZellArena::destroy() { low_region_unmap(this, ZELL_ARENA_BYTES); }

void* ZellArena::alloc(uint32_t bytes) {
  uint32_t k = cells_for(bytes);
  ArenaInfo& in = info();
  if (k == 0 || k > in.freeCells) return nullptr;
  if (uint32_t(in.topSize) * 2 < in.freeCells || k > in.topSize) {
    if (void* p = takeWithSweep(k)) return p;
  }
  return k <= in.topSize ? cutTop(k) : nullptr;
}

void ZellArena::release(void* p, uint32_t bytes) {
  uint32_t c = cellOf(p);
  ASSERT(isUsed(c)&&!isFree(c));
  setUsed(c, false);
  setFree(c, true);
  info().freeCells = uint16_t(info().freeCells + cells_for(bytes));
  node(c)->prev = 0;
}

void* ZellArena::cutTop(uint32_t k) {
  ArenaInfo& in = info();
  uint32_t c = in.topStart;
  setUsed(c, true);
  setFree(c, false);
  in.topStart = uint16_t(c + k);  // wraps to 0 only when the run is used up
  in.topSize = uint16_t(in.topSize - k);
  in.freeCells = uint16_t(in.freeCells - k);
  if (in.topSize) {
    setFree(in.topStart, true);
    node(in.topStart)->prev = 0;
  }
  return cellToPtr(c);
}

void* ZellArena::popExact(uint16_t* head, uint32_t k) {
  uint32_t c = *head;
  unlink(c);
  setUsed(c, true);
  setFree(c, false);
  info().freeCells = uint16_t(info().freeCells - k);
  return cellToPtr(c);
}

// Best fit on the long list; the rest of a larger block goes back to the bins.
void* ZellArena::takeBestFit(uint32_t k) {
  uint16_t code;
  uint32_t best = 0, bestSize = 0xFFFFFFFF;
  for (uint32_t c = *headFor(k, &code); c; c = node(c)->next) {
    uint32_t s = node(c)->size;
    if (s >= k && s < bestSize) best = c, bestSize = s;
    if (s == k) break;
  }
  if (!best) return nullptr;
  unlink(best);
  setUsed(best, true);
  setFree(best, false);
  info().freeCells = uint16_t(info().freeCells - k);
  if (bestSize > k) {
    setFree(best + k, true);
    node(best + k)->prev = 0;
    addToBins(best + k, bestSize - k);
  }
  return cellToPtr(best);
}

// The head of the first non-empty list whose blocks are larger than k, in the
// order exact lists, power-of-two classes, first fit on the long list.
uint16_t* ZellArena::findLarger(uint32_t k, uint32_t* size) {
  uint16_t code;
  for (uint32_t n = k + 1; n <= 16; n++) {
    uint16_t* h = headFor(n, &code);
    if (h && *h) return *size = n, h;
  }
  uint32_t p = 32;
  while (p < k) p *= 2;
  for (; p <= 2048; p *= 2) {
    uint16_t* h = headFor(p, &code);
    if (h && *h) return *size = p, h;
  }
  if (!meta().bins3) return nullptr;
  uint16_t* link = static_cast<uint16_t*>(cellToPtr(meta().bins3)) + 7;
  for (uint32_t c = *link; c; link = &node(c)->next, c = *link) {
    if (node(c)->size >= k) return *size = node(c)->size, link;
  }
  return nullptr;
}

// Cuts a larger free block into pieces of k cells that all go to the bins.
bool ZellArena::splitLarger(uint32_t k) {
  uint32_t binSize, size = k;
  uint16_t* link = findLarger(k, &binSize);
  if (!link) return false;
  uint32_t start = *link;
  unlink(start);
  ASSERT(binSize>size);
  for (uint32_t s = start; s < start + binSize; s += size) {
    uint32_t n = std::min(size, start + binSize - s);
    if (s != start) {
      setFree(s, true);
      node(s)->prev = 0;
    }
    addToBins(s, n);
  }
  return true;
}

void* ZellArena::takeFromBins(uint32_t k) {
  if (!meta().bins1) return nullptr;
  for (bool split = false;; split = true) {
    uint16_t code;
    uint16_t* head = headFor(k, &code);
    if (head && *head) return code == ZELL_LONG_LIST ? takeBestFit(k) : popExact(head, k);
    if (split || !splitLarger(k)) return nullptr;
  }
}

// A bin block from the bins or else from the top run; with neither it is left
// for the sweep's filing to make.
void ZellArena::makeBinBlockFromTop(uint16_t* bin) {
  uint32_t c;
  if (void* p = takeFromBins(1)) {
    c = cellOf(p);
  } else if (info().topSize) {
    c = cellOf(cutTop(1));
  } else {
    return;
  }
  if (*bin) {  // filing a split piece made it meanwhile
    release(cellToPtr(c), ZELL_CELL_BYTES);
    return;
  }
  setFree(c, true);
  memset(cellToPtr(c), 0, ZELL_CELL_BYTES);
  *bin = uint16_t(c);
}

// Merges runs of adjacent free blocks, starting where the last sweep stopped,
// until about `budget` cells are covered. A merged run that holds the top run
// becomes the top run; other merged runs and unfiled blocks go to the bins.
void ZellArena::sweep(uint32_t budget) {
  ArenaInfo& in = info();
  ArenaMeta& m = meta();
  uint32_t pos = m.sweepCursor ? m.sweepCursor : in.firstCell;
  int64_t left = budget;
  while (left > 0 && pos < kEnd) {
    uint32_t s = findFreeStart(pos);
    if (s >= kEnd) {
      pos = kEnd;
      break;
    }
    bool merged = false;
    uint32_t h = findMarked(s + 1);
    for (; h < kEnd && !isUsed(h); h = findMarked(h + 1)) {
      unlink(h);
      setFree(h, false);
      merged = true;
    }
    left -= h - s;
    if (in.topSize && in.topStart >= s && in.topStart < h) {
      unlink(s);
      in.topStart = uint16_t(s);
      in.topSize = uint16_t(h - s);
    } else if (merged) {
      unlink(s);
      addToBins(s, h - s);
    } else if (node(s)->prev == 0) {
      addToBins(s, h - s);
    }
    pos = h;
  }
  m.sweepCursor = uint16_t(pos < kEnd ? pos : 0);
}

void* ZellArena::takeWithSweep(uint32_t k) {
  if (void* p = takeFromBins(k)) return p;
  ArenaMeta& m = meta();
  uint32_t missing = !m.bins1 + !m.bins2 + !m.bins3;
  if (info().freeCells < missing + k) return nullptr;
  for (uint16_t* bin : {&m.bins1, &m.bins2, &m.bins3})
    if (!*bin) makeBinBlockFromTop(bin);
  sweep(std::max<uint32_t>(k, 32));
  return takeFromBins(k);
}

// ---- the VM's heap ----

// Code runs on the thread that makes its VM: that thread's calls get checked.
ZellVM* ZellVM::create(ZellCode* code) {
  zell_init_stack_limit();
  void* mem = dlmalloc(sizeof(ZellVM));
  if (!mem) fatal("Not enough memory for script");
  ZellVM* vm = new (mem) ZellVM{code, nullptr, std::unordered_set<void*>(8), nullptr, 0,
                                std::unordered_set<ZellString*, ZellStrHash, ZellStrEq>(8), {}};
  return vm;
}

// Live objects are not released one by one: their memory goes with the arenas.
void ZellVM::destroy() {
  for (void* p : largeBlocks) dlfree(p);
  largeBlocks.clear();
  for (ZellArena* a : arenas) a->destroy();
  this->~ZellVM();
  dlfree(this);
}

void* ZellVM::allocSmall(uint32_t bytes) {
  for (ZellArena* a : arenas)
    if (void* p = a->alloc(bytes)) return p;
  ZellArena* a = ZellArena::create();
  arenas.push(a);
  void* p = a->alloc(bytes);
  if (!p) fatal("can't allocSmall(%d) from new arena", int(bytes));
  return p;
}

void ZellVM::freeSmall(void* p, uint32_t bytes) {
  if (p) ZellArena::of(p)->release(p, bytes);
}

void* ZellVM::allocGeneric(uint32_t bytes) {
  if (bytes < ZELL_LARGE_BYTES) return allocSmall(bytes);
  void* p = dlmalloc(bytes);
  if (!p) fatal("Not enough memory for script");
  largeBlocks.insert(p);
  return p;
}

void ZellVM::freeGeneric(void* p, uint32_t bytes) {
  if (bytes < ZELL_LARGE_BYTES) return freeSmall(p, bytes);
  if (largeBlocks.erase(p)) dlfree(p);
}

ZellTimerBox* ZellVM::allocInt64(int64_t v) {
  auto* box = static_cast<ZellTimerBox*>(allocSmall(sizeof(ZellTimerBox)));
  box->value = v;
  box->vm.set(this);
  return box;
}

void ZellVM::freeInt64(ZellTimerBox* box) {
  if (box) box->vm->freeSmall(box, sizeof(ZellTimerBox));
}

ZellVec4fBox* ZellVM::allocVec4f(__m128 v) {
  auto* box = static_cast<ZellVec4fBox*>(allocSmall(sizeof(ZellVec4fBox)));
  _mm_storeu_ps(&box->x, v);
  box->vm.set(this);
  return box;
}

void ZellVM::freeVec4f(ZellVec4fBox* box) {
  if (box) box->vm->freeSmall(box, sizeof(ZellVec4fBox));
}

ZellNativeInst* ZellVM::allocNativeInst(ZellClassDesc* cls, void* native) {
  auto* inst = static_cast<ZellNativeInst*>(allocSmall(sizeof(ZellNativeInst)));
  ASSERT(inst);
  inst->refCount = 1;
  inst->kind = pack_ptr32(cls) | 3;
  inst->vm.set(this);
  inst->native.set(native);
  return inst;
}

void ZellVM::freeNativeInst(ZellNativeInst* inst) { freeSmall(inst, sizeof(ZellNativeInst)); }

void* ZellVM::getScratch(uint32_t n) {
  uint32_t size = scratchSize;
  if (size < n) {
    if (n > 0x40000000) fatal("Not enough memory for script");
    size = std::max<uint32_t>(size, 16);
    while (size < n) size *= 2;
  } else if (size >= 64 && n <= size / 4) {
    size /= 4;
  } else {
    return scratch;
  }
  freeGeneric(scratch, scratchSize);
  scratchSize = size;
  scratch = allocGeneric(size);
  return scratch;
}

void zell_startup_hook() {}
