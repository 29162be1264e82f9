/*
 * Steers the camera from keys and mouse and builds the view matrix between two steps. A step calls
 * store_prev_camera_state first, which copies the current values into the previous ones; the
 * movement code then changes the current ones, and calc_free_cam_tm blends position and bank by
 * the fraction of the step. Heading and pitch have no previous value, so a mouse turn shows at
 * once. In play, position and speed arrive through a publication that apply_followed_camera copies
 * in before they are used.
 */
#include "freeCamera.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "d3d_device.h"
#include "devTools.h"
#include "gen/gameobjFuncTable.h"
#include "input.h"
#include "keyBindings.h"
#include "mainLoop.h"
#include "appSettings.h"
#include "sceneView.h"
#include "window.h"

__m128 freeCamPos = make_vec4(0, 0, 0, 1), freeCamPosPrev = make_vec4(0, 0, 0, 1);
float freeCamHA, freeCamVA, freeCamBank, freeCamBankPrev;
float cam_zoom = 1, cam_zoom_prev = 1;
float cam_speed, cam_speed_prev;
bool mouse_look_active;
__m128 cur_frame_color_prev = _mm_setzero_ps();
float dash_timer_forward, dash_timer_back;
int dash_dir;

namespace {
const float fly_speed = 5.55f, fly_turbo_factor = 6, fly_slow_factor = 0.1f;
const float zoom_max = 8, zoom_rate = 20;
const float look_rate_free = 0.001f, look_rate_play = 0.001f, bank_from_mouse = 0.2f;
const float half_pi = 1.5707964f, two_pi = 6.2831855f;
const double camera_fov = 1.2915436464758039;

// The nearest image of a difference on the 512-unit torus.
float torus_delta(float d) {
  // The truncated quotient leaves w between -512 and 512 with the sign of d, so a single
  // correction is enough: 510 becomes -2.
  float w = (d / 512 - std::trunc(d / 512)) * 512;
  if (w > 256) w -= 512;
  if (w <= -256) w += 512;
  return w;
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

void turn(float dx, float dy, float rate) {
  if (invert_mouse_y) dy = -dy;
  // One added or subtracted turn keeps the heading in range as long as a single movement stays
  // below a full turn. The pitch stops at straight up and straight down, so the view cannot tip
  // over.
  freeCamHA -= rate * dx * mouse_sensitivity;
  if (freeCamHA >= two_pi) freeCamHA -= two_pi;
  if (freeCamHA <= -two_pi) freeCamHA += two_pi;
  freeCamVA = std::clamp(freeCamVA - rate * dy * mouse_sensitivity, -half_pi, half_pi);
}

int held(int vk) { return getKeyState(vk) ? 1 : 0; }

bool may_look() { return isMouseOver() && isAppActive && !isMouseBlocked() && !use_imgui_devtools; }

void stop_look() {
  // Movement gathered while looking is off must not turn the view in one jump when it resumes.
  reset_raw_mouse_delta();
  mouse_look_active = shouldHideMouse = false;
}

// Writers take turns: the step's end-play task on a worker and the play mode's
// update on the main thread may publish at once. One reader, the main thread.
struct FollowedCamera {
  std::atomic<uint32_t> seq{0};  // odd while a publication is written
  std::atomic<float> pos[3];
  std::atomic<float> speed{0};
  std::atomic<bool> hasPos{false}, hasSpeed{false};
};
FollowedCamera followed;
// The count of the last publication copied in. It starts equal to seq, so nothing is applied
// before the first publication.
uint32_t followed_applied = 0;
int held_button(int b) { return button_state(b) ? 1 : 0; }
// v moved into (-256, 256]: the copy of the 512-unit torus nearest the origin.
float wrap_near_origin(float v) {
  v -= 512.0f * std::trunc(v / 512.0f);
  if (v > 256.0f) v -= 512.0f;
  if (v <= -256.0f) v += 512.0f;
  return v;
}

}  // namespace

Matrix44* calc_free_cam_tm(Matrix44* out, float t) {
  apply_followed_camera();
  float f = t * 20;
  float bank = freeCamBankPrev * (1 - f) + freeCamBank * f;
  float sh = sinf(freeCamHA), ch = cosf(freeCamHA), sv = sinf(freeCamVA), cv = cosf(freeCamVA);
  float sb = sinf(bank), cb = cosf(bank);
  // At zero heading and pitch the axes are +x, +y and +z. A positive heading turns forward towards
  // -x, a positive pitch raises it, and the bank then rolls right and up around it.
  __m128 right = make_vec4(ch, 0, sh, 0), up = make_vec4(sv * sh, cv, -sv * ch, 0);
  __m128 fwd = make_vec4(-cv * sh, sv, cv * ch, 0);
  alignas(16) float d[4];
  _mm_store_ps(d, freeCamPos - freeCamPosPrev);
  // From x = 511 to x = 1 the difference -510 becomes 2, so halfway through the step the camera is
  // at 512 instead of sweeping back across the world.
  d[0] = torus_delta(d[0]), d[2] = torus_delta(d[2]);
  __m128 pos = freeCamPosPrev + _mm_load_ps(d) * _mm_set1_ps(f);
  *out = Matrix44(_mm_set1_ps(cb) * right - _mm_set1_ps(sb) * up, _mm_set1_ps(sb) * right + _mm_set1_ps(cb) * up, fwd, pos);
  return out;
}

void keep_free_camera_near_origin() {
  float x = getx(freeCamPos), z = getz(freeCamPos);
  // The shift is a multiple of 512 taken from the current position: x = 700 moves by -512 to 188.
  // The previous position gets the same shift and may therefore end slightly outside the range.
  __m128 shift = make_vec4(wrap_near_origin(x) - x, 0.0f, wrap_near_origin(z) - z, 0.0f);
  freeCamPos = freeCamPos + shift;
  freeCamPosPrev = freeCamPosPrev + shift;
}

void store_prev_camera_state(float dt) {
  // The newest followed place must be in before the copy below, so that it becomes the start of
  // the interpolation.
  apply_followed_camera();
  freeCamPosPrev = freeCamPos;
  freeCamBankPrev = freeCamBank;
  cam_speed_prev = cam_speed;
  cam_zoom_prev = cam_zoom;
  cur_frame_color_prev = cur_frame_color;
  alignas(16) float c[4];
  _mm_store_ps(c, _mm_max_ps(cur_frame_color, _mm_setzero_ps()));
  // The fourth component fades out: with dt = 0.05 a value of 1 drops to 0.95. The subtracted part
  // lets it reach 0, which scaling alone would merely approach.
  c[3] = std::max(0.0f, c[3] * (1 - dt / 2) - dt / 2);
  cur_frame_color = _mm_load_ps(c);
}

void update_free_cam_fly(float dt) {
  Matrix44 m;
  calc_free_cam_tm(&m, 0);
  if (isAppActive) {
    int sx = held_button(B_right) - held_button(B_left), fz = held_button(B_forward) - held_button(B_back);
    // Combining two keys with a bitwise or keeps the speed the same when both are held; opposite
    // directions cancel out.
    int uy = (held(0x45) | held(0x21)) - (held(0x43) | held(0x22));  // E or Page Up, C or Page Down
    int wy = (held(0x51) | held(0x24)) - (held(0x5A) | held(0x23));  // Q or Home, Z or End
    // A step of 0.05 s moves 0.2775 units, or 1.665 with turbo. Turbo and slow multiply when both
    // are held.
    float speed = fly_speed * dt;
    if (button_state(B_turbo)) speed *= fly_turbo_factor;
    if (button_state(B_spells)) speed *= fly_slow_factor;
    if (sx) freeCamPos += _mm_set1_ps(speed * float(sx)) * m.r[0];
    if (uy) freeCamPos += _mm_set1_ps(speed * float(uy)) * m.r[1];
    if (fz) freeCamPos += _mm_set1_ps(speed * float(fz)) * m.r[2];
    // This pair moves along the world's y axis, whereas the pair above follows the camera's own up
    // axis.
    if (wy) freeCamPos += make_vec4(0, speed * float(wy), 0, 0);
  }
  // At 20 per second a 0.05 s step changes the zoom by 1, so going from 1 to 8 takes seven steps.
  // It also falls back while the application is inactive.
  if (isAppActive && getKeyState(0x04))
    cam_zoom = std::min(zoom_max, cam_zoom + zoom_rate * dt);
  else
    cam_zoom = std::max(1.0f, cam_zoom - zoom_rate * dt);
}

void update_free_cam_look(float dt) {
  float z = mix(cam_zoom_prev, cam_zoom, dt * 20);
  if (!may_look()) return stop_look();
  float dx, dy;
  get_raw_mouse_delta(&dx, &dy);
  // Dividing by the zoom slows the turn as the field of view narrows: at zoom 8 the same mouse
  // movement turns an eighth as far.
  turn(dx / z, dy / z, look_rate_free);
  setMousePos(float(d3d_wd / 2), float(d3d_ht / 2));
  // Resetting after the cursor is centred also drops movement that the centring itself may add.
  reset_raw_mouse_delta();
  mouse_look_active = shouldHideMouse = true;
}

void update_play_mouse_look(float dt) {
  apply_followed_camera();
  float s = mix(cam_speed_prev, cam_speed, dt * 20);
  if (!may_look()) return stop_look();
  auto spellsMouse = gameobj_func_table.update_spells_ui_mouse;
  // When the spells interface takes the mouse, the view holds still and shouldHideMouse stays as
  // it was, unlike in stop_look.
  if (spellsMouse && spellsMouse(dt)) {
    mouse_look_active = false;
    reset_raw_mouse_delta();
    return;
  }
  float dx, dy;
  get_raw_mouse_delta(&dx, &dy);
  turn(dx, dy, look_rate_play);
  // The bank grows with the speed, so turning on the spot adds none: dx = 100 at sensitivity 1 and
  // speed 0.5 adds 0.01 radians. update_player_input lets it decay.
  freeCamBank += look_rate_play * dx * mouse_sensitivity * s * bank_from_mouse;
  setMousePos(float(d3d_wd / 2), float(d3d_ht / 2));
  reset_raw_mouse_delta();
  mouse_look_active = shouldHideMouse = true;
}

void reset_fly_control() {
  apply_followed_camera();
  cam_zoom = 1;
  dash_timer_forward = dash_timer_back = 0;
  dash_dir = 0;
  cam_speed = cam_speed_prev = 0;
  freeCamPosPrev = freeCamPos;
  reset_cam_bank();
}

void reset_cam_bank() {
  freeCamBank = freeCamBankPrev = 0;
  mouse_look_active = false;
}

void set_camera_pos(__m128 pos) { freeCamPos = freeCamPosPrev = pos; }

// The angle is divided by the zoom: about 74 degrees at 1, a little over 9 at 8.
float get_camera_fov() { return float(camera_fov / double(mix(cam_zoom_prev, cam_zoom, time_ik))); }

void publish_followed_camera(const __m128* pos, const float* speed) {
  // Two writers sharing the odd count would leave it odd for good, and the
  // reader would wait on it forever.
  uint32_t s = followed.seq.load(std::memory_order_relaxed);
  // Claims the counter by making it odd, say 4 to 5. A failed exchange reloads s, so the loop
  // checks again whether another writer is at work.
  do {
    while (s & 1) s = followed.seq.load(std::memory_order_relaxed);
  } while (!followed.seq.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed));
  // Keeps the stores below from becoming visible ahead of the odd count; a reader that meets new
  // values then also finds the count changed.
  std::atomic_thread_fence(std::memory_order_release);
  followed.hasPos.store(pos != nullptr, std::memory_order_relaxed);
  if (pos) {
    alignas(16) float p[4];
    _mm_store_ps(p, *pos);
    for (int i = 0; i < 3; i++) followed.pos[i].store(p[i], std::memory_order_relaxed);
  }
  followed.hasSpeed.store(speed != nullptr, std::memory_order_relaxed);
  if (speed) followed.speed.store(*speed, std::memory_order_relaxed);
  // Moves the count on to the next even number, 6 after 4, and makes the finished values visible
  // with it.
  followed.seq.store(s + 2, std::memory_order_release);
}

void apply_followed_camera() {
  for (;;) {
    uint32_t s = followed.seq.load(std::memory_order_acquire);
    if (s == followed_applied) return;
    if (s & 1) continue;
    bool hasPos = followed.hasPos.load(std::memory_order_relaxed);
    bool hasSpeed = followed.hasSpeed.load(std::memory_order_relaxed);
    __m128 pos = make_vec4(followed.pos[0].load(std::memory_order_relaxed), followed.pos[1].load(std::memory_order_relaxed),
                           followed.pos[2].load(std::memory_order_relaxed), 1);
    float speed = followed.speed.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // A changed count means the values may mix two publications, so they are read again. The fence
    // above keeps those reads ahead of this check.
    if (followed.seq.load(std::memory_order_relaxed) != s) continue;
    followed_applied = s;
    // A component missing from the publication leaves its global as it was.
    if (hasPos) freeCamPos = pos;
    if (hasSpeed) cam_speed = speed;
    return;
  }
}
