// Fields built from other fields: the complement and the hard union,
// intersection and cut. Each holds one reference per child.
#pragma once

#include "cont/qy_dynArray.h"
#include "genericSDF.h"
#include "zell/runtime/zellValue.h"

struct NegSDF : GenericSDF {
  GenericSDF* child;

  explicit NegSDF(GenericSDF* child) : child(child) { child->addRef(); }
  ~NegSDF() override { child->delRef(); }
  void getBounds(__m128& min, __m128& max) const override;
  float distance(__m128 p, __m128& grad) const override;
};

// The first child is evaluated into the caller's grad; a later child replaces
// the running result only when strictly better, so ties keep the earlier one.
struct ArrayOpSDF : GenericSDF {
  DynArray<GenericSDF*> children;

  ~ArrayOpSDF() override;
  // Takes one more reference of child.
  void addChild(GenericSDF* child);
};

struct UnionSDF : ArrayOpSDF {
  void getBounds(__m128& min, __m128& max) const override;
  float distance(__m128 p, __m128& grad) const override;
};

struct IntersectSDF : ArrayOpSDF {
  void getBounds(__m128& min, __m128& max) const override;
  float distance(__m128 p, __m128& grad) const override;
};

// The first child minus all the others.
struct CutSDF : ArrayOpSDF {
  void getBounds(__m128& min, __m128& max) const override;
  float distance(__m128 p, __m128& grad) const override;
};

// A new union, intersection or cut of the listed children, nulls skipped;
// without any child the script error "need at least one child".
template <class T>
T* make_array_sdf(GenericSDF* const* list, int count) {
  T* s = new T;
  s->children.reserve(count);
  for (int i = 0; i < count; i++)
    if (list[i]) s->addChild(list[i]);
  if (s->children.empty()) {
    delete s;
    throw_zell_error("need at least one child");
  }
  return s;
}
