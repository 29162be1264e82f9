/*
 * Draws the loading screen from a text and progress that show_progress may set on another thread.
 * render_loading_frame grabs the back buffer on the first loading frame, and draw_loading_screen
 * has that image processed once, into either the logo screen or a blurred picture. Each frame then
 * queues the background, text, bar and icon in one shared batch and draws it to the back buffer.
 * While the font or icon atlas is not loaded, the basic splash takes over.
 */
#include "loadingScreen.h"

#include <cmath>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_tables.h"
#include "distFont.h"
#include "mainLoop.h"
#include "misc/qy_log.h"
#include "misc/qy_random.h"
#include "misc/qy_time.h"
#include "postfx.h"
#include "sceneShaders.h"
#include "sceneView.h"
#include "splash.h"
#include "uiPrimitives.h"

bool show_loading_screen = false;
std::mutex loading_mutex;
String loading_text;
float loading_progress = -1;
bool loading_bg_grabbed = false;
Texture* loading_bg = nullptr;
bool loading_bg_fresh = false;
bool logo_pending = true;
float loading_phase = 0;
StdRenderBatchState ui_image_state(nullptr, nullptr, 0, nullptr);

namespace {

const D3dColor SHADOW = 0x88000000, TEXT_GREY = 0xFFCCCCCC;
const float TWO_PI = 6.2831855f;

// Shared by all the drawing helpers here. draw_batch empties it, so whatever is queued must be
// drawn before the render target changes.
RenderBatch loading_batch;

bool gui_assets_loaded() { return default_font.page && ui_icons.atlas; }

// Text of height size centred in the band [y0, y1) across the screen.
void band_text(const char* text, float size, float y0, float y1, D3dColor colour) {
  float w = float(d3d_wd);
  // With H = 1000, the status text of size 30 in the band 900 to 1000 gets a box from y = 935 to
  // 965.
  DistRect r = {0, y0 + (y1 - y0 - size) / 2, w, y0 + (y1 - y0 + size) / 2};
  default_font.renderText(loading_batch, r, 0, colour, size, text, -1, 0, 1, 1, 2, SHADOW, nullptr);
}

// The icon `name` of height h centred at (x, y), turned by angle; a missing icon is skipped.
void icon(const char* name, float x, float y, float h, float angle, D3dColor shadow) {
  int id = ui_icons.getIconId(name);
  // The height test also protects the division below.
  if (id < 0 || ui_icons.getOrgH(id) <= 0) return;
  float size = h / ui_icons.getOrgH(id);
  float ow = ui_icons.getOrgW(id) * size, oh = h, c = cosf(angle), s = sinf(angle);
  // The first two values are the corner from which the turned icon is drawn: the centre minus the
  // rotated half-diagonal. At angle 0 that is simply (x - ow/2, y - oh/2), and at other angles it
  // keeps the centre fixed while the icon turns.
  const float pos[4] = {x - (c * ow - s * oh) / 2, y - (s * ow + c * oh) / 2, c, s};
  ui_icons.renderIcon(loading_batch, pos, size, id, 0, 1, 1, 2, 0xFFFFFFFF, shadow, 0, 0, 0, nullptr);
}

void draw_batch() {
  start_dist_font_render();
  loading_batch.render();
  loading_batch.clear();
  end_dist_font_render();
}

void paint_logo(float W, float H) {
  // The logo is painted over the grabbed image itself, so later frames only have to draw
  // loading_bg.
  set_render_target(loading_bg, 0, false);
  clear_view_color(0xFF112255);
  icon("logo", 0.5f * W, 0.19f * H, 0.6f * H, 0, 0);
  __m128 square = make_vec4(0.5f * W - 0.1f * H, 0.5f * H, 0.5f * W + 0.1f * H, 0.7f * H);
  render_rounded_box(loading_batch, square, _mm_set1_ps(0.015f * H), 0xFFFF6A00, 0.5f, 0, 0, 0, 0, -1);
  icon("tovrenza", 0.5f * W, 0.6f * H, 0.2f * H, 0, 0);
  icon("fmod", 0.147f * H, 0.955f * H, 0.07f * H, 0, 0);
  band_text("TOVRENZA GAMES", 0.04f * H, 0.72f * H, H, 0xFFFFFFFF);
  draw_batch();
}

void blur_pass(Texture* from, Texture* to, float dx, float dy, const float tint[4]) {
  set_render_target(to, 0, false);
  set_texture(0, from);
  set_texture_address(0, 1, 1, 1);
  set_texture_filter(0, true);
  const float tap[4] = {dx, dy, 0, 0};
  set_ps_consts(0, tap, 1);
  set_ps_consts(1, tint, 1);
  draw_postfx();
}

void blur_background(float W, float H) {
  // Without the shader or the scratch target the grabbed image stays as it is, unblurred.
  if (!blur_shader || !postfx_screen_tex[0]) return;
  set_shader(blur_shader);
  set_zenable(false);
  set_blend_none();
  // Taken as a scale and an offset, this maps clip x from -1..1 to 0..1 and flips y, plus half a
  // texel so that Direct3D 9 samples texel centres.
  const float toUv[4] = {0.5f, -0.5f, 0.5f + 0.5f / W, 0.5f + 0.5f / H};
  set_vs_consts(16, toUv, 1);
  const float plain[4] = {1, 1, 1, 1}, bluish[4] = {0.7f, 0.8f, 0.9f, 1.0f};
  // The two passes step along opposite diagonals. They go through the scratch texture because a
  // pass cannot read the target it writes, and the result ends up back in loading_bg. Only the
  // second pass tints, so the colour is applied once.
  blur_pass(loading_bg, postfx_screen_tex[0], 1 / W, 1 / H, plain);
  blur_pass(postfx_screen_tex[0], loading_bg, -1 / W, 1 / H, bluish);
}

void process_background(float W, float H) {
  if (!loading_bg_fresh || !loading_bg) return;
  // Cleared so that each grab is processed once; blurring and tinting again every frame would make
  // the picture ever softer and darker.
  loading_bg_fresh = false;
  if (logo_pending) {
    logo_pending = false;
    paint_logo(W, H);
  } else {
    blur_background(W, H);
  }
}

void progress_bar(float progress, float H) {
  // At 1920x1080 scale the width is 480 and left is 720, so a progress of 0.5 fills x = 720 to
  // 960. Height and top are rounded to whole pixels: H = 1000 gives 30 and 945.
  float h = std::nearbyint(0.03f * H), top = std::nearbyint(0.9f * H + 1.5f * h);
  int quarter = d3d_wd / 4;
  float left = float((d3d_wd - quarter) / 2);
  __m128 box = make_vec4(left, top, left + float(quarter), top + h);
  __m128 radii = _mm_set1_ps(0.015f * H);
  render_rounded_box(loading_batch, box, radii, SHADOW, 0.5f, 0, 0, 0.003f * H, SHADOW, 0.003f * H);
  if (progress > 0) {
    __m128 fill = make_vec4(left, top, left + progress * float(quarter), top + h);
    render_rounded_box(loading_batch, fill, radii, TEXT_GREY, 0.5f, 0, 0, 0, 0, -1);
  }
}

}  // namespace

void show_progress(const char* text, float progress) {
  std::lock_guard<std::mutex> lock(loading_mutex);
  loading_text = String();
  if (text && *text) loading_text = String(text);
  loading_progress = progress;
}

float loading_start_angle(uint64_t ticks) {
  // A xorshift generator never leaves state 0, hence the replacement.
  uint64_t state = ticks ? ticks : 1;
  return RndGen::frand(state) * TWO_PI;
}

void grab_scene_image() {
  if (!copy_back_buffer_to_texture(scene_color_tex)) debug("error: scene image grab failed!");
  loading_bg_fresh = true;
  loading_bg = scene_color_tex;
}

void render_loading_frame() {
  // One grab per loading spell: a second one would capture the loading screen itself.
  if (!loading_bg_grabbed) {
    loading_bg_grabbed = true;
    grab_scene_image();
    loading_phase = loading_start_angle(uint64_t(get_ref_time()));
  }
  // Held through the drawing, because the text pointer passed on belongs to loading_text, which
  // show_progress may replace.
  std::lock_guard<std::mutex> lock(loading_mutex);
  draw_loading_screen(loading_text.ptr() ? loading_text.ptr() : "", loading_progress);
}

void draw_loading_screen(const char* text, float progress) {
  // Returning before process_background leaves loading_bg_fresh and logo_pending set, so the logo
  // is painted on the first frame that has its icons.
  if (!gui_assets_loaded()) {
    splash_text = text;
    splash_progress = progress;
    return render_basic_splash();
  }
  float W = float(d3d_wd), H = float(d3d_ht);
  process_background(W, H);
  // process_background may leave loading_bg as the render target, so the back buffer is selected
  // after it.
  set_back_buffer_target();
  if (loading_bg) {
    ui_image_state.texture = loading_bg;
    render_ui_image(loading_batch, ui_image_state, make_vec4(-0.25f, -0.25f, W - 0.25f, H - 0.25f), 0xFFFFFFFF,
                    make_vec4(0, 0, 1, 1));
  } else {
    clear_view_color(0xFF001133);
  }
  band_text(text, 0.03f * H, 0.9f * H, H, TEXT_GREY);
  if (progress >= 0) progress_bar(progress, H);
  icon("mana_magnet", 0.5f * W, 0.83f * H, 0.1f * H, loading_phase - time_dt, 0x22000000);
  draw_batch();
}
