/*
 * Turns the quality setting into level-of-detail scales, divides them by camera distance, and
 * passes model rebuilding, building and sweeping on to both point-cloud classes.
 */
#include "instLodParams.h"

#include <cmath>

#include "misc/qy_worldWrap.h"
#include "instManaged.h"
#include "pcloudRender.h"
#include "sceneView.h"

InstLodParams inst_lod_params;
// Here, after the pool, so it is destroyed first at exit.
ChainBuf<uint8_t> shaded_triangles{&inst_lod_params.pool};
float pcloud_quality = 0;

void set_pcloud_quality(float q) {
  pcloud_quality = q;
  // A q of 0 gives 88.46667 for both passes, and 1 doubles it to 176.93334.
  inst_lod_params.lodScale = inst_lod_params.shadowLodScale = 88.46667f * exp2f(q);
}

float calc_lod_scale_from_point(__m128 p) {
  __m128 d = wrap_world_delta(p - cur_view_itm.r[3]);
  float x = getx(d), y = gety(d), z = getz(d);
  float dist = sqrtf(x * x + y * y + z * z);
  // The negated test also catches a NaN distance, which a plain `dist < 0.01f` would let through
  // to the division.
  if (!(dist >= 0.01f)) dist = 0.01f;
  return (InstRender::renderShadow ? inst_lod_params.shadowLodScale : inst_lod_params.lodScale) / dist;
}

void rebuild_pcloud_models(PointCloud* cloud) {
  pcloud_rigid.rebuildModels(cloud);
  pcloud_spline.rebuildModels(cloud);
}

void build_pending_pcloud_models() {
  pcloud_rigid.buildQueuedModels();
  pcloud_spline.buildQueuedModels();
}

void sweep_released_models() {
  pcloud_rigid.sweepReleasedModels();
  pcloud_spline.sweepReleasedModels();
}
