// The frame driver: what the renderer calls for every rendered frame
// (`before_render_scene`, then `render_scene`) and the 3D world draw the modes
// use. The world draw sets the camera, the audio listener and the projection
// with its temporal jitter, prepares the terrain and runs one of two pass
// sequences: at low quality everything goes into scene_color_tex; at high
// quality the geometry goes into three targets at once (colour, normal,
// depth) and the water into a fourth, and full-screen passes compute the sun
// shadow, draw horizon and sky and composite the lit surfaces. The scene
// textures swap roles between frames, so code goes through the globals and
// never keeps a texture across frames.
#pragma once

#include "misc/qy_matrix.h"

struct Texture;

enum : int { TAA_PATTERN_SIZE = 64 };

extern float taa_pattern[TAA_PATTERN_SIZE][2];  // Halton (2, 3) of 1..64 to six decimals
extern int taa_index;                           // the next pattern entry
extern float taa_radius;                        // jitter radius; 0 or below: no jitter
extern bool use_shadows_taa;
extern bool use_postfx;
extern Texture* scene_shadow_tex;          // the sun-shadow term; high quality only
extern Texture* scene_shadow_history_tex;  // its previous frame

void before_render_scene();
void render_scene(float t);
void render_world(float t);
void render_world_low(float t, float ik);
void render_world_high(const Matrix44& proj, const Matrix44& projNoJitter, float t, float ik, float far);

// The splash of the renderer at start-up, in the loading screen's layout.
void render_splash();
// After the back buffer was resized and the device reset.
void scene_after_screen_resize();

// The pieces, public for the tests.
// Left-handed perspective of vertical field of view fov over [0.1, 1024].
Matrix44 scene_projection(float fov, int width, int height);
// The next jitter (jx, jy) in pixels and its weight; false (weight 1) without jitter.
bool next_taa_jitter(float& jx, float& jy, float& weight);
// Seconds of world time shown by the clock overlay.
int world_clock_seconds();
