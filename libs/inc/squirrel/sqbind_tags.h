// Type tags, script class names and release hooks of bound native classes.
//
// A bound class T is identified by the address of ClassTag<T>::uniqueTag: that
// address is the Squirrel type tag of its script class and the key of the class
// in the VM's registry. Each bound class also declares, once, its script class
// name and who frees its native object when a script instance dies:
//
//   SQBIND_CLASS(BitMap, "BitMap", HeapBlock);
//
// at global scope, after the class is declared. A class pushed or read without
// that declaration does not compile.
#pragma once

#include <type_traits>

#include "misc/qy_heap.h"
#include "squirrel.h"

namespace sqbind {

template <class T>
struct ClassTag {
  static inline int uniqueTag = 0;  // only its address is used
  static void* tag() { return &uniqueTag; }
};

// Who frees the user pointer of a script instance when the instance dies.
enum class ReleaseKind {
  NativeOwned,       // nothing: the native side keeps the object alive
  HeapBlock,         // dlfree, no destructor (objects made with dlmalloc)
  OwnedWhenFlagged,  // deleted when the object's `scriptOwned` flag is set
  Owned,             // deleted
  Counted,           // the instance holds one reference of its own: T::release
};

// Specialised by SQBIND_CLASS: `static constexpr const char* name` and `release`.
template <class T>
struct ClassTraits;

template <class T>
concept BoundClass = requires {
  ClassTraits<T>::name;
  ClassTraits<T>::release;
};

// The Squirrel release hook of instances of T; always returns 0.
template <BoundClass T>
SQInteger releaseInstHook(SQUserPointer p, SQInteger) {
  constexpr ReleaseKind kind = ClassTraits<T>::release;
  if (!p) return 0;
  if constexpr (kind == ReleaseKind::HeapBlock) {
    dlfree(p);
  } else if constexpr (kind == ReleaseKind::OwnedWhenFlagged) {
    T* obj = static_cast<T*>(p);
    if (obj->scriptOwned) delete obj;
  } else if constexpr (kind == ReleaseKind::Owned) {
    delete static_cast<T*>(p);
  } else if constexpr (kind == ReleaseKind::Counted) {
    T::release(static_cast<T*>(p));
  }
  return 0;
}

}  // namespace sqbind

#define SQBIND_CLASS(T, scriptName, kind)                                        \
  template <>                                                                    \
  struct sqbind::ClassTraits<T> {                                                \
    static constexpr const char* name = scriptName;                              \
    static constexpr sqbind::ReleaseKind release = sqbind::ReleaseKind::kind;    \
  }
