// Ownership, equality, hashing and conversions of run-time values.
#include "zell/runtime/zellValue.h"

#include <cstring>

#include "misc/qy_utils.h"
#include "misc/qy_vec4.h"
#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

namespace {

float bits_to_float(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

bool is_box(uint32_t tag) { return tag == ZT_VEC4F || tag == ZT_TIMER; }

}  // namespace

void throw_zell_error(const char* text) { fatal("Zell error: %s", text); }

ZellDynamic::ZellDynamic(const char* text, ZellVM* vm) : tag(ZT_STRING), payload(0) {
  ZellString* s = vm->newString(text, -1);
  payload = s ? pack_ptr32(s) : 0;
}

// The fresh value is null and owns nothing, so its fields can be overwritten without a release.
ZellDynamic ZellDynamic::adopt(ZellRawValue v) {
  ZellDynamic d;
  d.tag = v.tag;
  d.payload = v.payload;
  return d;
}

ZellDynamic ZellDynamic::fromFloat(float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  return adopt({ZT_FLOAT, bits});
}

// The value must turn null here, or its destructor would release what the caller now owns.
ZellRawValue ZellDynamic::detach() {
  ZellRawValue v{tag, payload};
  tag = ZT_NULL;
  payload = 0;
  return v;
}

float ZellDynamic::asFloat() const { return bits_to_float(payload); }

// The source gains its reference before the old value goes, so a = a is safe.
ZellDynamic& ZellDynamic::operator=(const ZellDynamic& other) {
  if (other.tag & ZT_COUNTED && other.payload) other.ptr<ZellRefCounted>()->addRef();
  uint32_t t = other.tag, p = other.payload;
  // A box is copied before release(), because in a = a that call frees the very box being read.
  // Counted values got their reference above; sending them through _copyValue as well would count
  // them twice.
  if (is_box(t) && p) p = _copyValue(t, p);
  release();
  tag = t;
  payload = p;
  return *this;
}

ZellDynamic& ZellDynamic::operator=(int v) {
  release();
  tag = ZT_INT;
  payload = uint32_t(v);
  return *this;
}

// Dispatches on the whole tag, so a damaged one ends the process instead of being passed over.
// Each call drops one reference or gives back one box, so it must run once per owned value; a
// counted tag with payload 0 has nothing to drop.
void ZellDynamic::releaseRaw(uint32_t tag, uint32_t payload) {
  switch (tag) {
    case ZT_STRING:
    case ZT_ARRAY:
    case ZT_TABLE:
    case ZT_CLOSURE:
    case ZT_INSTANCE:
      if (payload) unpack_ptr32<ZellRefCounted>(payload)->delRef();
      return;
    case ZT_TIMER: return ZellVM::freeInt64(unpack_ptr32<ZellTimerBox>(payload));
    case ZT_VEC4F: return ZellVM::freeVec4f(unpack_ptr32<ZellVec4fBox>(payload));
    case ZT_NULL:
    case ZT_BOOL:
    case ZT_INT:
    case ZT_ENTITY_ID:
    case ZT_FLOAT:
    case ZT_FUNCTION:
    case ZT_CLASS: return;
    default: fatal("unknown type in ZellDynamic: %08X", tag);
  }
}

uint32_t ZellDynamic::_copyValue(uint32_t tag, uint32_t payload) {
  if (!payload) return payload;
  if (tag & ZT_COUNTED) {
    unpack_ptr32<ZellRefCounted>(payload)->addRef();
  } else if (tag == ZT_VEC4F) {
    // The old box names the VM to allocate from, which is why copying needs no VM from the caller.
    ZellVec4fBox* box = unpack_ptr32<ZellVec4fBox>(payload);
    return pack_ptr32(box->vm->allocVec4f(box->get()));
  } else if (tag == ZT_TIMER) {
    ZellTimerBox* box = unpack_ptr32<ZellTimerBox>(payload);
    return pack_ptr32(box->vm->allocInt64(box->value));
  }
  // Counted values share their object, so the payload stays the same; plain words and program
  // pointers are copied as they are.
  return payload;
}

// Int and float compare as floats, so int 2 equals 2.0, and int 16777217 equals 16777216.0 because
// the conversion rounds. Strings, arrays and tables compare by address; for strings that works
// because equal texts are interned to one object within a VM.
bool ZellDynamic::operator==(const ZellDynamic& other) const {
  if (tag == ZT_FLOAT || other.tag == ZT_FLOAT) {
    if (tag == ZT_INT) return float(int32_t(payload)) == other.asFloat();
    if (other.tag == ZT_INT) return asFloat() == float(int32_t(other.payload));
    if (tag == other.tag) return asFloat() == other.asFloat();
    return false;
  }
  if (tag == ZT_VEC4F && other.tag == ZT_VEC4F && payload && other.payload) {
    __m128 eq = _mm_cmpeq_ps(ptr<ZellVec4fBox>()->get(), other.ptr<ZellVec4fBox>()->get());
    // The mask has one bit per lane, so 0xF means all four are equal. A NaN lane makes the vectors
    // unequal, even to themselves.
    return _mm_movemask_ps(eq) == 0xF;
  }
  return tag == other.tag && payload == other.payload;
}

// Masking drops the counted and immediate flags so the tag matches the plain type words. A string
// uses its stored hash rather than its address. Kinds without a case give 0, which is also a valid
// hash, so ask isHashable() to tell them apart.
uint32_t ZellDynamic::hash() const {
  switch (tag & 0xFFFF) {
    case RST_BOOL:
    case RST_INT:
    case RST_FLOAT:
    case RST_ENTITYID: return payload;
    case RST_STRING: return payload ? ptr<ZellString>()->hash : 0;
    default: return 0;
  }
}

// Strict on purpose of type: a float is not truncated but ends the process, whereas toFloat() does
// accept an int.
int ZellDynamic::toInt() const {
  if (tag != ZT_INT) throw_zell_error("invalid dynamic type in toInt()");
  return int32_t(payload);
}

float ZellDynamic::toFloat() const {
  if (tag == ZT_FLOAT) return asFloat();
  if (tag == ZT_INT) return float(int32_t(payload));
  throw_zell_error("invalid dynamic type in toFloat()");
}

// A number fills all four lanes, so int 2 becomes (2, 2, 2, 2); a vec4f without a box reads as
// zeros.
__m128 ZellDynamic::toVec4f() const {
  if (tag == ZT_VEC4F) return payload ? ptr<ZellVec4fBox>()->get() : _mm_setzero_ps();
  if (tag == ZT_FLOAT || tag == ZT_INT) return _mm_set1_ps(toFloat());
  throw_zell_error("invalid dynamic type in toVec4f()");
}

ZellString* ZellDynamic::toString(ZellVM* vm) const {
  if (!vm) return nullptr;
  char buf[160];
  const char* text = buf;
  switch (tag) {
    case ZT_TIMER: text = "timer"; break;
    case ZT_FLOAT: sformat(buf, "%g", double(asFloat())); break;
    case ZT_VEC4F: {
      vec4float v = toVec4f();
      sformat(buf, "vec4f(%g %g %g %g)", double(v.x), double(v.y), double(v.z), double(v.w));
      break;
    }
    case ZT_FUNCTION: text = "function"; break;
    case ZT_CLASS: text = "class"; break;
    case ZT_NULL: text = "null"; break;
    case ZT_BOOL: text = payload ? "true" : "false"; break;
    case ZT_INT: sformat(buf, "%d", int32_t(payload)); break;
    case ZT_ENTITY_ID: sformat(buf, "EntityId(%u)", payload); break;
    case ZT_STRING:
      // The string itself is the result, so the caller's reference is added here. The other kinds
      // go through newString below.
      if (payload) ptr<ZellString>()->addRef();
      return ptr<ZellString>();
    case ZT_ARRAY: sformat(buf, "array(%p)", static_cast<void*>(ptr<ZellArray>())); break;
    case ZT_TABLE: text = "table"; break;
    case ZT_CLOSURE: text = "closure"; break;
    case ZT_INSTANCE: {
      // The class name may be long: print it with a bound rather than lose it.
      auto* inst = ptr<ZellBaseClass>();
      const char* name = inst ? inst->classDesc()->name.get() : "null";
      // At most 140 characters of name, 9 of suffix and the terminator make 150 bytes, which fits
      // the 160-byte buffer.
      sformat(buf, "%.140s instance", name);
      break;
    }
    default:
      fatal("unknown dynamic type %08X (raw %08X, at %p) in toString", tag, payload, static_cast<const void*>(this));
  }
  return vm->newString(text, -1);
}

void ZellRefCounted::release() {
  // release() is not virtual; kind picks the type. The low bits come first because for closures
  // and instances the word holds a descriptor address, which the constants below can't match.
  switch (kind & 3) {
    case 1: return static_cast<ZellClosure*>(this)->release();
    case 3: return static_cast<ZellBaseClass*>(this)->release();
    default: break;
  }
  switch (kind) {
    case RST_STRING: return static_cast<ZellString*>(this)->release();
    case RST_ARRAY: return static_cast<ZellArray*>(this)->release();
    case RST_TABLE: return static_cast<ZellTable*>(this)->release();
    case RST_OUTER: return static_cast<ZellOuter*>(this)->release();
    default: fatal("unknown ZellRefCounted type %08X", kind);
  }
}

// The class descriptor stores its free function as a 32-bit address, which is unpacked and called
// with the instance.
void ZellBaseClass::release() { unpack_ptr32<void(ZellBaseClass*)>(classDesc()->freeInst)(this); }

int _zell_issub(ZellBaseClass* inst, const ZellClassDesc& cls) {
  if (!inst) return 1;
  // Climbs the base links from the instance's own class and compares descriptor addresses, not
  // names.
  for (const ZellClassDesc* d = inst->classDesc(); d; d = d->base.get())
    if (d == &cls) return 1;
  return 0;
}
