// What the point-cloud models take from the instanced renderers: the shared
// pool of instance blocks, the level-of-detail scales, the pass flag, the
// detail setting and the model rebuild and sweep entry points.
#pragma once

#include "cont/qy_chainBuf.h"
#include "instRender.h"
#include "misc/qy_vec4.h"

struct PointCloud;

constexpr int INST_BLOCK_SIZE = 4080;

struct InstLodParams {
  ChainBufPool pool{INST_BLOCK_SIZE};  // every instance chain's blocks; free ones freed at exit
  float lodScale = 1;                  // scene pass
  float shadowLodScale = 1;            // shadow-map passes
};
extern InstLodParams inst_lod_params;

extern float pcloud_quality;

// Both scales become 88.46667 x 2^q.
void set_pcloud_quality(float q);
// The pass's LOD scale over the distance from the camera (cur_view_itm) to the
// copy of p nearest it on the 512-unit torus, at least 0.01.
float calc_lod_scale_from_point(__m128 p);
void rebuild_pcloud_models(PointCloud* cloud);
// The levels of the models grabbed or queued since the last draw, built before
// a pass queues instances: a model without them draws nothing that frame.
void build_pending_pcloud_models();
// Frees the models nobody holds; once a second.
void sweep_released_models();
