/*
 * Connects the effects script to the particle pools. Init binds the ramp classes and spawn
 * functions, runs the script and looks up its update function, which the step update then calls. A
 * spawn call unpacks its table, and the particle stores bare pointers to the script's ramps, while
 * kept_ramps holds references to the ramp instances. Reload and release therefore clear the
 * effects first, then that list, and only then touch the VM. Script errors caught here end up as
 * an on-screen message.
 */
#include "fxScript.h"

#include "commonFx.h"
#include "commonScriptApi.h"
#include "fxParticles.h"
#include "misc/qy_fatal.h"
#include "misc/qy_messages.h"
#include "misc/qy_utils.h"
#include "scriptRamps.h"

using sqbind::SqObject;
using sqbind::SquirrelError;

SqReloadableVM fx_script_vm;
static sqbind::SqFunc<void> fx_update_hook;

namespace {

void show_fx_error(const char* text) {
  char message[1024];
  set_error_message(sformat(message, "Error in fx script:\n%s", text));
}

// Ramps that particles point at, each held through its instance until no particle
// uses it, so a script may hand particles a ramp it drops at once. Swept when
// the list has doubled since the last sweep; emptied before the VM closes.
struct KeptRamp {
  // The native ramp object's address, used only for comparison; inst is the reference that holds
  // the script object.
  const void* block;
  SqObject inst;
};
DynArray<KeptRamp> kept_ramps;
int kept_sweep_at = 16;

// Sets used[i] when a live particle points at kept[i]. Free slots are skipped because their ramp
// pointers are left over from the last particle. The caller holds the pool's mutex.
void mark_used(const ParticlePool& pool, const DynArray<const void*>& kept, DynArray<bool>& used) {
  auto mark = [&](const void* ramp) {
    if (!ramp) return;
    for (int i = 0; i < kept.num; i++)
      if (kept[i] == ramp) used[i] = true;
  };
  for (const FxParticle& p : pool.items) {
    if (p.isFree()) continue;
    mark(p.colorAnim);
    mark(p.sizeAnim);
    mark(p.rollAnim);
  }
}

void sweep_kept_ramps() {
  DynArray<const void*> blocks;
  DynArray<bool> used;
  for (const KeptRamp& k : kept_ramps) {
    blocks.push(k.block);
    used.push(false);
  }
  for (ParticlePool* pool : {&blend_particles, &glow_particles}) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    mark_used(*pool, blocks, used);
  }
  // Walks from the end so that an erase leaves the entries below i in place, still matching their
  // flags in used.
  for (int i = kept_ramps.num - 1; i >= 0; i--)
    if (!used[i]) kept_ramps.erase(i, 1);
  // The next sweep waits until the list has doubled, with a floor of 16: 10 survivors give 20, 5
  // give 16. This keeps the full scan of both pools rare.
  kept_sweep_at = kept_ramps.num * 2 > 16 ? kept_ramps.num * 2 : 16;
}

// The ramp of params[key] (null when the slot is null), kept for the particle.
template <class R>
const decltype(R::ramp)* kept_ramp(SQVM* vm, const SqObject& params, const char* key) {
  SqObject inst = params.getSlot<SqObject>(key);
  R* r = sqbind::fromObject<R*>(vm, inst);
  if (!r) return nullptr;
  bool known = false;
  for (const KeptRamp& k : kept_ramps) known = known || k.block == r;
  if (!known) {
    kept_ramps.push(KeptRamp{r, inst});
    if (kept_ramps.num >= kept_sweep_at) sweep_kept_ramps();
  }
  return &r->ramp;
}

// Keys are read in this order; the first that fails stops the read.
void script_add_particle(bool blend, __m128 pos, __m128 vel, SqObject params) {
  SQVM* vm = fx_script_vm.getVM();
  __m128 accel = params.getSlot<__m128>("accel");
  float life = params.getSlot<float>("life"), delay = params.getSlot<float>("delay");
  float size = params.getSlot<float>("size"), mapU = params.getSlot<float>("mapU");
  float mapV = params.getSlot<float>("mapV"), mapSize = params.getSlot<float>("mapSize");
  float startRoll = params.getSlot<float>("startRoll"), rollScale = params.getSlot<float>("rollScale");
  const ColorRamp* colorAnim = kept_ramp<SqColorRamp>(vm, params, "colorAnim");
  const FloatRamp* sizeAnim = kept_ramp<SqFloatRamp>(vm, params, "sizeAnim");
  const FloatRamp* rollAnim = kept_ramp<SqFloatRamp>(vm, params, "rollAnim");
  D3dColor color = sqbind::fromObject<D3dColor>(vm, params.getSlot<SqObject>("color"));
  // Both functions share one signature, so the flag only chooses which pool receives the particle.
  auto add = blend ? add_blend_particle : add_glow_particle;
  add(pos, vel, accel, life, delay, size, color, mapU, mapV, mapSize, startRoll, rollScale, colorAnim, sizeAnim,
      rollAnim);
}

void script_add_blend_particle(__m128 pos, __m128 vel, SqObject params) { script_add_particle(true, pos, vel, params); }
void script_add_glow_particle(__m128 pos, __m128 vel, SqObject params) { script_add_particle(false, pos, vel, params); }

void bind_fx_update_hook() { fx_update_hook.set(fx_script_vm.getVM(), "update_fx"); }

}  // namespace

void init_fx_script() {
  if (!fx_script_vm.open(1024)) fatal("error creating fx script VM");
  SQVM* vm = fx_script_vm.getVM();
  try {
    // Everything is bound before the file runs, since the script's top-level code may already use
    // these names.
    SqColorRamp::bind(vm);
    SqFloatRamp::bind(vm);
    bind_common_script_api(vm);
    sqbind::bindFunction(vm, &script_add_blend_particle, "add_blend_particle");
    sqbind::bindFunction(vm, &script_add_glow_particle, "add_glow_particle");
    // If the file does not run, the hook stays null and update_fx_script returns without doing
    // anything.
    if (fx_script_vm.runFile("test/fx.nut")) bind_fx_update_hook();
  } catch (const SquirrelError& e) {
    show_fx_error(e.msg);
  }
}

void update_fx_script(float dt) {
  if (fx_update_hook.isNull()) return;
  try {
    fx_update_hook(dt);
  } catch (const SquirrelError& e) {
    show_fx_error(e.msg);
  }
}

void check_fx_script_reload() {
  if (!fx_script_vm.isModified()) return;
  // Clears the old message first, so a script that is still broken shows its new error and a
  // repaired one leaves none.
  set_error_message(nullptr);
  try {
    reset_common_fx();
    kept_ramps.eraseAll();
    // A failed reload is turned into an exception so that it reaches the same handler as errors
    // thrown by the script.
    if (!fx_script_vm.reload(true)) throw SquirrelError(fx_script_vm.getVM());
    // The hook refers to the function found before the reload, so it has to be looked up again to
    // call the new one.
    bind_fx_update_hook();
  } catch (const SquirrelError& e) {
    show_fx_error(e.msg);
  }
}

void release_fx_script() {
  // Live particles point into ramps the VM owns.
  reset_common_fx();
  // The hook and the kept instances refer to objects inside the VM, so both are dropped before it
  // closes.
  fx_update_hook = sqbind::SqFunc<void>();
  kept_ramps.eraseAll();
  fx_script_vm.close();
}

void call_fx_script(const char* name, __m128 a, __m128 b, __m128 c, float d) {
  char missing[512];  // outlives the throw: the error does not own its text
  try {
    // Looked up by name on every call, so a reloaded script's new function is found without
    // rebinding.
    sqbind::SqFunc<void> f;
    f.set(fx_script_vm.getVM(), name);
    if (f.isNull()) throw SquirrelError(sformat(missing, "No '%s' function in script", name));
    f(a, b, c, d);
  } catch (const SquirrelError& e) {
    show_fx_error(e.msg);
  }
}
