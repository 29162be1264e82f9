// The module's one transition: from the old value to the target over a fixed
// time, eased in and out (smoothstep).
#pragma once

#include "guiStyle.h"

class EasedTransition : public GuiTransition {
 public:
  float duration;  // seconds
  float elapsed = 0;
  __m128 from = vzero();

  explicit EasedTransition(float seconds) : duration(seconds) {}
  void start(__m128 f) override;
  __m128 value(__m128 target, float dt) override;
  GuiTransition* clone() override { return new EasedTransition(duration); }
};
