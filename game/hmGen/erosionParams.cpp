/*
 * Fills erosion parameters from a script table, leaving absent keys at their current values, and
 * converts each (from, to, rate) entry into a reaction the droplets can evaluate.
 */
#include "erosion.h"

using HeightmapData::ErosionParams;

ErosionParams::Reaction HeightmapData::make_erosion_reaction(__m128 from, __m128 to, float rate) {
  ErosionParams::Reaction r;
  r.delta = (to - from) * rate;
  // The from colour also gives the exponents: (1, 0, 0, 0) makes the rate proportional to red.
  // Under the default rounding mode 0.5 becomes 0 and 1.5 becomes 2.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(r.from), _mm_cvtps_epi32(from));
  return r;
}

void read_erosion_params(SQVM* vm, const sqbind::SqObject& table, SqErosionParams& params) {
  if (table.isNull()) return;
  const struct {
    const char* key;
    float ErosionParams::*field;
  } floats[] = {
      {"Kq", &ErosionParams::Kq},
      {"Kr", &ErosionParams::Kr},
      {"Kd", &ErosionParams::Kd},
      {"Kw", &ErosionParams::Kw},
      {"Ki", &ErosionParams::Ki},
      {"minSlope", &ErosionParams::minSlope},
      {"g", &ErosionParams::g},
      {"depositBlend", &ErosionParams::depositBlend},
      {"reactionTime", &ErosionParams::reactionTime},
  };
  for (const auto& f : floats)
    if (table.has(f.key)) params.*f.field = table.getSlot<float>(f.key);
  if (table.has("onPeriod")) {
    params.onPeriodFunc.set(vm, table, "onPeriod");
    // periodStep is read only alongside onPeriod; alone it is ignored.
    if (table.has("periodStep")) params.periodStep = table.getSlot<int>("periodStep");
  }
  if (!table.has("reactions")) return;
  sqbind::SqObject list = table.getSlot<sqbind::SqObject>("reactions");
  if (!sq_isarray(list.obj)) sqbind::throw_type_error();
  // Entries are appended to those already in params, and ones before a bad entry stay when the
  // throw leaves.
  for (int i = 0, n = list.size(); i < n; i++) {
    sqbind::SqObject r = list.getSlot<sqbind::SqObject>(i);
    if (!sq_isarray(r.obj)) sqbind::throw_type_error();
    __m128 from = sqbind::fromObject<__m128>(vm, r.getSlot<sqbind::SqObject>(0));
    __m128 to = sqbind::fromObject<__m128>(vm, r.getSlot<sqbind::SqObject>(1));
    params.reactions.push(HeightmapData::make_erosion_reaction(from, to, r.getSlot<float>(2)));
  }
}
