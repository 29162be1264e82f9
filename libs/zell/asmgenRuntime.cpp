#include "zell/asmgenRuntime.h"

#include "zell/runtime/zellVM.h"
#include "zell/runtime/zellValue.h"

namespace {

void release_ref(ZellRefCounted* o) { o->release(); }
void free_vec4f(ZellVec4fBox* box) { ZellVM::freeVec4f(box); }
void free_int64(ZellTimerBox* box) { ZellVM::freeInt64(box); }
uint32_t copy_value(uint32_t tag, uint32_t payload) { return ZellDynamic::_copyValue(tag, payload); }
void release_dynamic(ZellDynamic* v) { v->release(); }

}  // namespace

const AsmRuntime ASM_RUNTIME = {release_ref, free_vec4f, free_int64, copy_value, release_dynamic};
