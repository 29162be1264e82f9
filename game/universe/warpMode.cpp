#include "warpMode.h"

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "frameDriver.h"
#include "loadingScreen.h"
#include "postfx.h"
#include "sceneView.h"
#include "sound.h"
#include "universeMode.h"

namespace {

WarpMode warp_mode_object;
Shader* warp_effect_shader = nullptr;

// The effect time advances at most once per 10 ms of frame time.
constexpr float MIN_ADVANCE = 0.01f;

}  // namespace

// The scene's pointer names this mode wherever this library is linked.
[[maybe_unused]] const bool warp_mode_registered = (warp_mode = &warp_mode_object, true);

void init_warp_effect() {
  if (!warp_effect_shader) warp_effect_shader = create_shader("warpEffect.sh", nullptr);
}

void WarpMode::start(GameMode*) {
  countdown = 1.0f;
  effectTime = 0;
  lastT = 0;
  grabFirst = true;
  left = false;
}

// Leaving may take until the loading screen shows or the mode changes; a
// second call would queue a second generation of the world.
void WarpMode::update(float dt) {
  lastT -= dt;
  countdown -= dt;
  if (countdown <= 0 && !left) {
    left = true;
    leave_world();
  }
}

float WarpMode::advance(float t) {
  float d = t - lastT;
  if (d < MIN_ADVANCE) return 0;
  lastT = t;
  effectTime += d;
  return d;
}

void WarpMode::render(float t) {
  if (grabFirst) {
    grabFirst = false;
    render_world(0.05f);
    apply_postfx();
    copy_back_buffer_to_texture(scene_color_tex);
    return;
  }
  if (fmod_system) fmod_system->update();
  set_back_buffer_target();
  set_wireframe(false);
  set_shader(warp_effect_shader);
  const float frame[4] = {advance(t), effectTime, 0, 0};
  set_texture(0, scene_color_tex);
  set_texture_address(0, 1, 1, 1);
  const float toUv[4] = {0.5f, -0.5f, 0.5f + 0.5f / float(d3d_wd), 0.5f + 0.5f / float(d3d_ht)};
  set_vs_consts(16, toUv, 1);
  set_ps_consts(1, frame, 1);
  draw_postfx();
  grab_scene_image();
}
