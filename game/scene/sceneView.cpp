/*
 * Defines the view state the renderers share, with its start values.
 */
#include "sceneView.h"

Matrix44 cur_view_itm;
Matrix44 cur_view_tm;
Matrix44 cur_glob_tm;
// One atomic pair, so a reader never mixes x and z of two frames.
std::atomic<GroundPoint> last_frame_camera{GroundPoint{0, 0}};
__m128 cur_glob_rk = _mm_setzero_ps();
Matrix44 cur_proj_tm;
float scene_depth_range = 1024.0f;
float taa_jitter_weight = 1.0f;
__m128 cur_frame_color = _mm_setzero_ps();
__m128 postfx_frame_color = _mm_setzero_ps();

bool use_bloom = true;
bool use_wireframe = false;

Texture* scene_color_tex = nullptr;
Texture* scene_history_tex = nullptr;
