// The built-in class "array": its methods are the runtime's array operations.
// As every native, a method owns what it receives: the reference to the array
// it is called on and to a counted argument, which it drops before returning,
// and a dynamic argument, which it keeps or releases. `remove` returns its
// dynamic result through the caller's result area.
#include "zell/nativeSignature.h"
#include "zell/runtime/zellArray.h"
#include "zell/symbols.h"

namespace {

// Drops the reference a method received.
struct Held {
  ZellArray* array;
  ~Held() {
    if (array) array->delRef();
  }
};

int32_t array_len(ZellArray* self) {
  Held h{self};
  return self ? self->num : 0;
}
void array_clear(ZellArray* self) {
  Held h{self};
  if (self) self->clear();
}
void array_resize(ZellArray* self, int32_t num) {
  Held h{self};
  if (self) self->resize(num);
}
void array_append(ZellArray* self, ZellRawValue value) {
  Held h{self};
  if (self) self->append(value);
  else ZellDynamic::releaseRaw(value.tag, value.payload);
}
void array_extend(ZellArray* self, ZellArray* arr) {
  Held h{self}, other{arr};
  if (self) self->extend(arr);
}
int32_t array_find(ZellArray* self, ZellRawValue value) {
  Held h{self};
  if (self) return self->find(value);
  ZellDynamic::releaseRaw(value.tag, value.payload);
  return -1;
}
void array_remove(ZellRawValue* result, ZellArray* self, int32_t index) {
  Held h{self};
  *result = self ? self->remove(index) : ZellRawValue{ZT_NULL, 0};
}

}  // namespace

AstClass* register_array_class(ZellSymbols& s) {
  AstClass* a = s.addClass("array", nullptr, nullptr);
  zell_add_native_method(s, a, "len", array_len);
  zell_add_native_method(s, a, "clear", array_clear);
  zell_add_native_method(s, a, "resize", array_resize, {"num"});
  zell_add_native_method(s, a, "append", array_append, {"value"});
  zell_add_native_method(s, a, "extend", array_extend, {"arr"});
  zell_add_native_method(s, a, "find", array_find, {"value"});
  zell_add_native_method(s, a, "remove", array_remove, {"index"});
  return a;
}
