// What the step tasks share: the state they build and the call of a module
// entry, which does nothing while its slot is unbound.
#pragma once

#include <algorithm>
#include <utility>

#include "ecs/qy_ecsVisit.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "mtask/parallelChunks.h"

template <class F, class... A>
void call_entry(F entry, A&&... args) {
  if (entry) entry(std::forward<A>(args)...);
}

inline GameObj_Stored stored_row(GameObjWorldState& state, uint32_t* row, int c) {
  return GameObj_Stored{row, &state, c};
}

// fn(0) .. fn(count - 1) in runs of `run` indices on the task threads, for work
// that reads objects and writes only the contact, body or component it is
// handed: each index comes out the same whichever thread took it.
template <class F>
void each_in_runs(const char* name, int count, int run, F&& fn) {
  run_parallel_chunks(name, (count + run - 1) / run, [&](int k) {
    int end = std::min(count, (k + 1) * run);
    for (int i = k * run; i < end; i++) fn(i);
  });
}

// Runs for the narrow phase's module calls, which are short.
constexpr int CONTACT_RUN = 512;
