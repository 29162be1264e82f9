// The component types by index, as the save format names and handles them.
#pragma once

#include "cont/qy_dynArray.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_streams.h"

const char* component_name(int type);
// The type of that name, -1 for a name that is none of them.
int find_component(const char* name);

// The type's block: its count, then the records of the listed pool elements.
void save_component_block(int type, GameObjWorldState& state, const DynArray<int>& elements, OutputStream& out);
// Replaces the type's pool with n elements read from the stream.
void load_component_block(int type, GameObjWorldState& state, uint32_t n, InputStream& in);
// Empties every pool of the state.
void clear_component_pools(GameObjWorldState& state);
