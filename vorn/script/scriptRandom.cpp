// Random numbers for scripts, all drawn from the one global generator that world
// generation and the effects share, so a seeded script run is repeatable.
#include "misc/qy_random.h"
#include "misc/qy_time.h"
#include "scriptApiParts.h"
#include "squirrel/sqbind.h"

using sqbind::bindFunction;

namespace {

uint32_t next32() { return RndGen::next32(game_rnd_seed); }
float unit() { return RndGen::frand(game_rnd_seed); }
float signed_unit() { return RndGen::frandSigned(game_rnd_seed); }

int hmrnd() { return int(next32() & 511); }
float hmfrnd() { return unit() * 512.0f; }
float hmsrnd() { return signed_unit() * 256.0f; }
int irnd() { return int(next32() & 0x7FFFFFFF); }
float rndf(float a, float b) { return a + (b - a) * unit(); }
// The range is taken in 64 bits: the full integer range yields every value.
int rndi(int a, int b) { return rnd_range(a, b); }

void seed_state(int64_t seed) { game_rnd_seed.store(seed ? uint64_t(seed) : 1u, std::memory_order_relaxed); }
void set_rnd_seed(int n) { seed_state(n); }
void randomize_rnd_seed() { seed_state(get_ref_time()); }

}  // namespace

void bind_script_random(SQVM* vm) {
  bindFunction(vm, &hmrnd, "hmrnd");
  bindFunction(vm, &hmfrnd, "hmfrnd");
  bindFunction(vm, &hmsrnd, "hmsrnd");
  bindFunction(vm, &irnd, "irnd");
  bindFunction(vm, &unit, "frnd");
  bindFunction(vm, &signed_unit, "srnd");
  bindFunction(vm, &rndf, "rndf");
  bindFunction(vm, &rndi, "rndi");
  bindFunction(vm, &set_rnd_seed, "set_rnd_seed");
  bindFunction(vm, &randomize_rnd_seed, "randomize_rnd_seed");
}
