// The sky's state, its maths and the sky quad. The script side is in
// skyScript.cpp; the queue of calls made off the main thread in skyQueue.cpp.
#include "sky.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "misc/qy_fatal.h"
#include "mtask/multiTask.h"
#include "sceneView.h"
#include "textures.h"

// Keeps the sun direction and sky colours as a previous and a target state, and blends them into
// the values that are drawn. Setters change the target, update_sky moves the previous state up to
// it once per step, and interpolate_sky computes the frame's sun, light and constants from both.
// Setter calls from other threads are offered to a queue, which update_sky and interpolate_sky
// empty before they read the state. The quad is rebuilt from the camera on each draw.
void open_sky_script();
void close_sky_script();
bool queue_sky_name(const char* name);
bool queue_sun_dir(__m128 dir, bool smooth);

__m128 sky_sun_dir, sky_sun_dir_prev, sky_sun_dir_target;
__m128 sky_light_dir;
float sky_sun_cos = 0.9396926f;
float sky_light_min_tan = -0.1413925f;
__m128 sky_consts[SKY_VECTORS];
__m128 sky_colors_prev[SKY_SCRIPT_VECTORS], sky_colors_target[SKY_SCRIPT_VECTORS];
char sky_name[SKY_NAME_MAX + 1] = "normal";
Texture* sky_tex = nullptr;

const __m128 default_sky_colors[SKY_SCRIPT_VECTORS] = {
    make_vec4(1, 1, 1, 0),          make_vec4(0, 0, 0, 0), make_vec4(0.45f, 0.15f, 0.06f, 0),
    make_vec4(0, 0, 0, 0),          make_vec4(1, 0, 0, 0), make_vec4(0.346021f, 0, 0, 0),
    make_vec4(1, 0, 0, 0),          make_vec4(3, 6, 15, 0), make_vec4(2, 0, 0, 0),
    make_vec4(2, 0, 0, 0),
};

namespace {

const VDeclElem sky_vdecl_elems[] = {{0, 0, 3, 0, 0}, {0, 255, 0, 0, 0}};
IDirect3DVertexDeclaration9* sky_vdecl = nullptr;
VBuffer* sky_vb = nullptr;
IBuffer* sky_ib = nullptr;
Shader* sky_shader = nullptr;

__m128 vexp(__m128 v) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return make_vec4(expf(f[0]), expf(f[1]), expf(f[2]), expf(f[3]));
}

// Copies the script's vectors only; the two horizon vectors are derived again after each change of
// sky_consts.
void copy_colors(__m128* dst, const __m128* src) { memcpy(dst, src, sizeof(__m128) * SKY_SCRIPT_VECTORS); }

void create_sky_buffers() {
  sky_vdecl = get_vdecl(sky_vdecl_elems);
  sky_vb = create_vbuf(4 * 12, 0);
  sky_ib = create_ibuf(6, BUF_STATIC);
  if (!sky_vb || !sky_ib) fatal("can't create sky buffers");
  static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  void* p = lock_ibuf(sky_ib, 0, 0);
  ASSERT(p);
  memcpy(p, indices, sizeof indices);
  unlock_ibuf(sky_ib);
}

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

}  // namespace

// c needs at least 12 entries. Where c[0] and c[1] are 1 and c[2] is 0.45, the results are about
// 1.105 and 1.638.
void derive_horizon_vectors(__m128* c) {
  c[10] = c[0] + c[1] * vexp(-c[2] / 0.2f);
  c[11] = c[0] + c[1] * vexp(-c[2]);
}

// Sets current, previous and target alike, so a new sky shows at once instead of blending in.
void refresh_sky_colors() {
  fetch_sky_colors(sky_colors_target, sky_sun_dir);
  copy_colors(sky_consts, sky_colors_target);
  copy_colors(sky_colors_prev, sky_colors_target);
  derive_horizon_vectors(sky_consts);
}

void set_sun_dir(__m128 dir, bool smooth) {
  // The call goes on here if the queue does not take it.
  if (!on_main_thread() && queue_sun_dir(dir, smooth)) return;
  sky_sun_dir_target = normalize3(_mm_and_ps(dir, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))));
  fetch_sky_colors(sky_colors_target, sky_sun_dir_target);
  // A smooth change stops at the target and leaves the blend to interpolate_sky; otherwise all
  // three states are made equal so that nothing is left to blend.
  if (smooth) return;
  sky_sun_dir = sky_sun_dir_prev = sky_sun_dir_target;
  copy_colors(sky_consts, sky_colors_target);
  copy_colors(sky_colors_prev, sky_colors_target);
  derive_horizon_vectors(sky_consts);
}

void set_sky_name(const char* name) {
  // Checked before queueing, so the error is thrown to the caller that passed the name and not
  // when the queue is emptied.
  if (name && strlen(name) > SKY_NAME_MAX)
    throw sqbind::SquirrelError("set_sky_name: the sky name is longer than 255 characters");
  if (!on_main_thread() && queue_sky_name(name)) return;
  char copy[sizeof sky_name];  // the name may be sky_name itself
  snprintf(copy, sizeof copy, "%s", name ? name : "");
  memcpy(sky_name, copy, sizeof sky_name);
  refresh_sky_colors();
}

const char* get_sky_name() { return sky_name; }

void update_sky(float) {
  apply_queued_sky_calls();
  // With previous and target equal, interpolate_sky gives the same sky for any t until a setter
  // changes the target.
  sky_sun_dir_prev = sky_sun_dir_target;
  copy_colors(sky_colors_prev, sky_colors_target);
}

__m128 sky_light_for_sun(__m128 sun, float sunCos, float minTan) {
  float y = gety(sun);
  // k is 1 over the cosine of the sun's elevation, e the tangent of the elevation and m that of
  // the angle whose cosine is sunCos, so low is the tangent of their difference.
  float k = 1.0f / sqrtf(1.0f - y * y);
  float e = y * k;
  float m = sqrtf(1.0f - sunCos * sunCos) / sunCos;
  float low = (e - m) / (1.0f + e * m);
  // Written as a negation so that a NaN also returns the sun: straight up, e is infinite and low
  // is infinity over infinity.
  if (!(minTan > low)) return sun;
  // g is the tangent of the gap up to the minimum, and the next line halves that angle. With the
  // default settings a sun on the horizon has low at -20 degrees and the minimum near -8, so the
  // light is raised by about 6.
  float g = (minTan - low) / (1.0f + minTan * low);
  g = g / (sqrtf(g * g + 1.0f) + 1.0f);
  return normalize3(make_vec4(getx(sun) * k, (g + e) / (1.0f - g * e), getz(sun) * k, 0));
}

void interpolate_sky(float t) {
  apply_queued_sky_calls();
  // A blend of two unit vectors is shorter than 1, hence the normalize; the light below is derived
  // from this new direction.
  sky_sun_dir = normalize3(lerp(sky_sun_dir_prev, sky_sun_dir_target, t));
  sky_light_dir = sky_light_for_sun(sky_sun_dir, sky_sun_cos, sky_light_min_tan);
  for (int i = 0; i < SKY_SCRIPT_VECTORS; i++) sky_consts[i] = lerp(sky_colors_prev[i], sky_colors_target[i], t);
  derive_horizon_vectors(sky_consts);
}

void sky_quad_corners(__m128 out[4]) {
  const Matrix44& c = cur_view_itm;
  float aspect = float(d3d_wd) / float(d3d_ht);
  for (int i = 0; i < 4; i++) {
    float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f;
    // The quad lies 10 units ahead and reaches 10 up and down, 45 degrees each way, whatever the
    // projection.
    out[i] = c[3] + c[0] * (10.0f * sx * aspect) + c[1] * (10.0f * sy) + c[2] * 10.0f;
  }
}

int sky_quad_below(float level, __m128 fan[SKY_BELOW_CORNERS]) {
  static const int around[4] = {0, 2, 3, 1};  // clockwise on screen, as the sky quad's triangles
  __m128 quad[4];
  sky_quad_corners(quad);
  int n = 0;
  for (int k = 0; k < 4; k++) {
    __m128 a = quad[around[k]], b = quad[around[(k + 1) % 4]];
    float da = gety(a) - level, db = gety(b) - level;
    if (da < 0) fan[n++] = a;
    // Signs differ here, so da - db is never zero: heights of -3 and 1 cross at 0.75. A corner
    // exactly on the level counts as above. One corner above gives the most points, 5; a quad
    // wholly above gives 0.
    if ((da < 0) != (db < 0)) fan[n++] = lerp(a, b, da / (da - db));
  }
  return n;
}

bool write_sky_points(VBuffer* vb, const __m128* points, int n) {
  float* p = static_cast<float*>(lock_vbuf(vb, 0, 0));
  if (!p) return false;
  for (int i = 0; i < n; i++) {
    alignas(16) float w[4];
    _mm_store_ps(w, points[i]);
    // A vertex is three floats, so w is dropped; vb must have room for 12 * n bytes.
    memcpy(p + 3 * i, w, 12);
  }
  unlock_vbuf(vb);
  return true;
}

void render_sky() {
  __m128 corners[4];
  sky_quad_corners(corners);
  if (!write_sky_points(sky_vb, corners, 4)) return;
  set_vdecl(sky_vdecl);
  set_ibuf(sky_ib);
  set_vbuf(0, sky_vb, 0, 12);
  set_shader(sky_shader);
  set_texture(0, sky_tex);
  set_texture_filter(0, false);
  alignas(16) float sun[4];
  _mm_store_ps(sun, sky_sun_dir);
  sun[3] = sky_sun_cos;
  set_ps_consts(0, sun, 1);
  set_ps_consts(1, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  set_texture_filter(0, true);
}

void render_sky_debug() {}

void init_sky() {
  snprintf(sky_name, sizeof sky_name, "normal");
  sky_sun_dir = sky_sun_dir_prev = sky_sun_dir_target = normalize3(make_vec4(0, 1, 3, 0));
  sky_light_dir = sky_sun_dir;
  sky_sun_cos = 0.9396926f;
  sky_light_min_tan = -0.1413925f;
  create_sky_buffers();
  sky_shader = create_shader("sky.sh", nullptr);
  sky_tex = get_texture("noise.dds", true);
  // The script is opened before the first colours are fetched.
  open_sky_script();
  refresh_sky_colors();
}

void close_sky() {
  close_sky_script();
  release_vbuf(sky_vb);
  release_ibuf(sky_ib);
  sky_vb = nullptr, sky_ib = nullptr;
  destroy_shader(sky_shader);
  sky_shader = nullptr;
  free_texture(sky_tex);
  sky_tex = nullptr;
}
