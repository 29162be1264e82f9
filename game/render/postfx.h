// Post-processing of the 3D view: temporal anti-aliasing at high quality, a
// bloom cascade of half-size levels, and the composite into the back buffer.
// It also owns the four screen-sized targets the high-quality world draw uses
// as its extra targets, and the previous frame's camera for reprojection.
// Main thread only.
#pragma once

#include "cont/qy_dynArray.h"
#include "misc/qy_matrix.h"

struct Texture;

enum : int { POSTFX_SCREEN_TEXTURES = 4, BLUR_MIN_HEIGHT = 8 };

extern Texture* postfx_screen_tex[POSTFX_SCREEN_TEXTURES];
extern Texture* postfx_black_tex;
// Two targets per level: 2k the downsampled image of level k, 2k + 1 its blur.
extern DynArray<Texture*> blur_cascade;
extern Matrix44 prev_glob_tm;
extern __m128 prev_cam_pos;

struct BlurLevelSize {
  int width, height;
};

void init_postfx();
void close_postfx();
void postfx_after_screen_resize();
void apply_postfx();
void apply_taa(Texture* current, Texture* extra, Texture* history, float w);

// The level sizes for a back buffer; false when a level would have no texels.
bool blur_cascade_sizes(int width, int height, DynArray<BlurLevelSize>& out);
// The camera's move since the last post-processed frame, x and z the short way round the world.
__m128 postfx_camera_delta();
// The history weight for a camera moving `speed` units a frame.
float taa_history_weight(float speed, float jitterWeight);
// prev_glob_tm moved by the wrap between the unwrapped and the wrapped delta d.
Matrix44 taa_prev_transform(const Matrix44& prevGlob, __m128 d);
