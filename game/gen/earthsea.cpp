/*
 * Ties a terrain block to its holder's lifetime: construction draws one through the module's
 * function table, destruction pools it.
 */
#include "gen/earthsea.h"

#include <cstring>

#include "gen/gameobjFuncTable.h"
#include "misc/qy_profiler.h"

DynArray<EarthseaData*> earthsea_pool;

namespace {

EarthseaData* alloc_block() {
  auto alloc = gameobj_func_table.alloc_earthsea;
  if (!alloc) return nullptr;
  EarthseaData* data = alloc();
  ASSERT(data);
  return data;
}

}  // namespace

Earthsea::Earthsea() : data(alloc_block()) {}

Earthsea::Earthsea(const Earthsea& src) {
  ProfilerBlock block("Earthsea::copy", 0xff808000u);
  data = alloc_block();
  // Either pointer is null if no allocator was bound when its holder was made.
  if (data && src.data) memcpy(data->surface, src.data->surface, sizeof data->surface);
}

Earthsea::~Earthsea() {
  if (data) earthsea_pool.push(data);
}
