/*
 * Saves and loads the two native script types, BitMap and vec4f, as a tag byte followed by raw
 * memory: 32769 bytes for a mask, 17 for a vector. Saving tries each type in turn; loading gets
 * the tag already read and leaves the new instance on the VM stack. Both return false for other
 * types.
 */
#include <cstring>
#include <memory>

#include "bitMap.h"
#include "scriptData.h"
#include "sqioFormat.h"
#include "squirrel/sqbind_vec4f.h"

namespace {

constexpr int kBitMapBytes = 32768;
static_assert(sizeof(BitMap::bits) == kBitMapBytes, "the saved mask is exactly its bits");

template <class T>
T* native_of(SQVM* vm) {
  // The type tag makes this a type test: an instance of another class yields null.
  SQUserPointer up = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, -1, &up, sqbind::ClassTag<T>::tag(), SQFalse))) return nullptr;
  return static_cast<T*>(up);
}

struct HeapBlockFree {
  void operator()(void* p) const { dlfree(p); }
};

}  // namespace

bool save_custom_script_instance(const sqbind::SqObject& instance, OutputStream& out) {
  SQVM* vm = instance.vm;
  sq_pushobject(vm, instance.obj);
  BitMap* mask = native_of<BitMap>(vm);
  SqVec4f* vec = mask ? nullptr : native_of<SqVec4f>(vm);
  sq_poptop(vm);
  if (mask) {
    out.put(uint8_t(kTagBitMap));
    out.write(mask->bits, kBitMapBytes);
    return true;
  }
  if (vec) {
    out.put(uint8_t(kTagVec4f));
    out.write(vec, 16);
    return true;
  }
  return false;
}

bool load_custom_script_instance(uint8_t subTag, InputStream& in, SQVM* vm) {
  if (subTag == kTagBitMap) {
    std::unique_ptr<BitMap> mask(new BitMap(BitMap::UNFILLED));
    // The bits are about to be replaced by the file's, so bounds must not count as known.
    mask->boundsValid = false;
    in.read(mask->bits, kBitMapBytes);
    sqbind::push_instance(vm, mask.get(), sqbind::ClassTag<BitMap>::tag(), "BitMap", &sqbind::releaseInstHook<BitMap>);
    // Ownership passes to the instance's release hook only after the push; if reading or pushing
    // throws, the pointer still frees the mask.
    mask.release();
    return true;
  }
  if (subTag == kTagVec4f) {
    // Uses dlmalloc, so a failed load must free it with dlfree.
    std::unique_ptr<void, HeapBlockFree> vec(dlmalloc(16));
    if (!vec) throw sqbind::SquirrelError("vec4f: out of memory");
    in.read(vec.get(), 16);
    sqbind::push_instance(vm, vec.get(), sqbind::ClassTag<SqVec4f>::tag(), "vec4f", &sqbind::releaseInstHook<SqVec4f>);
    vec.release();
    return true;
  }
  return false;
}
