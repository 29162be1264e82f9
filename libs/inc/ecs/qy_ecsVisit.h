// Visiting the entities that have a set of components: class by class, then row
// by row, with no hashing. The step tasks iterate the world this way.
//
// `State` provides `entities` (row tables), the class table `classes` and
// `pool<T>()`; a component type provides its INDEX. Changing the state from the
// callback may move rows and the table itself, so every row is re-read from the
// table, and the row count is re-read after every call.
#pragma once

#include <cstdint>

#include "ecs/qy_entityId.h"

template <class... Cs>
constexpr uint64_t component_mask() {
  return ((uint64_t(1) << Cs::INDEX) | ... | uint64_t(0));
}

// fn(GameObjId, Cs&...) for every entity whose class has all of Cs and none of
// the components in `excluded` (a component_mask).
template <class... Cs, class State, class Fn>
void visit_entities(State& state, Fn&& fn, uint64_t excluded = 0) {
  for (int c = 0; c < state.entities.num; c++) {
    const auto& cls = State::classes[c];
    if (!(cls.has(Cs::INDEX) && ...)) continue;
    if (cls.mask() & excluded) continue;
    for (int r = 0; r < state.entities[c].num; r++) {
      uint32_t* row = state.entities[c].row(r);
      fn(GameObjId(row[0]), state.template pool<Cs>()[int(row[cls.column(Cs::INDEX)])]...);
    }
  }
}

// The same walk handing over the row and its class instead of the id, for
// callers that need the entity's other components or a handle to it.
template <class... Cs, class State, class Fn>
void visit_rows(State& state, Fn&& fn, uint64_t excluded = 0) {
  for (int c = 0; c < state.entities.num; c++) {
    const auto& cls = State::classes[c];
    if (!(cls.has(Cs::INDEX) && ...)) continue;
    if (cls.mask() & excluded) continue;
    for (int r = 0; r < state.entities[c].num; r++) {
      uint32_t* row = state.entities[c].row(r);
      fn(row, c, state.template pool<Cs>()[int(row[cls.column(Cs::INDEX)])]...);
    }
  }
}
