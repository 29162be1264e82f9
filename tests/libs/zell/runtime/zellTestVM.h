// A VM for one test, and helpers to make values.
#pragma once

#include <cstring>

#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"

// Free cells of all arenas: a workload that released everything gives it back.
inline uint32_t zell_free_cells(const ZellVM* vm) {
  uint32_t n = 0;
  for (ZellArena* a : vm->arenas) {
    ArenaMeta& m = a->meta();
    n += a->info().freeCells + (m.bins1 != 0) + (m.bins2 != 0) + (m.bins3 != 0);
  }
  return n;
}

struct TestVM {
  ZellVM* vm = ZellVM::create(nullptr);
  ~TestVM() { vm->destroy(); }

  uint32_t freeCells() const { return zell_free_cells(vm); }
  ZellDynamic str(const char* s) { return ZellDynamic(s, vm); }
  ZellDynamic vec(float x, float y, float z, float w) {
    return ZellDynamic::adopt({ZT_VEC4F, pack_ptr32(vm->allocVec4f(_mm_setr_ps(x, y, z, w)))});
  }
  ZellDynamic timer(int64_t v) { return ZellDynamic::adopt({ZT_TIMER, pack_ptr32(vm->allocInt64(v))}); }
  template <class T>
  static ZellDynamic ref(uint32_t tag, T* p) {
    return ZellDynamic::adopt({tag, p ? pack_ptr32(p) : 0});
  }
};

inline ZellDynamic entity_id(uint32_t id) { return ZellDynamic::adopt({ZT_ENTITY_ID, id}); }
inline std::string text_of(ZellString* s) { return zell_chars(s); }
