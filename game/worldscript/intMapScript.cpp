// The script class "IntMap": constructor, registration and the cell-index
// root functions.
#include "intMap.h"
#include "maskBinding.h"

using sqbind::SqObject;

namespace {

// An integer fills every cell; anything else is called for every cell.
void intmap_ctor(SQVM* vm) {
  SqObject init = constructor_argument(vm);
  std::unique_ptr<IntMap> map;
  if (sq_isinteger(init.obj)) {
    map.reset(new IntMap(uint32_t(init.obj._unVal.nInteger)));
  } else {
    map.reset(new IntMap(0u));
    fill_from_function<int>(vm, init, [&](int x, int z, int v) { map->at(x, z) = uint32_t(v); });
  }
  attach_mask(vm, std::move(map));
}

}  // namespace

void bind_intmap(SQVM* vm) {
  sqbind::ClassBinder<IntMap>(vm, "IntMap", nullptr)
      .method(&IntMap::get, "get")
      .method(&IntMap::set, "set")
      .method(&IntMap::getIndex, "_get")
      .method(&IntMap::setIndex, "_set")
      .method(&IntMap::bounds, "bounds")
      .method(&IntMap::testOverlap, "testOverlap")
      .ctor(&intmap_ctor);
  sqbind::bindFunction(vm, &make_map_index, "make_map_index");
  sqbind::bindFunction(vm, &map_index_x, "map_index_x");
  sqbind::bindFunction(vm, &map_index_z, "map_index_z");
}
