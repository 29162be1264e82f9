// Post-processing passes. Every pass is one full-target quad; vertex constant
// 16 maps clip space to texture space with the half-texel offset.
#include "postfx.h"

#include "appSettings.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "misc/qy_worldWrap.h"
#include "sceneView.h"
#include "sky.h"
#include "splash.h"

// Turns the rendered scene colour into the back-buffer image. apply_postfx drives a frame: at high
// quality it resolves the scene against the history image, then bloom runs down the cascade and
// back up, and composite draws the result. Images are handed on by swapping texture pointers, so
// scene_color_tex, scene_history_tex and postfx_screen_tex[0] name different textures from frame
// to frame. The camera saved at the end of one frame is what the next one reprojects with.
// init_postfx must come before any pass.
Texture* postfx_screen_tex[POSTFX_SCREEN_TEXTURES];
Texture* postfx_black_tex = nullptr;
DynArray<Texture*> blur_cascade;
Matrix44 prev_glob_tm;
// Zero until apply_postfx first stores a position, so the first delta is measured from the world
// origin.
__m128 prev_cam_pos = _mm_setzero_ps();

namespace {

enum : int { GFX_HIGH = 1 };

Shader* postfx_main_shader = nullptr;
Shader* postfx_taa_shader = nullptr;
Shader* downsample_first_shader = nullptr;
Shader* downsample_shader = nullptr;
Shader* upsample_blur_shader = nullptr;

void release_blur_cascade() {
  for (Texture* t : blur_cascade) release_texture(t);
  blur_cascade.clear();
}

void build_blur_cascade() {
  release_blur_cascade();
  // An empty cascade is what turns bloom off in apply_postfx, below high quality as well as after
  // a failed creation, so a partly built one must not be left behind.
  if (gfx_quality != GFX_HIGH) return;
  DynArray<BlurLevelSize> sizes;
  bool ok = blur_cascade_sizes(d3d_wd, d3d_ht, sizes);
  for (int i = 0; ok && i < sizes.size(); i++)
    for (int k = 0; ok && k < 2; k++) {
      Texture* t = create_render_target(sizes[i].width, sizes[i].height, TEXFMT_A16B16G16R16F);
      if (t) blur_cascade.push(t);
      ok = t != nullptr;
    }
  if (ok) return;
  debug("ERROR: failed to create RTs for the blur cascade");
  release_blur_cascade();
}

void create_black_texture() {
  postfx_black_tex = create_texture(1, 1, TEXFMT_A8R8G8B8, 1);
  if (!postfx_black_tex) fatal("can't create 1x1 black texture");
  int pitch = 0;
  // The texture is a single 32-bit texel, so one uint32_t fills it and the pitch is not needed.
  void* p = lock_texture(postfx_black_tex, pitch, 0);
  if (!p) fatal("can't lock 1x1 black texture");
  *static_cast<uint32_t*>(p) = 0;
  unlock_texture(postfx_black_tex, 0);
}

void set_ps_vec(int reg, float x, float y, float z, float w) {
  const float f[4] = {x, y, z, w};
  set_ps_consts(reg, f, 1);
}

void set_clip_to_uv(int w, int h) {
  // Clip x = -1 maps to 0.5 / w and x = 1 to 1 + 0.5 / w; y is negated because v grows downwards.
  const float f[4] = {0.5f, -0.5f, 0.5f + 0.5f / float(w), 0.5f + 0.5f / float(h)};
  set_vs_consts(16, f, 1);
}

void set_sampler(int s, Texture* t, int address, bool linear) {
  set_texture(s, t);
  set_texture_address(s, address, address, address);
  set_texture_filter(s, linear);
}

// One bloom pass into `target` (w x h), with pixel constant 16 its texel size.
void bloom_pass(Shader* s, Texture* target, Texture* src0, Texture* src1) {
  int w = get_texture_width(target), h = get_texture_height(target);
  set_render_target(target, 0, false);
  set_clip_to_uv(w, h);
  set_ps_vec(16, 1.0f / float(w), 1.0f / float(h), 0, 0);
  set_shader(s);
  set_texture(0, src0);
  if (src1) set_texture(1, src1);
  draw_postfx();
}

void apply_bloom() {
  set_texture_address(0, 1, 1, 1);
  set_texture_address(1, 1, 1, 1);
  int n = blur_cascade.size();
  for (int i = 0; i < n; i += 2)
    bloom_pass(i == 0 ? downsample_first_shader : downsample_shader, blur_cascade[i],
               i == 0 ? scene_color_tex : blur_cascade[i - 2], nullptr);
  // Back up from the smallest level, whose missing neighbour is replaced by black. With n = 14,
  // target 13 is made from 12 and black, 11 from 10 and 13, and so on to 1, the one composite
  // reads.
  for (int i = n - 2; i >= 0; i -= 2)
    bloom_pass(upsample_blur_shader, blur_cascade[i + 1], blur_cascade[i],
               i + 3 < n ? blur_cascade[i + 3] : postfx_black_tex);
}

void composite(bool bloom) {
  set_back_buffer_target();
  set_shader(postfx_main_shader);
  set_sampler(0, scene_color_tex, 1, true);
  set_sampler(1, bloom ? blur_cascade[1] : postfx_black_tex, 1, true);
  set_clip_to_uv(d3d_wd, d3d_ht);
  set_ps_consts(1, reinterpret_cast<const float*>(&postfx_frame_color), 1);
  set_texture(4, sky_tex);
  set_texture_filter(4, false);
  set_texture_address(4, 0, 0, 0);
  draw_postfx();
}

template <class T>
void swap_ptr(T*& a, T*& b) {
  T* t = a;
  a = b, b = t;
}

}  // namespace

bool blur_cascade_sizes(int width, int height, DynArray<BlurLevelSize>& out) {
  out.clear();
  int w = width, h = height;
  for (;;) {
    h /= 2;
    // The first level is exempt from the minimum, so success means at least one level. 1920 x 1080
    // gives seven, 960 x 540 down to 15 x 8, and stops because the next height, 4, is too small.
    if (!out.empty() && h < BLUR_MIN_HEIGHT) return true;
    w /= 2;
    if (w < 1 || h < 1) return false;
    out.push(BlurLevelSize{w, h});
  }
}

__m128 postfx_camera_delta() { return wrap_world_delta(cur_view_itm[3] - prev_cam_pos); }

float taa_history_weight(float speed, float jitterWeight) {
  // With jitterWeight 0 a still camera gets 0.1, a speed of 0.1 gets 0.28, and the cap of 0.5 is
  // reached at about 0.22.
  float k = 0.1f * (1.0f - jitterWeight);
  float w = 2.0f * speed * (1.0f - k) + k;
  return w < 0.5f ? w : 0.5f;
}

Matrix44 taa_prev_transform(const Matrix44& prevGlob, __m128 d) {
  // c is what the wrap added. In a world W wide, a move from x = W - 1 to 1 has d = 2 - W, wrapped
  // to 2, so c = W: a point at x = 1 is projected as if at W + 1, beside the old camera.
  __m128 c = wrap_world_delta(d) - d;
  Matrix44 m = prevGlob;
  m.r[3] = prevGlob[3] + prevGlob[0] * getx(c) + prevGlob[2] * getz(c);
  return m;
}

void init_postfx() {
  show_splash("Creating post-effect textures", -1);
  create_black_texture();
  static const int order[POSTFX_SCREEN_TEXTURES] = {1, 0, 2, 3};
  for (int i : order) postfx_screen_tex[i] = create_screen_render_target();
  for (Texture* t : postfx_screen_tex)
    if (!t) fatal("can't create textures for post-effect");
  build_blur_cascade();
  show_splash("Compiling post-effect shaders", -1);
  postfx_main_shader = create_shader("postfx_main.sh", nullptr);
  postfx_taa_shader = create_shader("postfx_taa.sh", nullptr);
  // The literal is split because "\01" would be read as one octal escape instead of a null
  // followed by the digit 1.
  downsample_first_shader = create_shader("downsampleScreen.sh", "FIRST_STAGE\0" "1\0");
  downsample_shader = create_shader("downsampleScreen.sh", nullptr);
  upsample_blur_shader = create_shader("upsampleBlur.sh", nullptr);
}

void postfx_after_screen_resize() { build_blur_cascade(); }

void close_postfx() {
  release_blur_cascade();
  Shader** shaders[] = {&postfx_main_shader, &postfx_taa_shader, &downsample_first_shader, &downsample_shader,
                        &upsample_blur_shader};
  for (Shader** s : shaders) destroy_shader(*s), *s = nullptr;
  release_texture(postfx_black_tex);
  postfx_black_tex = nullptr;
  // The frame swaps move textures between slots, so this releases whichever texture each slot
  // holds now.
  for (Texture*& t : postfx_screen_tex) release_texture(t), t = nullptr;
}

void apply_taa(Texture* current, Texture* extra, Texture* history, float w) {
  // The delta goes in unwrapped: an already wrapped one would make the correction zero.
  Matrix44 m = taa_prev_transform(prev_glob_tm, cur_view_itm[3] - prev_cam_pos);
  set_shader(postfx_taa_shader);
  set_sampler(0, current, 1, false);
  set_sampler(1, extra, 1, false);
  set_sampler(2, history, 1, true);
  set_clip_to_uv(d3d_wd, d3d_ht);
  float range = scene_depth_range;
  // Dividing by the projection's scales gives the half width and half height of the view at depth
  // scene_depth_range, so forward plus or minus these axes reaches the view's far corners.
  __m128 rays[3] = {cur_view_itm[0] * (range / getx(cur_proj_tm[0])), cur_view_itm[1] * (range / gety(cur_proj_tm[1])),
                    cur_view_itm[2] * range};
  set_vs_consts(17, reinterpret_cast<const float*>(rays), 3);
  set_ps_consts(16, reinterpret_cast<const float*>(&cur_view_itm.r[3]), 1);
  set_ps_vec(17, 0.5f / float(d3d_wd), 0.5f / float(d3d_ht), 0, w);
  set_ps_consts(18, reinterpret_cast<const float*>(&m), 4);
  draw_postfx();
  for (int s = 0; s < 3; s++) {
    set_texture_address(s, 0, 0, 0);
    set_texture_filter(s, true);
  }
}

void apply_postfx() {
  set_wireframe(false);
  bool bloom = use_bloom && !use_wireframe && !blur_cascade.empty();
  if (gfx_quality == GFX_HIGH && use_ppaa && !use_wireframe) {
    float w = taa_history_weight(getx(length3(postfx_camera_delta())), taa_jitter_weight);
    set_render_target(postfx_screen_tex[0], 0, false);
    apply_taa(scene_color_tex, postfx_screen_tex[3], scene_history_tex, w);
    // From here scene_color_tex is the resolved image, which bloom and composite read.
    swap_ptr(scene_color_tex, postfx_screen_tex[0]);
  }
  if (bloom) apply_bloom();
  composite(bloom);
  // This frame's image becomes the next one's history, and the old history texture becomes free to
  // draw into.
  if (gfx_quality == GFX_HIGH) swap_ptr(scene_color_tex, scene_history_tex);
  // Saved last, since the reprojection above needs the previous values; from here
  // postfx_camera_delta is zero until the camera moves.
  prev_glob_tm = cur_glob_tm;
  prev_cam_pos = cur_view_itm[3];
}
