// The shared heap.
//
// Every block carries a 16-byte header in front of the user pointer, so blocks
// stay 16-byte aligned and dlrealloc/dlfree know their size without a lookup.
// Requests up to 256 KiB are rounded to one of 56 size classes (16-byte steps to
// 256 bytes, then four steps per power of two). Each thread keeps a free list per
// class and touches the shared lists only in batches, so the common malloc/free
// pair is a handful of instructions with no lock. Class blocks are carved from
// chunks reserved with MAP_32BIT and are never returned to the system; larger
// blocks get a mapping of their own in the same low region. Freed mappings are
// kept (up to a bound) for the next large request: the world state is cloned
// every step into pools of the same sizes, and touching fresh pages costs more
// than the copy itself. A large block that grows while mostly untouched keeps
// its pages: the kernel extends the mapping in place or moves it. Chunks and
// mappings of a huge page or more start on a huge-page boundary and are advised
// for huge pages: a first touch of a fresh page is costly on a virtual machine,
// and one 2 MiB page takes one fault and one TLB entry instead of 512.
//
// Free lists link through the headers, never the payload, so a sanitizer build
// can keep every free payload (and the slack behind each live one) poisoned.
// A shared list is a stack of whole batches: a thread takes one without walking
// its blocks, whose headers lie scattered over memory after a graph of objects
// was freed (one cache miss each, one after the other).
#include "misc/qy_heap.h"
#include "misc/qy_heapStats.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr int kNumClasses = 56;
constexpr size_t kMaxSmall = size_t(1) << 18;
constexpr size_t kHeader = 16;
constexpr size_t kChunk = size_t(64) << 20;
constexpr uint32_t kLargeClass = 0xffffffffu;
constexpr uint32_t kMagic = 0x51594845u;  // catches frees of foreign pointers
constexpr uint32_t kKeptMagic = 0x5159484Bu;  // a kept mapping: freeing it again traps
constexpr size_t kKeptBytes = size_t(256) << 20;
constexpr int kKeptSlots = 32;
constexpr size_t kHugePage = size_t(2) << 20;

struct BlockHeader {
  uint32_t cls;    // size class, or kLargeClass for a mapping of its own
  uint32_t magic;
  union {
    BlockHeader* next;  // free class blocks: the next free block
    uint64_t size;      // live class blocks: the bytes asked for; large blocks: the mapping's length
  };
};
static_assert(sizeof(BlockHeader) == kHeader);
using FreeNode = BlockHeader;

constexpr size_t class_size_of(int c) {
  if (c < 16) return size_t(c + 1) * 16;
  int shift = 8 + (c - 16) / 4;
  size_t base = size_t(1) << shift;
  return base + (base / 4) * size_t((c - 16) % 4 + 1);
}
static_assert(class_size_of(15) == 256 && class_size_of(16) == 320 && class_size_of(kNumClasses - 1) == kMaxSmall);

inline int class_of(size_t n) {
  if (n <= 256) return n == 0 ? 0 : int((n + 15) >> 4) - 1;
  size_t m = n - 1;
  int shift = 63 - __builtin_clzll(m);
  size_t base = size_t(1) << shift;
  return 16 + (shift - 8) * 4 + int((m - base) / (base / 4));
}

// Batch moved between a thread cache and the shared list: about 32 KiB of blocks.
inline int batch_of(int c) { return int(std::clamp<size_t>((32u << 10) / class_size_of(c), 1, 64)); }

void* map_low(size_t bytes, int prot, int extra) {
  void* p = mmap(nullptr, bytes, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | extra, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Lets the kernel back every whole, aligned 2 MiB of [p, p + bytes) with a huge page.
void advise_huge_pages(void* p, size_t bytes) {
  if (bytes >= kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
}

// Read-write pages of the low region; from a huge page up they start on a
// huge-page boundary (mapped with room, the rest given back) and are advised.
void* map_heap_pages(size_t bytes, int extra) {
  if (bytes < kHugePage) return map_low(bytes, PROT_READ | PROT_WRITE, extra);
  size_t room = bytes + kHugePage - 4096;
  if (room < bytes) return nullptr;
  auto* raw = static_cast<char*>(map_low(room, PROT_READ | PROT_WRITE, extra));
  if (!raw) return nullptr;
  auto* p = reinterpret_cast<char*>((uintptr_t(raw) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
  if (p > raw) munmap(raw, size_t(p - raw));
  if (raw + room > p + bytes) munmap(p + bytes, size_t(raw + room - (p + bytes)));
  advise_huge_pages(p, bytes);
  return p;
}

struct Region {
  std::mutex lock;
  char* cur = nullptr;
  char* end = nullptr;

  // Carves `count` blocks of class c into a list; may give fewer when memory runs out.
  FreeNode* carve(int c, int count, int* got) {
    size_t stride = kHeader + class_size_of(c);
    std::lock_guard<std::mutex> g(lock);
    if (size_t(end - cur) < stride) {
      char* chunk = static_cast<char*>(map_heap_pages(kChunk, MAP_NORESERVE));
      if (!chunk) return *got = 0, nullptr;
      cur = chunk;
      end = chunk + kChunk;
    }
    count = std::min<int>(count, int(size_t(end - cur) / stride));
    FreeNode* head = nullptr;
    for (int i = 0; i < count; i++) {
      auto* h = reinterpret_cast<BlockHeader*>(cur + size_t(i) * stride);
      h->cls = uint32_t(c);
      h->magic = kMagic;
      h->next = head;
      POISON(h + 1, class_size_of(c));
      head = h;
    }
    cur += size_t(count) * stride;
    *got = count;
    return head;
  }
};

// A batch on a shared list: blocks linked through `next` and ended by null. Its
// first header keeps the batch's length and the next batch in the two fields a
// free block does not need (blocks live in the low region, so the link fits 32
// bits); both are set again when the block is handed out.
struct SharedList {
  std::mutex lock;
  FreeNode* head = nullptr;

  void push(FreeNode* first, int count) {
    std::lock_guard<std::mutex> g(lock);
    first->cls = uint32_t(count);
    first->magic = uint32_t(reinterpret_cast<uintptr_t>(head));
    head = first;
  }

  // The top batch, or its first block alone when one is wanted; null when empty.
  FreeNode* pop(int want, int* got) {
    std::lock_guard<std::mutex> g(lock);
    FreeNode* first = head;
    if (!first) return nullptr;
    auto* below = reinterpret_cast<FreeNode*>(uintptr_t(first->magic));
    int count = int(first->cls);
    if (want == 1 && count > 1) {
      below = rest_of(first, count, below);
      count = 1;
    }
    head = below;
    *got = count;
    return first;
  }

  // Makes the blocks behind `first` a batch of their own on top of `below`.
  static FreeNode* rest_of(FreeNode* first, int count, FreeNode* below) {
    FreeNode* rest = first->next;
    first->next = nullptr;
    rest->cls = uint32_t(count - 1);
    rest->magic = uint32_t(reinterpret_cast<uintptr_t>(below));
    return rest;
  }
};

Region region;
SharedList shared[kNumClasses];

struct ThreadCache {
  FreeNode* head[kNumClasses];
  int count[kNumClasses];
  bool started;
  bool dead;  // thread is exiting: go straight to the shared lists
};
constinit thread_local ThreadCache tcache{};

// Returns the thread's cached blocks to the shared lists when it exits.
struct CacheFlusher {
  ~CacheFlusher() {
    for (int c = 0; c < kNumClasses; c++) {
      FreeNode* first = tcache.head[c];
      if (!first) continue;
      int count = 1;
      for (FreeNode* n = first->next; n; n = n->next) count++;
      shared[c].push(first, count);
      tcache.head[c] = nullptr;
      tcache.count[c] = 0;
    }
    tcache.dead = true;
  }
};
thread_local CacheFlusher flusher;

ThreadCache* thread_cache() {
  ThreadCache* tc = &tcache;
  if (__builtin_expect(!tc->started, 0)) {
    tc->started = true;
    (void)&flusher;  // odr-use registers the exit-time flush
  }
  return tc->dead ? nullptr : tc;
}

// A batch from the shared list (a single block when one is wanted), carving
// new blocks when it is empty.
FreeNode* take_batch(int c, int want, int* got) {
  if (FreeNode* batch = shared[c].pop(want, got)) return batch;
  return region.carve(c, want, got);
}

// The next block's header is fetched while the caller fills this one: after
// frees in graph order consecutive blocks are far apart in memory.
FreeNode* alloc_small(int c) {
  ThreadCache* tc = thread_cache();
  if (tc && tc->head[c]) {
    FreeNode* n = tc->head[c];
    tc->head[c] = n->next;
    tc->count[c]--;
    __builtin_prefetch(n->next, 1);
    return n;
  }
  int got = 0;
  FreeNode* batch = take_batch(c, tc ? batch_of(c) : 1, &got);
  if (!batch) return nullptr;
  if (tc && got > 1) {
    tc->head[c] = batch->next;
    tc->count[c] = got - 1;
    __builtin_prefetch(batch->next, 1);
  }
  return batch;
}

void free_small(int c, FreeNode* n) {
  ThreadCache* tc = thread_cache();
  if (!tc) {
    n->next = nullptr;
    return shared[c].push(n, 1);
  }
  n->next = tc->head[c];
  tc->head[c] = n;
  int batch = batch_of(c);
  if (++tc->count[c] < 2 * batch) return;
  // Keep one batch cached, hand the rest back so other threads can reuse it.
  FreeNode* last = n;
  for (int i = 1; i < batch; i++) last = last->next;
  tc->head[c] = last->next;
  tc->count[c] -= batch;
  last->next = nullptr;
  shared[c].push(n, batch);
}

void release_mapping(void* p, size_t bytes) {
  UNPOISON(p, bytes);  // the pages may be mapped again for someone else
  munmap(p, bytes);
}

// Freed large mappings, oldest first, at most kKeptSlots of them and kKeptBytes in all.
struct KeptMappings {
  std::mutex lock;
  BlockHeader* slot[kKeptSlots];
  int count = 0;
  size_t bytes = 0;

  // The smallest kept mapping of `want` to twice `want` bytes, its tail beyond `want` released;
  // null when none fits (a much larger one stays kept for a request of its own size).
  BlockHeader* take(size_t want) {
    std::lock_guard<std::mutex> g(lock);
    int best = -1;
    for (int i = 0; i < count; i++) {
      size_t len = slot[i]->size;
      if (len >= want && len / 2 <= want && (best < 0 || len < slot[best]->size)) best = i;
    }
    if (best < 0) return nullptr;
    BlockHeader* h = slot[best];
    std::copy(slot + best + 1, slot + count, slot + best);
    count--;
    bytes -= h->size;
    if (h->size > want) release_mapping(reinterpret_cast<char*>(h) + want, h->size - want);
    h->size = want;
    return h;
  }

  // Keeps a freed mapping, releasing the oldest ones past the bounds (or this one when it alone exceeds them).
  void put(BlockHeader* h) {
    if (h->size > kKeptBytes) return release_mapping(h, h->size);
    h->magic = kKeptMagic;
    POISON(h + 1, h->size - kHeader);
    std::lock_guard<std::mutex> g(lock);
    int drop = 0;
    while (count - drop == kKeptSlots || bytes + h->size > kKeptBytes) {
      bytes -= slot[drop]->size;
      release_mapping(slot[drop], slot[drop]->size);
      drop++;
    }
    std::copy(slot + drop, slot + count, slot);
    count -= drop;
    slot[count++] = h;
    bytes += h->size;
  }
};

KeptMappings kept;

// Whole pages for a large block of n bytes and its header; 0 when that overflows.
// Past a huge page, a tail filling half a huge page or more is rounded up to a
// whole one: its hundreds of small-page faults cost more than the unused part.
size_t mapping_bytes(size_t n) {
  size_t bytes = (n + kHeader + 4095) & ~size_t(4095);
  if (bytes < n) return 0;
  size_t tail = bytes % kHugePage;
  if (bytes < kHugePage || tail < kHugePage / 2) return bytes;
  size_t whole = bytes + (kHugePage - tail);
  return whole < bytes ? 0 : whole;
}

void make_large_block(BlockHeader* h, size_t bytes) {
  UNPOISON(h + 1, bytes - kHeader);
  h->cls = kLargeClass;
  h->magic = kMagic;
  h->size = bytes;
}

void* alloc_large(size_t n) {
  size_t bytes = mapping_bytes(n);
  if (!bytes) return nullptr;
  auto* h = kept.take(bytes);
  if (!h) h = static_cast<BlockHeader*>(map_heap_pages(bytes, 0));
  if (!h) return nullptr;
  make_large_block(h, bytes);
  return h + 1;
}

// Resizes a large block's mapping to `bytes` without copying a page: a shrink
// releases the tail, a growth extends in place when the pages behind are free,
// else the kernel moves the pages into a fresh mapping of the low region.
// Null (the block unchanged) when the low region has no room.
BlockHeader* resize_mapping(BlockHeader* h, size_t bytes) {
  size_t old = h->size;
  char* base = reinterpret_cast<char*>(h);
  if (bytes <= old) {
    if (bytes < old) release_mapping(base + bytes, old - bytes);
    h->size = bytes;
    return h;
  }
  bool in_place = is_low_address(base + bytes - 1) && mremap(base, old, bytes, 0) != MAP_FAILED;
  if (!in_place) {
    void* to = map_heap_pages(bytes, 0);
    if (!to) return nullptr;
    if (mremap(base, old, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to) == MAP_FAILED) {
      munmap(to, bytes);
      return nullptr;
    }
    h = static_cast<BlockHeader*>(to);
  }
  advise_huge_pages(h, bytes);  // a block grown past a huge page had no advice yet
  make_large_block(h, bytes);
  return h;
}

// True when fewer than half of the block's pages were ever touched.
bool mostly_untouched(BlockHeader* h) {
  unsigned char in[1024];
  size_t pages = h->size / 4096, resident = 0;
  for (size_t at = 0; at < pages; at += sizeof in) {
    size_t count = std::min(pages - at, sizeof in);
    if (mincore(reinterpret_cast<char*>(h) + at * 4096, count * 4096, in) != 0) return false;
    for (size_t i = 0; i < count; i++) resident += in[i] & 1;
  }
  return resident * 2 < pages;
}

// A block mostly in use grows by a copy into another block, and its own pages
// are kept: a growth that repeats every step then finds them in memory, and
// touching fresh pages costs more than the copy. A block mostly untouched keeps
// its pages instead, so neither the copy nor the faults of its untouched part
// are paid. A shrink releases the tail.
void* realloc_large(BlockHeader* h, size_t n) {
  size_t bytes = mapping_bytes(n);
  if (!bytes) return nullptr;
  if (bytes > h->size && !mostly_untouched(h)) {
    void* q = alloc_large(n);
    if (!q) return nullptr;
    memcpy(q, h + 1, h->size - kHeader);
    kept.put(h);
    return q;
  }
  BlockHeader* moved = resize_mapping(h, bytes);
  return moved ? moved + 1 : nullptr;
}

BlockHeader* header_of(void* p) {
  auto* h = static_cast<BlockHeader*>(p) - 1;
  if (h->magic != kMagic) __builtin_trap();  // not a block of this heap: memory is already corrupt
  return h;
}

size_t capacity_of(const BlockHeader* h) { return h->cls == kLargeClass ? h->size - kHeader : class_size_of(int(h->cls)); }

thread_local int64_t thread_live_blocks = 0;

void* alloc_block(size_t n) {
  if (n > kMaxSmall) return alloc_large(n);
  int c = class_of(n);
  BlockHeader* h = alloc_small(c);
  if (!h) return nullptr;
  h->cls = uint32_t(c);  // a batch's first block held its length and link here
  h->magic = kMagic;
  h->size = n;
  UNPOISON(h + 1, n);
  return h + 1;
}

// The process heap (entity row tables and id maps, whose sizes repeat every
// step) keeps freed memory as well: left to itself glibc trims its top and maps
// large blocks anew, and each step's clone would touch fresh pages again.
__attribute__((constructor)) void keep_process_heap_pages() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace

int64_t heap_thread_live_blocks() { return thread_live_blocks; }

size_t heap_kept_mapping_bytes() {
  std::lock_guard<std::mutex> g(kept.lock);
  return kept.bytes;
}

extern "C" void* dlmalloc(size_t n) {
  void* p = alloc_block(n);
  if (p) thread_live_blocks++;
  return p;
}

extern "C" void dlfree(void* p) {
  if (!p) return;
  thread_live_blocks--;
  BlockHeader* h = header_of(p);
  if (h->cls == kLargeClass) return kept.put(h);
  POISON(p, class_size_of(int(h->cls)));
  free_small(int(h->cls), h);
}

extern "C" void* dlrealloc(void* p, size_t n) {
  if (!p) return dlmalloc(n);
  if (n == 0) {
    dlfree(p);
    return nullptr;
  }
  BlockHeader* h = header_of(p);
  size_t cap = capacity_of(h);
  // Keep the block while it fits and shrinking would not free at least half of it.
  if (n <= cap && (n > cap / 2 || cap <= 16)) {
    if (h->cls != kLargeClass) {
      h->size = n;
      POISON(p, cap);
      UNPOISON(p, n);
    }
    return p;
  }
  if (h->cls == kLargeClass && n > kMaxSmall) return realloc_large(h, n);
  size_t used = h->cls == kLargeClass ? cap : h->size;
  void* q = dlmalloc(n);
  if (!q) return nullptr;
  memcpy(q, p, std::min(used, n));
  dlfree(p);
  return q;
}

void* low_region_map(size_t bytes, bool executable) {
  int prot = PROT_READ | PROT_WRITE | (executable ? PROT_EXEC : 0);
  return map_low(bytes, prot, 0);
}

void low_region_unmap(void* p, size_t bytes) {
  if (p) munmap(p, bytes);
}

bool low_region_protect(void* p, size_t bytes, bool executable) {
  return mprotect(p, bytes, executable ? PROT_READ | PROT_EXEC : PROT_READ | PROT_WRITE) == 0;
}
