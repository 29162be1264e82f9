// Sun shadow maps at high quality: a big map whose four quadrants hold four
// cascades of increasing range, each an orthographic view along the light
// fitted around a slice of the camera frustum, and an overview map that keeps,
// seen from straight above, the highest shadow caster over the 512 x 512 units
// around the camera. Both are rebuilt every frame; the game-logic module draws
// the casters once per pass into the bound target. Main thread only.
#pragma once

#include "misc/qy_matrix.h"

struct Texture;
struct Shader;

enum : int { SHADOW_CASCADES = 4, SHADOW_MAX_QUALITY = 3 };

extern int shadow_map_size, shadow_overview_size;
extern Texture* shadow_map_tex;
extern Texture* shadow_overview_tex;
extern float shadow_cascade_far[SHADOW_CASCADES];
extern Matrix44 shadow_cascade_tm[SHADOW_CASCADES];
extern Matrix44 shadow_overview_tm;
extern float shadow_cascade_params[SHADOW_CASCADES][2];
extern float shadow_overview_params[4];  // 1/512, 1/512, then the size of a texel of the big map
extern __m128 shadow_light_dir;
extern bool show_shadow_map;

// One fitted cascade: what the pass binds and what the scene's shaders read.
struct ShadowCascadeFit {
  Matrix44 view;  // world to light, centred on the snapped box centre
  Matrix44 proj;  // orthographic, depth 0..1 over the slice's depth range
  Matrix44 tm;    // world to (u, v, light depth) in the map's quadrant
  float params[2];
  float angle;    // degrees of the rotation about the light that won
};

// q is the "shadow_resolution" setting: below 0 counts as 0, above 3 as 3.
void set_shadow_map_quality(int q);
void init_shadow_maps();
void create_shadow_map_textures();
void close_shadow_maps();
void render_shadow_maps(const Matrix44& proj, float t, float scale);
void debug_draw_shadow_map();

// The reference axis of the light frame for light direction l.
__m128 shadow_reference_axis(__m128 l);
// The cascade for the camera's slice near..far, drawn into viewport (x, y, w, h)
// of a map of `size` texels.
ShadowCascadeFit compute_shadow_cascade(const Matrix44& camera, const Matrix44& proj, __m128 light, float nearDist,
                                        float farDist, int x, int y, int w, int h, int size);
// The overview's view, projection and map transform around camera position camPos.
void compute_shadow_overview(__m128 camPos, int size, Matrix44& view, Matrix44& proj, Matrix44& tm);
// The last cascade's far distance for a camera whose forward axis is `forward`.
float shadow_last_cascade_far(__m128 forward);
