// The script constructor of a class whose objects scripts build (behaviour
// nodes, inverse-kinematics actions): registered as the script class's
// constructor, it makes the native object on the engine heap from the converted
// arguments and attaches it to the instance being constructed.
//
//   ClassBinder<IKRepeat>(vm, "IKRepeat", "IKAction").ctor(&script_ctor<IKRepeat, int>);
//
// A counted object (ReleaseKind::Counted) starts with the instance's own
// reference, dropped by the instance's release hook: a script can never use a
// node that the trees holding it already freed, and a node that no tree takes is
// freed with its instance.
#pragma once

#include <new>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "squirrel/sqbind_class.h"

template <class T, class... A>
void script_ctor(A... args, SQVM* vm) {
  void* p = dlmalloc(sizeof(T));
  ASSERT(p);
  T* obj = ::new (p) T(args...);
  if constexpr (sqbind::ClassTraits<T>::release == sqbind::ReleaseKind::Counted) {
    obj->addRef();
    try {
      sqbind::initInst(obj, vm);
    } catch (...) {
      T::release(obj);
      throw;
    }
  } else {
    sqbind::initInst(obj, vm);
  }
}
