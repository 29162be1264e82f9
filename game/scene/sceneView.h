// The view of the current frame, shared by the world renderers. The frame
// driver writes the camera and projection before the world is drawn; the
// modes' update writes the camera for the step's tasks. Matrices follow the
// row-vector convention: rows 0..2 are the camera's right, up and forward
// axes, row 3 its position.
#pragma once

#include <atomic>

#include "misc/qy_matrix.h"

struct Texture;

extern Matrix44 cur_view_itm;  // camera to world
extern Matrix44 cur_view_tm;   // world to camera, the inverse of cur_view_itm
extern Matrix44 cur_glob_tm;   // world to clip, without the anti-aliasing jitter
// The last drawn frame's camera over the ground: the step's land movement reads
// it on a worker while the main thread draws the next frame.
struct GroundPoint {
  float x, z;
};
extern std::atomic<GroundPoint> last_frame_camera;
extern __m128 cur_glob_rk;     // per-axis sum of |rows 0..2| of cur_glob_tm
extern Matrix44 cur_proj_tm;   // this frame's projection including jitter
extern float scene_depth_range;  // far plane distance used with cur_proj_tm
extern float taa_jitter_weight;  // Gaussian weight of this frame's jitter
extern __m128 cur_frame_color;     // set by the game-logic module
extern __m128 postfx_frame_color;  // cur_frame_color blended across the step

extern bool use_bloom;
extern bool use_wireframe;

// Screen-sized A8R8G8B8 targets of the 3D world; history only at high quality.
extern Texture* scene_color_tex;
extern Texture* scene_history_tex;
