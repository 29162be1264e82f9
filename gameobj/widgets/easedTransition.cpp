/*
 * Blends from a start value to the target as the elapsed time grows.
 */
#include "easedTransition.h"

void EasedTransition::start(__m128 f) {
  from = f;
  elapsed = 0;
}

__m128 EasedTransition::value(__m128 target, float dt) {
  elapsed += dt;
  if (!(elapsed < duration)) return target;  // also a zero or undefined duration
  float t = elapsed / duration;
  // A quarter of the time gives 0.15625 of the way, half gives 0.5.
  return from + (target - from) * (t * t * (3 - 2 * t));
}
