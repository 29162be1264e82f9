/*
 * Converts a parameter tree recursively into values of one VM, leaving the source untouched.
 * Scalars are stored directly, while vectors, strings and containers are allocated from the VM and
 * adopted by the output. A container is handed to the output before its children are converted, so
 * it is already owned while it fills.
 */
#include <emmintrin.h>

#include <cstring>

#include "genParamDynamic.h"
#include "misc/qy_fatal.h"
#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

void gen_param_to_dynamic(ZellDynamic& out, const GenParam& in, ZellVM* vm) {
  switch (in.tag) {
    case GP_NULL: out = ZellDynamic(); return;
    case GP_BOOL: out = ZellDynamic::fromInt(in.payload ? 1 : 0); return;
    case GP_INT: out = ZellDynamic::fromInt(int32_t(in.payload)); return;
    case GP_FLOAT: {
      float f;
      // The payload holds the float's bits, so they are copied rather than converted as an
      // integer.
      memcpy(&f, &in.payload, 4);
      out = ZellDynamic::fromFloat(f);
      return;
    }
    case GP_VEC4: out = ZellDynamic::adopt({ZT_VEC4F, pack_ptr32(vm->allocVec4f(_mm_loadu_ps(in.floats())))}); return;
    case GP_STRING: {
      ZellString* s = vm->newString(in.chars(), in.count());
      out = ZellDynamic::adopt({ZT_STRING, s ? pack_ptr32(s) : 0});
      return;
    }
    case GP_TABLE: {
      const int32_t n = in.count();
      ZellTable* t = vm->newTable(n);
      // The table takes a reference before adopt; the array below is adopted without one.
      t->addRef();
      out = ZellDynamic::adopt({ZT_TABLE, pack_ptr32(t)});
      const GenParam* pairs = in.items();
      for (int32_t i = 0; i < n; i++) {
        ZellDynamic key, value;
        gen_param_to_dynamic(value, pairs[2 * i + 1], vm);
        gen_param_to_dynamic(key, pairs[2 * i], vm);
        t->newSlot(key, value);
      }
      return;
    }
    case GP_ARRAY: {
      const int32_t n = in.count();
      ZellArray* a = vm->newArray(n);
      out = ZellDynamic::adopt({ZT_ARRAY, pack_ptr32(a)});
      const GenParam* elems = in.items();
      for (int32_t i = 0; i < n; i++) {
        ZellDynamic e;
        gen_param_to_dynamic(e, elems[i], vm);
        // detach hands the element's reference to the array, so e no longer releases it.
        a->append(e.detach());
      }
      return;
    }
  }
  // An unfilled entry also ends here, as GP_UNFILLED has no case.
  fatal("invalid variant value type %X", in.tag);
}
