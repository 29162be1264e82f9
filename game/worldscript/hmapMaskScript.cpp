// The script class "HmapMask": constructor and registration, with the root
// functions that paint masks onto the terrain.
#include "hmapMask.h"
#include "maskBinding.h"
#include "terrainMasks.h"
#include "misc/qy_profiler.h"

using sqbind::SqObject;

namespace {

// A number fills every cell; anything else is called for every cell.
void hmapmask_ctor(SQVM* vm) {
  SqObject init = constructor_argument(vm);
  std::unique_ptr<HmapMask> mask;
  // Integers and floats both count as numbers here, so a script may pass either as the fill value.
  if (sq_isnumeric(init.obj)) {
    mask.reset(new HmapMask(sqbind::fromObject<float>(vm, init)));
  } else {
    mask.reset(new HmapMask(0.0f));
    ProfilerBlock block("HmapMask func ctor", 0);
    // The unique_ptr still owns the mask while script code runs, so an exception from a call frees
    // it. Direct indexing is enough because the helper passes coordinates within 0..511.
    fill_from_function<float>(vm, init, [&](int x, int z, float v) { mask->values[(z << 9) | x] = v; });
  }
  // Attaching comes last, so the instance receives a mask whose cells are already filled.
  attach_mask(vm, std::move(mask));
}

}  // namespace

// Entries added with method work on an existing mask, while those added with func are called on
// the class itself and return a new mask. The functions bound afterwards are registered
// separately, outside the class. The quoted names are what scripts look up, so renaming a C++
// function is harmless to them as long as its string stays the same.
void bind_hmapmask(SQVM* vm) {
  sqbind::ClassBinder<HmapMask>(vm, "HmapMask", nullptr)
      .method(&HmapMask::getraw, "getraw")
      .method(&HmapMask::get, "get")
      .method(&HmapMask::set, "set")
      .method(&HmapMask::copyFrom, "copyFrom")
      .method(&HmapMask::calcMinMax, "calcMinMax")
      .method(&HmapMask::processRect, "processRect")
      .method(&HmapMask::processAll, "processAll")
      .method(&HmapMask::voronoiMosaic, "voronoiMosaic")
      .func(&HmapMask::fastNoise, "fastNoise")
      .func(&HmapMask::fromHeight, "fromHeight")
      .func(&HmapMask::fromSlope, "fromSlope")
      .func(&HmapMask::fromWater, "fromWater")
      .func(&HmapMask::fromSimplexNoise, "fromSimplexNoise")
      .func(&HmapMask::fromVoronoiHills, "fromVoronoiHills")
      .func(&HmapMask::fromVoronoiFaults, "fromVoronoiFaults")
      .func(&HmapMask::fromMinMax, "fromMinMax")
      .ctor(&hmapmask_ctor);
  sqbind::bindFunction(vm, &apply_height_mask, "apply_height_mask");
  sqbind::bindFunction(vm, &apply_minmax_height_masks, "apply_minmax_height_masks");
  sqbind::bindFunction(vm, &apply_water_mask, "apply_water_mask");
  sqbind::bindFunction(vm, &repaint_land, "repaint_land");
  sqbind::bindFunction(vm, &recolor_by_height, "recolor_by_height");
  sqbind::bindFunction(vm, &recolor_land4, "recolor_land4");
}
