/*
 * Builds script arrays and fetches constructor arguments through the VM stack.
 */
#include "maskBinding.h"

using sqbind::SqObject;

namespace {

template <class T>
SqObject make_array(SQVM* vm, std::initializer_list<T> values) {
  sq_newarray(vm, 0);
  for (T v : values) {
    sqbind::push(vm, v);
    sq_arrayappend(vm, -2);
  }
  // The object must take hold of the array while it is still on the stack; popping it afterwards
  // restores the caller's stack height.
  SqObject result(vm, -1);
  sq_poptop(vm);
  return result;
}

}  // namespace

SqObject script_array(SQVM* vm, std::initializer_list<int> values) { return make_array(vm, values); }

SqObject script_array(SQVM* vm, std::initializer_list<float> values) { return make_array(vm, values); }

SqObject constructor_argument(SQVM* vm) {
  if (sq_gettop(vm) < 2) sqbind::throw_type_error();
  return SqObject(vm, 2);
}
