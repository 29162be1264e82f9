// Shared pieces of the mask classes' script bindings.
#pragma once

#include <initializer_list>
#include <memory>

#include "maskGrid.h"
#include "squirrel/sqbind.h"

// A new script array of the values.
sqbind::SqObject script_array(SQVM* vm, std::initializer_list<int> values);
sqbind::SqObject script_array(SQVM* vm, std::initializer_list<float> values);

// The argument of a mask constructor (stack slot 2); none is a type error.
sqbind::SqObject constructor_argument(SQVM* vm);

// Calls fn(x, z) with the root table as `this` for every cell, z outer and x
// inner, handing each result to store(x, z, result).
template <class R, class Store>
void fill_from_function(SQVM* vm, const sqbind::SqObject& fn, Store store) {
  sqbind::SqFunc<R> call(vm, fn);
  for (int z = 0; z < MASK_SIDE; z++)
    for (int x = 0; x < MASK_SIDE; x++) store(x, z, call(x, z));
}

// Attaches a constructed mask to the instance being constructed; a mask the
// instance did not take is freed.
template <class T>
void attach_mask(SQVM* vm, std::unique_ptr<T> mask) {
  sqbind::initInst(mask.get(), vm);
  mask.release();
}
