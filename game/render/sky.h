// The sky: sun direction, the light direction used for shading, the twelve sky
// vectors every sky-aware shader reads, the noise texture, and the sky quad
// drawn behind the scene. The ten script vectors come from "sky.nut" as a
// function of the sun's zenith angle and the sky name; vectors 10 and 11 are
// derived from them.
//
// Sun direction and sky vectors each keep a previous and a target value:
// `update_sky` (once per step) makes the target the previous, `interpolate_sky`
// (once per frame) blends them by the frame's fraction of the step.
//
// Threads: everything here belongs to the main thread. `set_sky_name` and
// `set_sun_dir` are also reached from workers (world-script natives during
// generation, world loading); a call made off the main thread is queued and
// the main thread applies the queue, in call order, at the start of its next
// `update_sky` or `interpolate_sky` (`apply_queued_sky_calls`).
#pragma once

#include "misc/qy_vec4.h"
#include "sqVMReload.h"
#include "squirrel/sqbind.h"

struct Texture;
struct VBuffer;

enum : int {
  SKY_SCRIPT_VECTORS = 10,
  SKY_VECTORS = 12,  // the script's ten and the two horizon vectors
  SKY_NAME_MAX = 255,
  SKY_BELOW_CORNERS = 5,  // a quad cut by a level keeps at most five
};

extern __m128 sky_sun_dir, sky_sun_dir_prev, sky_sun_dir_target;
extern __m128 sky_light_dir;
extern float sky_sun_cos;
extern float sky_light_min_tan;
extern __m128 sky_consts[SKY_VECTORS];
extern __m128 sky_colors_prev[SKY_SCRIPT_VECTORS], sky_colors_target[SKY_SCRIPT_VECTORS];
extern char sky_name[SKY_NAME_MAX + 1];
extern Texture* sky_tex;
extern SqReloadableVM sky_vm;  // runs "sky.nut"

extern const __m128 default_sky_colors[SKY_SCRIPT_VECTORS];

void init_sky();
void close_sky();
void update_sky(float dt);
void interpolate_sky(float t);
void render_sky();
// The sky quad's corners, 10 units ahead of the camera: (-x, -y), (+x, -y),
// (-x, +y), (+x, +y) of the view.
void sky_quad_corners(__m128 out[4]);
// The part of the sky quad lower than `level` as a convex fan of up to five
// corners, wound as the quad's own triangles; returns how many (0 where all
// of it lies higher).
int sky_quad_below(float level, __m128 fan[SKY_BELOW_CORNERS]);
// Points of the sky quad or its part into `vb` from its start, x, y, z each;
// false where it will not lock.
bool write_sky_points(VBuffer* vb, const __m128* points, int n);
void render_sky_debug();
void set_sun_dir(__m128 dir, bool smooth);
// Throws a script error for a name over SKY_NAME_MAX characters (the native's
// caller sees it); the sky is then unchanged.
void set_sky_name(const char* name);
const char* get_sky_name();
void reload_sky_script();
void update_sky_script_imgui(int place);

// The pieces, public for the scene and the tests.
void fetch_sky_colors(__m128* dest, __m128 dir);
void derive_horizon_vectors(__m128* consts);
void refresh_sky_colors();
// Takes the hooks from the root table of vm (absent names leave them null).
void bind_sky_hooks(SQVM* vm);
void release_sky_hooks();
// The light direction for a sun direction, given the sun's angular size.
__m128 sky_light_for_sun(__m128 sunDir, float sunCos, float minTan);
void apply_queued_sky_calls();
