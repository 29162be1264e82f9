// The script class "BitMap": constructor and registration.
#include "bitMap.h"
#include "buildingMask.h"
#include "maskBinding.h"
#include "skeletonMap.h"

using sqbind::SqObject;

namespace {

// An integer gives every cell (init != 0); anything else is called for every cell.
void bitmap_ctor(SQVM* vm) {
  SqObject init = constructor_argument(vm);
  // Holds the mask until attach_mask takes it over, so an exception thrown while the cells are
  // being filled frees it.
  std::unique_ptr<BitMap> mask;
  if (sq_isinteger(init.obj)) {
    // Any nonzero integer, negative ones included, sets all cells; 0 clears them.
    mask.reset(new BitMap(init.obj._unVal.nInteger ? ~0u : 0u));
  } else {
    mask.reset(new BitMap(0u));
    // put leaves boundsValid alone, which is enough here: the constructor has already set it to
    // false and nothing has asked for the bounds yet.
    fill_from_function<bool>(vm, init, [&](int x, int z, bool v) { mask->put(x, z, v); });
  }
  attach_mask(vm, std::move(mask));
}

}  // namespace

// Scripts see the string names, which can differ from the C++ ones: getArea is "area". makeCircle
// goes through func because it is static and has no receiver, while erode and expand receive the
// VM itself so that they can check whether a radius was passed.
void bind_bitmap(SQVM* vm) {
  sqbind::ClassBinder<BitMap>(vm, "BitMap", nullptr)
      .method(&BitMap::get, "get")
      .method(&BitMap::set, "set")
      .method(&BitMap::makeCopy, "makeCopy")
      .method(&BitMap::shiftedCopy, "shiftedCopy")
      .method(&BitMap::bounds, "bounds")
      .method(&BitMap::boundingCircle, "boundingCircle")
      .method(&BitMap::getArea, "area")
      .method(&BitMap::testOverlap, "testOverlap")
      .method(&BitMap::floodFillMask, "floodFillMask")
      .method(&BitMap::isContinuous, "isContinuous")
      .method(&BitMap::dumpTga, "dumpTga")
      .method(&BitMap::findPixel, "findPixel")
      .method(&BitMap::testMask, "testMask")
      .method(&BitMap::bitwise, "bitwise")
      .method(&BitMap::bitwiseInplace, "bitwiseInplace")
      .method(&BitMap::inverse, "inverse")
      .method(&BitMap::erode, "erode")
      .method(&BitMap::expand, "expand")
      .method(&BitMap::randomPixel, "randomPixel")
      .method(&BitMap::randomFill, "randomFill")
      .method(&BitMap::randomExpand, "randomExpand")
      .method(&BitMap::placePoints, "placePoints")
      .method(&BitMap::placeCircles, "placeCircles")
      .func(&BitMap::makeCircle, "makeCircle")
      .ctor(&bitmap_ctor);
  // These three are free functions, bound on the VM outside the class, so scripts call them
  // without a BitMap receiver.
  sqbind::bindFunction(vm, &make_skeleton_map, "make_skeleton_map");
  sqbind::bindFunction(vm, &fast_skeleton_map, "fast_skeleton_map");
  sqbind::bindFunction(vm, &make_building_mask, "make_building_mask");
}
