// The built-in class "array": its methods are the runtime's array operations,
// entered through thunks that take the array as their first argument, as
// compiled code passes `this`.
#include "zell/runtime/zellArray.h"
#include "zell/symbols.h"

namespace {

int32_t array_len(ZellArray* self) { return self->num; }
void array_clear(ZellArray* self) { self->clear(); }
void array_resize(ZellArray* self, int32_t num) { self->resize(num); }
void array_append(ZellArray* self, ZellRawValue value) { self->append(value); }
void array_extend(ZellArray* self, ZellArray* arr) { self->extend(arr); }
int32_t array_find(ZellArray* self, ZellRawValue value) { return self->find(value); }
ZellRawValue array_remove(ZellArray* self, int32_t index) { return self->remove(index); }

void* code(auto fn) { return reinterpret_cast<void*>(fn); }

}  // namespace

AstClass* register_array_class(ZellSymbols& s) {
  AstClass* a = s.addClass("array", nullptr, nullptr);
  s.addMethod(a, "len", RST_INT, code(array_len), false);
  s.addMethod(a, "clear", RST_VOID, code(array_clear), false);
  s.addParam(s.addMethod(a, "resize", RST_VOID, code(array_resize), false), "num", RST_INT);
  s.addParam(s.addMethod(a, "append", RST_VOID, code(array_append), false), "value", RST_DYNAMIC);
  s.addParam(s.addMethod(a, "extend", RST_VOID, code(array_extend), false), "arr", RST_ARRAY);
  s.addParam(s.addMethod(a, "find", RST_INT, code(array_find), false), "value", RST_DYNAMIC);
  s.addParam(s.addMethod(a, "remove", RST_DYNAMIC, code(array_remove), false), "index", RST_INT);
  return a;
}
