/*
 * Maps each reported proxy to its owner's id for fn.
 */
#include "proximityQuery.h"

#include "broadPhase.h"

void proximity_query(__m128 box, const std::function<bool(GameObjId)>& fn) {
  broad_phase.query(box, [&fn](int proxy) { return fn(broad_phase.getProxyData(proxy)->obj); });
}
