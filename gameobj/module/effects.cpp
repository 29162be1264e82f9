// The world's effects through the effects script, open while the game is. Effects asked for during a step (by the fluid step,
// by building placement) wait in a queue; the step's post-collision task turns
// them into calls of the script's named effects and then runs its per-step
// hook, so the script's VM is only ever used by one task at a time.
#include <mutex>
#include <string_view>

#include "fxScript.h"
#include "standIn.h"
#include "terrainSample.h"

namespace stand_in {

namespace {

struct FxRequest {
  const char* name;
  __m128 pos, dir;
  float strength;
};

std::mutex fx_mutex;
DynArray<FxRequest> fx_requests;

const __m128 UP = make_vec4(0, 1, 0, 0);
constexpr uint32_t VAPOUR_COLOUR = 0xFFE0E8F0, RUBBLE_COLOUR = 0xFFA08060;

void request_fx(const char* name, __m128 pos, __m128 dir, float strength) {
  std::lock_guard<std::mutex> lock(fx_mutex);
  fx_requests.push(FxRequest{name, pos, dir, strength});
}

__m128 colour_of(const char* name) {
  uint32_t c = name == std::string_view("smoke_puff") ? VAPOUR_COLOUR : RUBBLE_COLOUR;
  return make_vec4(float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255,
                   float(c >> 24) / 255);
}

}  // namespace

void open_effects() { init_fx_script(); }

void close_effects() {
  release_fx_script();
  std::lock_guard<std::mutex> lock(fx_mutex);
  fx_requests.clear();
}

// Steam where water meets lava: a puff rising from the cell.
void spawn_water_vapor_fx(int x, int z, float y, float amount) {
  request_fx("smoke_puff", make_vec4(float(x) + 0.5f, y, float(z) + 0.5f, 1), UP, amount);
}

// A building cell broken up: sparks of stone from its ground.
void spawn_rubble_fx(int x, int z) {
  float cx = float(x) + 0.5f, cz = float(z) + 0.5f;
  request_fx("spark_burst", make_vec4(cx, get_land_height(cx, cz), cz, 1), UP, 1.0f);
}


void update_effects_post_coll() {
  DynArray<FxRequest> due;
  {
    std::lock_guard<std::mutex> lock(fx_mutex);
    due.swapWith(fx_requests);
  }
  if (!fx_script_vm.getVM()) return;  // not opened: nothing can draw them
  for (const FxRequest& r : due) call_fx_script(r.name, r.pos, r.dir, colour_of(r.name), r.strength);
  update_fx_script(STEP_SECONDS);
}

}  // namespace stand_in
