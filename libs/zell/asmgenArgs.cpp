// The argument conversion of dispatch thunks: a dynamic argument becomes the
// value a parameter of a given run-time type receives, written where the call
// reads it. Counted values gain the reference the callee owns.
#include <cstring>

#include "zell/asmgenRuntime.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"
#include "zell/runtime/zellValue.h"
#include "zell/staticType.h"

namespace {

// Fills a whole 8-byte argument slot, so dst must have room for 8 bytes even for a 32-bit value.
void put_word(void* dst, uint32_t w) {
  const uint64_t slot = w;  // the slot's upper half is zero
  memcpy(dst, &slot, sizeof slot);
}

// A zero payload is null and has no count to raise.
uint32_t counted(const ZellDynamic& a) {
  if (a.payload) a.ptr<ZellRefCounted>()->addRef();
  return a.payload;
}

// Accepts a closure, null, or a plain function, which is wrapped in a new closure. A null want
// accepts closures of any type.
uint32_t closure_arg(const ZellDynamic& a, const ZellFuncType* want, ZellVM* vm, void* dst) {
  if (a.tag == ZT_FUNCTION) {
    ZellClosure* c = vm->newClosure(a.ptr<ZellFuncDesc>()->closureDesc.get());
    if (want && c && !(*c->desc()->type.get() == *want)) {
      // The closure made above has no other owner, so its reference is dropped before failing.
      c->delRef();
      return DISPATCH_ARG_MISMATCH;
    }
    put_word(dst, c ? pack_ptr32(c) : 0);
    return DISPATCH_ARG_OK;
  }
  if (a.tag != ZT_CLOSURE && a.tag != ZT_NULL) return DISPATCH_ARG_BAD_TYPE;
  if (want && a.payload && !(*a.ptr<ZellClosure>()->desc()->type.get() == *want)) return DISPATCH_ARG_MISMATCH;
  put_word(dst, counted(a));
  return DISPATCH_ARG_OK;
}

uint32_t instance_arg(const ZellDynamic& a, const ZellClassDesc* want, void* dst) {
  if (a.tag != ZT_INSTANCE && a.tag != ZT_NULL) return DISPATCH_ARG_BAD_TYPE;
  if (want && a.payload && !_zell_issub(a.ptr<ZellBaseClass>(), *want)) return DISPATCH_ARG_MISMATCH;
  put_word(dst, counted(a));
  return DISPATCH_ARG_OK;
}

}  // namespace

// The low two bits tell a pointer-carrying type from a plain one, and masking them off gives back
// the descriptor's address. dst is written only when the result is DISPATCH_ARG_OK; a type without
// a case ends as DISPATCH_ARG_BAD_TYPE.
uint32_t dispatch_convert_arg(const ZellDynamic* arg, uint32_t type, ZellVM* vm, void* dst) {
  const ZellDynamic& a = *arg;
  switch (type & 3) {
    case RSTP_FUNCTION: return closure_arg(a, unpack_ptr32<ZellFuncType>(type & ~3u), vm, dst);
    case RSTP_INSTANCE: return instance_arg(a, unpack_ptr32<ZellClassDesc>(type & ~3u), dst);
  }
  switch (type) {
    case RST_BOOL:
      if (!(a.tag & ZT_IMMEDIATE)) return DISPATCH_ARG_BAD_TYPE;
      // Normalizes to 0 or 1: a payload of 2 is stored as 1.
      put_word(dst, a.payload != 0);
      return DISPATCH_ARG_OK;
    case RST_INT:
      // Tags are single bits here, so one mask accepts either kind; a bool passes its payload
      // unchanged.
      if (!(a.tag & (RST_BOOL | RST_INT))) return DISPATCH_ARG_BAD_TYPE;
      put_word(dst, a.payload);
      return DISPATCH_ARG_OK;
    case RST_FLOAT: {
      if (a.tag != ZT_FLOAT && a.tag != ZT_INT) return DISPATCH_ARG_BAD_TYPE;
      float f = a.toFloat();
      uint32_t bits;
      // Stores the float's bits, not a converted integer: an int 3 becomes 3.0f and is written as
      // 0x40400000.
      memcpy(&bits, &f, 4);
      put_word(dst, bits);
      return DISPATCH_ARG_OK;
    }
    case RST_VEC4F: {
      if (a.tag != ZT_VEC4F && a.tag != ZT_FLOAT && a.tag != ZT_INT) return DISPATCH_ARG_BAD_TYPE;
      // A scalar fills all four lanes, so 2 becomes (2, 2, 2, 2). This case writes 16 bytes to dst
      // rather than 8.
      __m128 v = a.tag == ZT_VEC4F ? a.toVec4f() : _mm_set1_ps(a.toFloat());
      _mm_storeu_ps(static_cast<float*>(dst), v);
      return DISPATCH_ARG_OK;
    }
    case RST_STRING: {
      ZellString* s = a.toString(vm);
      put_word(dst, s ? pack_ptr32(s) : 0);
      return DISPATCH_ARG_OK;
    }
    case RST_ENTITYID:
      if (!(a.tag & (RST_ENTITYID | RST_NULL))) return DISPATCH_ARG_BAD_TYPE;
      put_word(dst, a.payload);
      return DISPATCH_ARG_OK;
    case RST_ARRAY:
    case RST_TABLE:
    case RST_INSTANCE:
      // Null is accepted too, and its zero payload adds no reference.
      if (!(a.tag & (type | RST_NULL))) return DISPATCH_ARG_BAD_TYPE;
      put_word(dst, counted(a));
      return DISPATCH_ARG_OK;
    case RST_CLOSURE: return closure_arg(a, nullptr, vm, dst);
    case RST_DYNAMIC: {
      // The tag goes in the low word and the payload above it, the same layout makeAdjacent gives
      // a dynamic value. The payload is copied because the callee owns what it receives.
      const uint64_t copy = uint64_t(ZellDynamic::_copyValue(a.tag, a.payload)) << 32 | a.tag;
      memcpy(dst, &copy, sizeof copy);
      return DISPATCH_ARG_OK;
    }
  }
  return DISPATCH_ARG_BAD_TYPE;
}
