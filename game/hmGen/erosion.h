// Droplet erosion: water droplets run down the land one after another, picking
// up sediment (and the ground's colour) where they are fast and steep and
// dropping it where they slow down or fill a hollow. Serial by nature: every
// droplet changes the land the next one reads, and the draws are ordered.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "misc/qy_vec4.h"
#include "squirrel/sqbind.h"

namespace HeightmapData {

struct ErosionParams {
  // Ages every deposit site's colour: the rate is the sum over reactions of
  // delta * red^from[0] * green^from[1] * blue^from[2] * alpha^from[3].
  struct Reaction {
    __m128 delta = _mm_setzero_ps();  // rate * (to - from)
    int32_t from[4] = {};             // integer powers, rounded to nearest even
  };

  float Kq = 10.0f;       // sediment capacity factor
  float Kw = 0.001f;      // water lost per step
  float Kr = 0.9f;        // erosion rate
  float Kd = 0.02f;       // deposition rate
  float Ki = 0.1f;        // inertia of the direction
  float minSlope = 0.05f; // smallest drop used for the capacity
  float g = 20.0f;
  float depositBlend = 2.0f;   // how fast deposits tint the ground
  float reactionTime = 100.0f; // time the reactions run at each deposit
  int periodStep = 10240;      // droplets between two onPeriod calls
  DynArray<Reaction> reactions;

  virtual ~ErosionParams() = default;
  virtual void onPeriod() {}
};

ErosionParams::Reaction make_erosion_reaction(__m128 from, __m128 to, float rate);

// A count of 0 or less runs no droplet (both statistics lines are still
// logged). An exception from onPeriod leaves at once, the droplets so far
// applied, without the statistics.
void genDropletErosion(int count, ErosionParams& params);

}  // namespace HeightmapData

// Parameters from a world script: onPeriod calls the table's "onPeriod" with the
// table as `this`.
struct SqErosionParams : HeightmapData::ErosionParams {
  sqbind::SqFunc<void> onPeriodFunc;

  void onPeriod() override {
    if (!onPeriodFunc.isNull()) onPeriodFunc();
  }
};

// Overrides the defaults with every key the table holds; null keeps them all.
// Wrong types throw the binding's errors.
void read_erosion_params(SQVM* vm, const sqbind::SqObject& table, SqErosionParams& params);
