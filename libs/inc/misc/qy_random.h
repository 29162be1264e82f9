// The one pseudo-random generator: xorshift64* over a plain 64-bit state.
//
// Every procedural result is reproduced from its seed only when every caller takes
// the same draws in the same order, so the bit-level recipes below are fixed. A
// state of 0 would stay 0 forever; every seeding path replaces 0 by 1.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

struct RndGen {
  static constexpr uint64_t MULTIPLIER = 0x2545F4914F6CDD1Dull;

  // One xorshift step: the new state.
  static constexpr uint64_t step(uint64_t x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x;
  }

  static uint64_t next64(uint64_t& state) {
    state = step(state);
    return state * MULTIPLIER;
  }
  // The shared state: one compare-and-swap of the whole state per draw, so threads
  // never race on it and never receive the same draw.
  static uint64_t next64(std::atomic<uint64_t>& state) {
    uint64_t old = state.load(std::memory_order_relaxed);
    while (!state.compare_exchange_weak(old, step(old), std::memory_order_relaxed)) {
    }
    return step(old) * MULTIPLIER;
  }

  template <class S>
  static uint32_t next32(S& state) {
    return uint32_t(next64(state));
  }
  // 2^23 equally spaced values in [0, 1): the low 23 bits as the mantissa of [1, 2).
  template <class S>
  static float frand(S& state) {
    return std::bit_cast<float>(0x3F800000u | (next32(state) & 0x7FFFFFu)) - 1.0f;
  }
  // [-1, 1): the same mantissa in [2, 4), minus 3.
  template <class S>
  static float frandSigned(S& state) {
    return std::bit_cast<float>(0x40000000u | (next32(state) & 0x7FFFFFu)) - 3.0f;
  }
  // Uniform over [min(a, b), max(a, b)]: min + (next32 * (|b - a| + 1)) >> 32.
  template <class S>
  static int range(S& state, int a, int b) {
    int64_t lo = a < b ? a : b;
    int64_t d = (a < b ? int64_t(b) - a : int64_t(a) - b) + 1;
    return int(lo + int64_t((uint64_t(next32(state)) * uint64_t(d)) >> 32));
  }
};

// The shared state drawn from by world generation and the effects; 12345 until
// start-up seeds it.
extern std::atomic<uint64_t> game_rnd_seed;
static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free);

// The renderer's own draws (the shadow jitter, the foam's layers, the showoff
// camera's phase). Frames are drawn on the main thread while the step runs on
// the workers: drawn from game_rnd_seed, they would change which numbers the
// step's draws get, and a world would step differently with the frame rate.
extern std::atomic<uint64_t> render_rnd_seed;

inline int rnd_range(int a, int b) { return RndGen::range(game_rnd_seed, a, b); }
