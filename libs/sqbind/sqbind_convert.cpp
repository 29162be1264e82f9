// The argument getters and result pushers that are not templates.
#include "misc/qy_heap.h"
#include "squirrel/sqbind_slots.h"

namespace sqbind {

const char* Conv<const char*>::get(SQVM* vm, int idx) {
  const char* s = nullptr;
  // Checked first, so the get below can't fail. The returned pointer is into the VM's string and
  // lasts only while something references it.
  if (sq_gettype(vm, idx) != OT_STRING) throw_type_error();
  sq_getstring(vm, idx, &s);
  return s;
}

GameObjId getEntityId(SQVM* vm, int idx) {
  HSQOBJECT o;
  sq_getstackobj(vm, idx, &o);
  if (sq_isnull(o)) return GameObjId(0);
  if (!sq_isuserpointer(o)) throw SquirrelError("getEntityId: invalid argument type");
  // The id is the low 32 bits of the pointer value: 0x100000005 gives 5.
  return GameObjId(uint32_t(reinterpret_cast<uintptr_t>(o._unVal.pUserPointer)));
}

__m128 get_vec4(SQVM* vm, int idx) {
  return _mm_loadu_ps(reinterpret_cast<const float*>(getInstStrict<SqVec4f>(vm, idx)));
}

// The number 2 becomes (2, 2, 2, 2), an array gives its slots 0 to 3, and other values must be a
// vec4f instance.
__m128 vec4_from_value(SQVM* vm, int idx) {
  HSQOBJECT o;
  sq_getstackobj(vm, idx, &o);
  if (sq_isnumeric(o)) return _mm_set1_ps(sq_objtofloat(&o));
  if (!sq_isarray(o)) return get_vec4(vm, idx);
  SqObject array(o, vm);
  float c[4];
  for (int i = 0; i < 4; i++) c[i] = getSlot<float>(vm, array, i);
  return _mm_loadu_ps(c);
}

D3dColor get_color(SQVM* vm, int idx) {
  HSQOBJECT o;
  sq_getstackobj(vm, idx, &o);
  // An integer is taken as packed color bits, so 1 and 1.0 differ: 1.0 goes through the vector
  // path as four ones.
  if (sq_isinteger(o)) return D3dColor(uint32_t(o._unVal.nInteger));
  return vec4_to_color(vec4_from_value(vm, idx));
}

void push_vec4(SQVM* vm, __m128 v) {
  void* block = dlmalloc(sizeof(__m128));
  if (!block) {
    sq_pushnull(vm);
    return;
  }
  _mm_storeu_ps(static_cast<float*>(block), v);
  try {
    push_instance(vm, block, ClassTag<SqVec4f>::tag(), ClassTraits<SqVec4f>::name, &releaseInstHook<SqVec4f>);
  } catch (const SquirrelError&) {
    dlfree(block);  // no instance owns it
    throw;
  }
}

}  // namespace sqbind
