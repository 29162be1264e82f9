// The voxel shape's map from voxel to point index, and its key: 20 bits per
// axis (coordinates modulo 2^20), so bits 60..63 stay clear and neither
// reserved key can occur.
#pragma once

#include <google/dense_hash_map>

#include <cstdint>
#include <functional>
#include <utility>

#include "heapAllocator.h"

inline uint64_t voxelKey(int x, int y, int z) {
  return (uint64_t(uint32_t(x) & 0xFFFFF) << 40) | (uint64_t(uint32_t(y) & 0xFFFFF) << 20) | (uint32_t(z) & 0xFFFFF);
}

constexpr uint64_t VOXEL_EMPTY_KEY = 0x8000000000000000ull;
constexpr uint64_t VOXEL_DELETED_KEY = 0x8000000000000001ull;

// Keys keep each axis in its own bits; the buckets are picked by the low bits,
// so the key is mixed first (the 64-bit MurmurHash3 finaliser).
struct VoxelKeyHash {
  size_t operator()(uint64_t k) const {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return size_t(k);
  }
};

// The library's default load factors and 32 buckets to start with; the
// buckets on the engine heap.
struct VoxelMap : google::dense_hash_map<uint64_t, int32_t, VoxelKeyHash, std::equal_to<uint64_t>,
                                         HeapAllocator<std::pair<const uint64_t, int32_t>>> {
  VoxelMap() {
    set_empty_key(VOXEL_EMPTY_KEY);
    set_deleted_key(VOXEL_DELETED_KEY);
  }

  // Starts loading the buckets where the key's probe begins, so that a look-up
  // issued a little later finds them in the cache. The probe goes on 1, 3,
  // 6, ... buckets further, so an insert (which passes the occupied and
  // deleted buckets at half load) most often reads the following line too.
  void prefetch(uint64_t key) const {
    const char* home = reinterpret_cast<const char*>(begin(0).pos + (VoxelKeyHash()(key) & (bucket_count() - 1)));
    __builtin_prefetch(home);
    __builtin_prefetch(home + 64);
  }
};
