/*
 * The component list is expanded into two parallel tables, one of names and one of function
 * pointers to template instances. A type's index thus reaches code that works on that type's own
 * pool. Saving and loading handle one type per call, while clearing runs over the whole table.
 */
#include "componentTypes.h"

#include <cstring>

#include "componentRecords.h"

namespace {

#define QY_NAME_C(N, ...) #N,
const char* const kNames[] = {QY_GAMEOBJ_COMPONENTS(QY_NAME_C, QY_NOTHING_F, QY_NOTHING_E)};

template <class T>
void save_block(GameObjWorldState& state, const DynArray<int>& elements, OutputStream& out) {
  out.put(uint32_t(elements.size()));
  ComponentPool<T>& pool = state.pool<T>();
  // The order of the list becomes the block order, which the saved rows' positions refer to.
  for (int i : elements) serialize(pool.data[i], out);
}

// The count arrives as an argument because read_blocks has already taken it off the stream to
// check it against the rows.
template <class T>
void load_block(GameObjWorldState& state, uint32_t n, InputStream& in) {
  ComponentPool<T>& pool = state.pool<T>();
  pool.reset(n, [&](T& c) { deserialize(c, in); });
}

template <class T>
void clear_pool(GameObjWorldState& state) {
  state.pool<T>().clear();
}

struct BlockOps {
  void (*save)(GameObjWorldState&, const DynArray<int>&, OutputStream&);
  void (*load)(GameObjWorldState&, uint32_t, InputStream&);
  void (*clear)(GameObjWorldState&);
};

#define QY_OPS_C(N, ...) {&save_block<N>, &load_block<N>, &clear_pool<N>},
const BlockOps kOps[] = {QY_GAMEOBJ_COMPONENTS(QY_OPS_C, QY_NOTHING_F, QY_NOTHING_E)};

}  // namespace

const char* component_name(int type) { return kNames[type]; }

int find_component(const char* name) {
  for (int t = 0; t < NUM_GAMEOBJ_COMPONENTS; t++)
    if (!strcmp(kNames[t], name)) return t;
  return -1;
}

void save_component_block(int type, GameObjWorldState& state, const DynArray<int>& elements, OutputStream& out) {
  kOps[type].save(state, elements, out);
}

void load_component_block(int type, GameObjWorldState& state, uint32_t n, InputStream& in) {
  kOps[type].load(state, n, in);
}

void clear_component_pools(GameObjWorldState& state) {
  for (const BlockOps& ops : kOps) ops.clear(state);
}
