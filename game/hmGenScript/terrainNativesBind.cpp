// Group A of the world VM: the terrain natives as root-table functions, in the
// one order scripts and tests rely on. Thin forwards are lambdas here; natives
// with bodies of their own live beside this file.
#include "hmData.h"
#include "hmMarks.h"
#include "hmQueries.h"
#include "keyBindings.h"
#include "loadingScreen.h"
#include "misc/qy_noise.h"
#include "misc/qy_random.h"
#include "mtask/multiTask.h"
#include "sky.h"
#include "sound.h"
#include "terrainMasks.h"
#include "terrainNatives.h"
#include "terrainNativesInternal.h"
#include "universe.h"

using sqbind::bindFunction;
using sqbind::SqObject;

namespace {

// Exposes terrain, mark, noise and service functions to a VM under their script names. Wrappers
// here supply the land map, and those taking a circle or ellipse check its extent first, so a bad
// argument raises a script error before any cell is visited. The noise generator, the random seed
// and the kept player position are globals, shared by whatever VMs these functions are bound in.
void native_flatten_circle(float x, float z, float r, float height, float strength, float exponent) {
  require_script_area("flatten_circle", x, z, r);
  flatten_circle(x, z, r, height, strength, exponent, HeightmapData::hmap);
}

float native_average_circle_height(float x, float z, float r) {
  // A negative radius passes this check, and the average is then just the land height at the
  // centre. A NaN radius fails it.
  require_script_area("get_average_circle_height", x, z, r);
  return get_average_circle_height(x, z, r, HeightmapData::hmap);
}

__m128 native_ground_plane_in_ellipse(float cx, float cz, float dirX, float dirZ, float a, float b) {
  require_script_area("calc_ground_plane_in_ellipse", cx, cz, a);
  // The check takes a single radius, so each half axis needs its own call, and the first failure
  // throws.
  require_script_area("calc_ground_plane_in_ellipse", cx, cz, b);
  return calc_ground_plane_in_ellipse(cx, cz, dirX, dirZ, a, b);
}

// The name is pushed as a copy at once: no buffer outlives the call, so VMs on
// different threads never share one.
SqObject get_assigned_button_name(int button, SQVM* vm) {
  return sqbind::toObject<const char*>(vm, get_button_key_name(button));
}

void debug_object(const SqObject& value) {
  // value is const, so the call gets the address of a local copy of the handle.
  HSQOBJECT o = value.obj;
  sq_debug_object(&o);
}

void bind_generator_natives(SQVM* vm) {
  bindFunction(vm, &place_building, "place_building");
  // These names bind the script natives that raise script errors, not the HeightmapData functions,
  // where the same failed requirement is fatal.
  bindFunction(vm, &add_fast_noise, "add_fast_noise");
  bindFunction(vm, &add_simplex_noise, "add_simplex_noise");
  // The trailing SQVM pointer is not a script argument; gen_fault uses it to read the optional
  // ninth one from the stack.
  bindFunction(vm, &gen_fault, "gen_fault");
  bindFunction(vm, &gen_crater, "gen_crater");
  bindFunction(vm, &gen_droplet_erosion, "gen_droplet_erosion");
  bindFunction(vm, &add_voronoi_hills, "add_voronoi_hills");
  bindFunction(vm, &gen_voronoi_faults, "gen_voronoi_faults");
  // The unary plus turns a lambda without captures into a plain function pointer, like the named
  // natives around it.
  bindFunction(vm, +[]() { return HeightmapData::recenterHt(); }, "recenter_hmap");
  // The second argument is fixed at false here, so a script passes only the direction.
  bindFunction(vm, +[](__m128 dir) { set_sun_dir(dir, false); }, "set_sun_dir");
  bindFunction(vm, &set_sky_name, "set_sky_name");
  bindFunction(vm, &native_flatten_circle, "flatten_circle");
  bindFunction(vm, &native_average_circle_height, "get_average_circle_height");
  bindFunction(vm, &native_ground_plane_in_ellipse, "calc_ground_plane_in_ellipse");
  bindFunction(vm, &add_grass_by_slope, "add_grass_by_slope");
  bindFunction(vm, &apply_geo_skeleton, "apply_geo_skeleton");
  bindFunction(vm, &carve_lake, "carve_lake");
  bindFunction(vm, &add_lake_fluid, "add_lake_fluid");
}

void bind_mark_natives(SQVM* vm) {
  bindFunction(vm, &mark_rect, "mark_rect");
  bindFunction(vm, &mark_circle, "mark_circle");
  bindFunction(vm, &mark_water, "mark_water");
  bindFunction(vm, &test_rect_mark, "test_rect_mark");
  bindFunction(vm, &test_circle_mark, "test_circle_mark");
}

void bind_noise_natives(SQVM* vm) {
  // Reads the seed without drawing from it, so the noise depends on how many draws came before. It
  // replaces the table that every later noise call and Voronoi height lookup uses, so it must not
  // run beside a generator.
  bindFunction(vm, +[]() { game_noise.init(game_rnd_seed.load()); }, "reseed_noise");
  bindFunction(vm, +[](float x) { return noise1(game_noise, x); }, "noise1");
  bindFunction(vm, &script_fractal_noise1, "fractal_noise1");
  // The period is a float here, while tiled_fractal_noise2 takes an integer one.
  bindFunction(vm, +[](float x, float z, float period) { return tiled_noise2(game_noise, x, z, period); },
               "tiled_noise2");
  bindFunction(vm, &script_tiled_fractal_noise2, "tiled_fractal_noise2");
  bindFunction(vm, &get_noise_hash1, "get_noise_hash1");
  bindFunction(vm, &get_noise_hash2, "get_noise_hash2");
}

void bind_service_natives(SQVM* vm) {
  // Stores all four components as given, with no check or normalising of w.
  bindFunction(vm, +[](__m128 pos) { world_gen_player_pos = pos; }, "set_player_pos");
  bindFunction(vm, +[]() { return world_gen_player_pos; }, "get_player_pos");
  bindFunction(vm, +[](const char* name) { play_sound_event(name); }, "play_sound_event");
  // The script gives a name and a position; the last vector argument is always zero.
  bindFunction(
      vm, +[](const char* name, __m128 pos) { play_sound_event(get_sound_event(name), pos, _mm_setzero_ps()); },
      "play_sound_event_at");
  bindFunction(vm, &get_assigned_button_name, "get_assigned_button_name");
  // A script's progress marks a safe point of its generation.
  bindFunction(
      vm,
      +[](const char* text, float progress) {
        // Comes before the display update, so a generation that ends at this point shows no
        // further progress.
        task_stop_point();
        show_progress(text, progress);
      },
      "show_progress");
  bindFunction(vm, &debug_object, "debug_object");
}

}  // namespace

// The order of these four calls is part of the registration order, as is the order inside each, so
// a native inserted early shifts all those after it.
void bind_terrain_natives(SQVM* vm) {
  bind_generator_natives(vm);
  bind_mark_natives(vm);
  bind_noise_natives(vm);
  bind_service_natives(vm);
}
