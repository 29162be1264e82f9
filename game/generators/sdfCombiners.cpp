/*
 * Builds solids from other solids by choosing among the children's distances: the smallest for a
 * union, the largest for an intersection, and for a cut the largest of the first child's and the
 * others' negated. The gradient comes from the child whose distance was chosen. The first child is
 * read unchecked, so the list must not be empty.
 */
#include "sdfCombiners.h"

namespace {
__m128 negate(__m128 v) { return _mm_sub_ps(_mm_setzero_ps(), v); }
}  // namespace

// The outside of a bounded solid has no enclosing box.
void NegSDF::getBounds(__m128&, __m128&) const { sdf_unbounded("unbounded SDF", __LINE__); }

float NegSDF::distance(__m128 p, __m128& grad) const {
  float d = child->distance(p, grad);
  grad = negate(grad);
  return -d;
}

ArrayOpSDF::~ArrayOpSDF() {
  for (GenericSDF* c : children) c->delRef();
}

void ArrayOpSDF::addChild(GenericSDF* child) {
  child->addRef();
  children.push(child);
}

void UnionSDF::getBounds(__m128& min, __m128& max) const {
  children[0]->getBounds(min, max);
  for (int i = 1; i < children.size(); i++) {
    __m128 lo, hi;
    children[i]->getBounds(lo, hi);
    min = _mm_min_ps(min, lo);
    max = _mm_max_ps(max, hi);
  }
}

float UnionSDF::distance(__m128 p, __m128& grad) const {
  float d = children[0]->distance(p, grad);
  for (int i = 1; i < children.size(); i++) {
    __m128 g;
    float e = children[i]->distance(p, g);
    // On a tie the earlier child keeps its gradient.
    if (e < d) {
      d = e;
      grad = g;
    }
  }
  return d;
}

// The intersection lies within each child, so the first box encloses it, though perhaps not
// tightly.
void IntersectSDF::getBounds(__m128& min, __m128& max) const { children[0]->getBounds(min, max); }

float IntersectSDF::distance(__m128 p, __m128& grad) const {
  float d = children[0]->distance(p, grad);
  for (int i = 1; i < children.size(); i++) {
    __m128 g;
    float e = children[i]->distance(p, g);
    if (e > d) {
      d = e;
      grad = g;
    }
  }
  return d;
}

// Cutting only takes material away, so the first child's box still holds.
void CutSDF::getBounds(__m128& min, __m128& max) const { children[0]->getBounds(min, max); }

float CutSDF::distance(__m128 p, __m128& grad) const {
  float d = children[0]->distance(p, grad);
  for (int i = 1; i < children.size(); i++) {
    __m128 g;
    // A point 3 deep in the first child and 1 deep in a cutter gives d = -3 and e = 1, so it ends
    // up outside by 1.
    float e = -children[i]->distance(p, g);
    if (e > d) {
      d = e;
      grad = negate(g);
    }
  }
  return d;
}
