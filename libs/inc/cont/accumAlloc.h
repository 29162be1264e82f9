// AccumAlloc: an arena that bump-allocates aligned pieces from a list of blocks
// and frees them only all together. First fit walks from the newest block, so
// older blocks keep serving small requests that fit their tails.
#pragma once

#include <cstdint>

struct AccumBlock {
  AccumBlock* next;  // next older block
  char* cur;         // first free byte
  char* end;         // one past the block's last byte
};

class AccumAlloc {
 public:
  static constexpr int kHeader = int(sizeof(AccumBlock));

  AccumBlock* head = nullptr;
  int blockSize = 0;  // total size of each new block, header included

  explicit AccumAlloc(int firstSize, int blockSize = 0);
  AccumAlloc(const AccumAlloc&) = delete;
  AccumAlloc& operator=(const AccumAlloc&) = delete;
  ~AccumAlloc() { freeAll(); }

  void* alloc(int size, int alignLog2);
  void freeAll();
  void reset();
  int totalSize() const;

  static void* tryAlloc(AccumBlock* b, int size, int alignLog2);
  static AccumBlock* newBlock(int size);
  static char* alignUp(char* p, int alignLog2) {
    uintptr_t mask = (uintptr_t(1) << alignLog2) - 1;
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + mask) & ~mask);
  }
  static void resetBlock(AccumBlock* b) { b->cur = reinterpret_cast<char*>(b + 1); }
};
