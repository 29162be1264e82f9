// What the step tasks share: the state they build and the call of a module
// entry, which does nothing while its slot is unbound.
#pragma once

#include <utility>

#include "ecs/qy_ecsVisit.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"

template <class F, class... A>
void call_entry(F entry, A&&... args) {
  if (entry) entry(std::forward<A>(args)...);
}

inline GameObj_Stored stored_row(GameObjWorldState& state, uint32_t* row, int c) {
  return GameObj_Stored{row, &state, c};
}
