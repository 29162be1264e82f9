/*
 * Thin adapters give generated code one plain function per runtime operation, and a constant table
 * holds their addresses. New strings, containers and boxes travel back as 32-bit packed pointers.
 * An adapter does little beyond forwarding, except where a result needs a special value, such as 0
 * for no string.
 */
#include "zell/asmgenRuntime.h"

#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"
#include "zell/runtime/zellValue.h"

namespace {

void release_ref(ZellRefCounted* o) { o->release(); }
void free_vec4f(ZellVec4fBox* box) { ZellVM::freeVec4f(box); }
void free_int64(ZellTimerBox* box) { ZellVM::freeInt64(box); }
uint32_t copy_value(uint32_t tag, uint32_t payload) { return ZellDynamic::_copyValue(tag, payload); }
void release_dynamic(ZellDynamic* v) { v->release(); }
uint32_t box_vec4f(ZellVM* vm, __m128 v) { return pack_ptr32(vm->allocVec4f(v)); }
uint32_t new_string(ZellVM* vm, const char* text, int len) {
  ZellString* s = vm->newString(text, len);
  return s ? pack_ptr32(s) : 0;
}

uint32_t alloc_object(ZellVM* vm, uint32_t bytes) { return pack_ptr32(vm->allocSmall(bytes)); }
void free_object(ZellVM* vm, void* cell, uint32_t bytes) { vm->freeSmall(cell, bytes); }

uint32_t pack_string(ZellString* s) { return s ? pack_ptr32(s) : 0; }
uint32_t concat_strings(ZellVM* vm, ZellString* a, ZellString* b) {
  // The sum is taken in 64 bits so that two large lengths cannot wrap around and pass the limit.
  // With a null operand the test is skipped.
  if (a && b && int64_t(a->length) + b->length > ZELL_MAX_STRING_LENGTH) return CONCAT_TOO_LONG;
  return pack_string(vm->concatStrings(a, b));
}
uint32_t dynamic_to_string(ZellVM* vm, const ZellDynamic* v) { return pack_string(v->toString(vm)); }
// Returning 32 bits defines the whole result register; the functions returning bool define just
// its low byte.
uint32_t dynamic_equals(const ZellDynamic* a, const ZellDynamic* b) { return *a == *b; }

uint32_t new_table(ZellVM* vm, int size) { return pack_ptr32(vm->newTable(size)); }
uint32_t new_array(ZellVM* vm, int capacity) { return pack_ptr32(vm->newArray(capacity)); }
bool table_new_slot(ZellTable* t, const ZellDynamic* key, const ZellDynamic* value) { return t->newSlot(*key, *value); }
bool table_set(ZellTable* t, const ZellDynamic* key, const ZellDynamic* value) { return t->set(*key, *value); }
bool table_get(ZellTable* t, const ZellDynamic* key, ZellDynamic* out) { return t->get(*key, out); }
// For example, 0x0000000500000002 is split into tag 2 and payload 5.
void array_append(ZellArray* a, uint64_t value) { a->append({uint32_t(value), uint32_t(value >> 32)}); }

}  // namespace

// Filled by position: the order must match the fields of AsmRuntime, since entries with the same
// signature could be swapped without a compile error.
const AsmRuntime ASM_RUNTIME = {
    release_ref,    free_vec4f,     free_int64,     copy_value,     release_dynamic,   dispatch_convert_arg,
    box_vec4f,      new_string,     alloc_object,   free_object,    concat_strings,    dynamic_to_string,
    dynamic_equals, new_table,      new_array,      table_new_slot, table_set,         table_get,
    array_append};
