// Helpers of the broad-phase tests: a naive pair reference and box builders.
// Linking bpTestUtil.cpp starts the task system with QY_TEST_TASK_THREADS threads.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "broadPhase.h"

using PairSet = std::set<std::pair<int, int>>;

// Every pair of live proxies with one dirty member whose box (as the query's
// first argument) overlaps the other's, as updatePairs must report it.
PairSet naive_pairs(const BroadPhase& bp, const std::vector<bool>& dirty);

// All pairs updatePairs reports; fails the test on a repeated or unordered pair.
PairSet collect_pairs(BroadPhase& bp);

inline __m128 box_xz(float x0, float z0, float x1, float z1) { return make_vec4(x0, z0, x1, z1); }
