// The effects script host: the particle natives and their tables, the hook,
// calls by name, reloads, and the sample script of the game's data.
#include "fxScript.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>

#include "commonFx.h"
#include "fileNotify.h"
#include "fxParticles.h"
#include "lightning.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "physfsScratch.h"
#include "squirrel/sqbind.h"
#include "trailFx.h"

namespace {

namespace fs = std::filesystem;

// Copies the text under the lock, since the buffer is shared. An empty bar has num 0 and is
// returned as an empty string without reading data.
std::string error_bar() {
  std::lock_guard lock(error_message_mutex);
  return error_message_text.num ? std::string(error_message_text.data) : std::string();
}

// The ramp outlives every particle that points at it, as a script's ramps must.
const char* kParams =
    "local two = FloatRamp.constRamp(2)\n"
    "local function params(color) {\n"
    "  return {accel = vec4f(0, 0, 0, 0), life = 1, delay = 0, size = 2, mapU = 0, mapV = 64, mapSize = 32,\n"
    "          startRoll = 0, rollScale = 1, colorAnim = null, sizeAnim = two, rollAnim = null,\n"
    "          color = color}\n"
    "}\n";

// Gives each test a scratch directory with its own test/fx.nut, watched for changes, and starts it
// with empty effects and an empty error bar.
class FxScriptTest : public PhysfsScratch {
 protected:
  void SetUp() override {
    PhysfsScratch::SetUp();
    // Watchers are global, so old ones are dropped before the scratch directory is watched.
    reset_file_watchers();
    init_file_watch((dir.string() + "/").c_str());
    reset_common_fx();
    set_error_message(nullptr);
  }
  void TearDown() override {
    // The script goes first, while the watchers and the file system it was loaded through still
    // exist.
    release_fx_script();
    close_file_watchers();
    PhysfsScratch::TearDown();
  }
  // Puts kParams before the text, so each script can call params(color) for a full parameter table
  // and change only the keys it is about. Writing again replaces the file, which is how a test
  // prepares a reload.
  void writeScript(const std::string& text) {
    fs::create_directories(dir / "test");
    std::ofstream(dir / "test" / "fx.nut", std::ios::binary) << kParams << text;
  }
  // A new time for the file, so the reload check sees a change.
  void touchLater() {
    auto p = dir / "test" / "fx.nut";
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
  }
};

// The update_fx hook is optional: a script without it runs silently, whereas calling a missing
// function by name reports an error.
TEST_F(FxScriptTest, WithoutHookUpdateDoesNothing) {
  writeScript("x <- 1;");
  init_fx_script();
  update_fx_script(0.05f);
  EXPECT_EQ(error_bar(), "");
  EXPECT_EQ(glow_particles.items.num, 0);
}

// The hook receives dt, which the script uses as the x position, so 0.25 must come back in
// prevPos. The table's map values are texels of a 512 x 256 atlas and are stored as the centre of
// the cell: (0 + 16) / 512 and (64 + 16) / 256.
TEST_F(FxScriptTest, HookAndNamedCallsSpawnParticles) {
  writeScript(
      "function update_fx(dt) { add_glow_particle(vec4f(dt, 0, 0, 1), vec4f(0, 0, 0, 0), params(0xFF00FF00)) }\n"
      "function burst(a, b, c, d) { add_blend_particle(a, b, params(c)); add_blend_particle(a, b, params(d)) }\n");
  init_fx_script();
  update_fx_script(0.25f);
  ASSERT_EQ(glow_particles.items.num, 1);
  const FxParticle& g = glow_particles.items[0];
  EXPECT_EQ(g.colour.u, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(_mm_cvtss_f32(g.prevPos), 0.25f);
  EXPECT_FLOAT_EQ(g.uCentre, 16.0f / 512);
  EXPECT_FLOAT_EQ(g.vCentre, 80.0f / 256);
  ASSERT_NE(g.sizeAnim, nullptr);
  EXPECT_FLOAT_EQ(g.sizeAnim->v[100], 2);
  // c arrives in the script as a vec4f and d as a float, so one call covers both colour forms. The
  // hook above passes the third, an integer taken as packed ARGB.
  call_fx_script("burst", _mm_setr_ps(1, 2, 3, 1), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 1), 0.5f);
  EXPECT_EQ(error_bar(), "");
  ASSERT_EQ(blend_particles.items.num, 2);
  EXPECT_EQ(blend_particles.items[0].colour.u, 0xFF00FF00u);  // vec4f (0, 1, 0, 1)
  EXPECT_EQ(blend_particles.items[1].colour.u, 0x80808080u);  // the number 0.5
}

// Each component is clamped to 0..1 and scaled to a byte: 2 becomes FF, -1 becomes 00, 0.5 becomes
// 80 and the alpha of 1 becomes FF, packed as ARGB.
TEST_F(FxScriptTest, ColourConversionRule) {
  writeScript("function c(a, b, col, d) { add_glow_particle(a, b, params(col)) }\n");
  init_fx_script();
  call_fx_script("c", _mm_setzero_ps(), _mm_setzero_ps(), _mm_setr_ps(2, -1, 0.5f, 1), 0);
  ASSERT_EQ(glow_particles.items.num, 1);
  EXPECT_EQ(glow_particles.items[0].colour.u, 0xFFFF0080u);
}

TEST_F(FxScriptTest, MissingFunctionAndMissingKeyReachTheErrorBar) {
  writeScript("function nokey(a, b, c, d) { local p = params(1); delete p.rollScale; add_glow_particle(a, b, p) }\n");
  init_fx_script();
  call_fx_script("x", _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), 0);
  EXPECT_EQ(error_bar(), "Error in fx script:\nNo 'x' function in script");
  // The log keeps growing, so its length is noted first and only the text added by the next call
  // is searched. The lock ends with this block because that call writes to the log.
  int logStart;
  {
    std::lock_guard lock(debug_log_mutex);
    logStart = debug_log_text.num;
  }
  call_fx_script("nokey", _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), 0);
  EXPECT_THAT(error_bar(), testing::StartsWith("Error in fx script:\n"));
  std::lock_guard lock(debug_log_mutex);
  EXPECT_THAT(std::string(debug_log_text.data + logStart, size_t(debug_log_text.num - logStart)),
              testing::HasSubstr("getSlot 'rollScale' failed"));
  EXPECT_EQ(glow_particles.items.num, 0);
}

// Each function breaks one argument: f puts a float ramp where a colour ramp belongs, g passes a
// number as the position and h a string as the life. The call must fail before a slot is taken.
TEST_F(FxScriptTest, WrongTypesAddNoParticle) {
  writeScript(
      "function f(a, b, c, d) { local p = params(1); p.colorAnim = FloatRamp.constRamp(1); add_glow_particle(a, b, p) }\n"
      "function g(a, b, c, d) { add_glow_particle(1, b, params(1)) }\n"
      "function h(a, b, c, d) { local p = params(1); p.life = \"long\"; add_glow_particle(a, b, p) }\n");
  init_fx_script();
  for (const char* name : {"f", "g", "h"}) {
    // Cleared for each name, or the message of the previous failure would satisfy the check.
    set_error_message(nullptr);
    call_fx_script(name, _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), 0);
    EXPECT_THAT(error_bar(), testing::StartsWith("Error in fx script:\n")) << name;
  }
  EXPECT_EQ(glow_particles.items.num, 0);
}

TEST_F(FxScriptTest, FailedReloadClearsEffectsAndKeepsTheOldHook) {
  writeScript("function update_fx(dt) { add_glow_particle(vec4f(1, 0, 0, 1), vec4f(0, 0, 0, 0), params(1)) }\n");
  init_fx_script();
  update_fx_script(0.05f);
  // A trail made from C++, not by the script, shows that a reload clears all effects. After the
  // reset in SetUp it gets id 0.
  add_trail_fx(_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), 1, 0, 0xFFFFFFFF);
  ASSERT_EQ(glow_particles.items.num, 1);
  writeScript("function update_fx(dt) { syntax error here");
  touchLater();
  // Polling notices the new file time; only then can the reload check see that the script changed.
  // The text does not compile, so the functions defined earlier stay in place.
  poll_file_watchers();
  check_fx_script_reload();
  EXPECT_THAT(error_bar(), testing::StartsWith("Error in fx script:\n"));
  EXPECT_EQ(glow_particles.items.num, 0);
  EXPECT_FALSE(trail_table[0].isAlive());
  update_fx_script(0.05f);  // the old hook still runs
  EXPECT_EQ(glow_particles.items.num, 1);
}

// A script may hand particles a ramp it drops at once: the ramp lives while a
// particle points at it and is let go once none does.
TEST_F(FxScriptTest, DroppedRampsLiveAsLongAsTheirParticles) {
  writeScript(
      "function burst(a, b, c, d) {\n"
      "  local p = params(1); p.life = d; p.sizeAnim = FloatRamp.constRamp(c[0])\n"
      "  p.colorAnim = ColorRamp.constRamp(0xFFFFFFFF); p.rollAnim = p.sizeAnim\n"
      "  if (c[1] > 0) first <- p.sizeAnim.weakref()\n"
      "  add_blend_particle(a, b, p)\n"
      "}\n"
      "function first_alive(a, b, c, d) { still <- first != null }\n");
  init_fx_script();
  // c[0] = 7 is the value of the size and roll ramp, c[1] = 1 keeps a weak reference to it in the
  // global first, and d = 0.1 is the life. When burst returns, no script variable holds the ramps,
  // so only the particle can keep them alive through the collection.
  call_fx_script("burst", _mm_setzero_ps(), _mm_setzero_ps(), _mm_setr_ps(7, 1, 0, 0), 0.1f);
  sq_collectgarbage(fx_script_vm.getVM());
  ASSERT_EQ(blend_particles.items.num, 1);
  const FxParticle& p = blend_particles.items[0];
  for (float x : {0.0f, 0.5f, 1.0f}) {
    EXPECT_EQ(sample_ramp(*p.sizeAnim, x), 7.0f);
    EXPECT_EQ(sample_ramp(*p.rollAnim, x), 7.0f);
    EXPECT_EQ(_mm_cvtss_f32(sample_ramp(*p.colorAnim, x)), 1.0f);
  }
  {
    std::lock_guard lock(blend_particles.mutex);
    blend_particles.update(1.0f);  // the first particle dies
  }
  // Later bursts with ramps of their own sweep the ramps nobody uses any more.
  for (int i = 0; i < 40; i++)
    call_fx_script("burst", _mm_setzero_ps(), _mm_setzero_ps(), _mm_setr_ps(float(i), 0, 0, 0), 10);
  // Has to follow the later bursts, which do the sweeping. They pass c[1] = 0 and so leave first
  // alone; its weak reference reads as null once the ramp is gone.
  call_fx_script("first_alive", _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), 0);
  EXPECT_EQ(error_bar(), "");
  EXPECT_FALSE(sqbind::getGlobal<bool>(fx_script_vm.getVM(), "still"));
  int live = 0;
  for (const FxParticle& q : blend_particles.items) {
    if (q.isFree()) continue;
    live++;
    // Size and roll share one ramp in each burst, so the two samples must agree. A ramp swept too
    // early could break this.
    EXPECT_EQ(sample_ramp(*q.sizeAnim, 1.0f), sample_ramp(*q.rollAnim, 0.0f));
    EXPECT_EQ(_mm_cvtss_f32(sample_ramp(*q.colorAnim, 0.5f)), 1.0f);
  }
  EXPECT_EQ(live, 40);
}

// The ramp named two belongs to the script, so particles pointing at it must be gone once the
// script is released, even with 10 s left to live. TearDown releases again, so a second release
// has to be accepted.
TEST_F(FxScriptTest, ClosingTheScriptLeavesNoParticleOnItsRamps) {
  writeScript("function burst(a, b, c, d) { local p = params(1); p.life = d; add_blend_particle(a, b, p) }\n");
  init_fx_script();
  call_fx_script("burst", _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), 10);
  ASSERT_EQ(blend_particles.items.num, 1);
  release_fx_script();
  for (const FxParticle& q : blend_particles.items) EXPECT_TRUE(q.isFree());
}

TEST_F(FxScriptTest, SampleScriptOfTheGameData) {
  // Mounted after the scratch directory in the search order. This test writes no script there, so
  // the one from the game's data is loaded.
  ASSERT_TRUE(PHYSFS_mount(DATA_DIR, nullptr, 1));
  init_fx_script();
  EXPECT_EQ(error_bar(), "");
  // 12 * 0.05 = 0.6 s passes the half second once, hence a single ember.
  for (int i = 0; i < 12; i++) update_fx_script(0.05f);
  EXPECT_EQ(glow_particles.items.num, 1);  // one ember every half second
  const char* names[] = {"spark_burst", "smoke_puff", "fire_ball"};
  for (const char* n : names)
    call_fx_script(n, _mm_setr_ps(100, 20, 100, 1), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(1, 0.5f, 0, 1), 1);
  EXPECT_EQ(error_bar(), "");
  // The ember plus 13 glow particles from the three named calls, which also add one blend
  // particle.
  EXPECT_EQ(glow_particles.items.num, 1 + 8 + 5);
  EXPECT_EQ(blend_particles.items.num, 1);
}

}  // namespace
