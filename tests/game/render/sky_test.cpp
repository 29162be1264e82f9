/*
 * Tests how the sky takes its colours from a Squirrel hook, blends them as the sun moves, and
 * draws them. The tests of state run short scripts in a VM the fixture owns, while the drawing
 * tests start the sky's own VM with init_sky and read back pixels or ImGui vertices. A change of
 * sun or name asks the hook for vectors, and interpolate_sky mixes the previous and target states
 * into sky_consts, sky_sun_dir and sky_light_dir. Hooks belong to a VM, so the fixture releases
 * them before closing it.
 */
#include <algorithm>
#include <cmath>
#include <thread>

#include "d3d_render.h"
#include "fileNotify.h"
#include "headlessImgui.h"
#include "misc/qy_log.h"
#include "sceneView.h"
#include "sky.h"
#include "worldRenderFixture.h"

namespace {

// Unit direction in the x-y plane: 0 degrees is +x, 90 is straight up, and negative angles lie
// below the horizon.
__m128 dir_at_elevation(float degrees) {
  float a = degrees * 0.017453292519943295f;
  return make_vec4(cosf(a), sinf(a), 0, 0);
}

// Undoes dir_at_elevation for angles from -90 to 90. The input need not be of unit length, and its
// heading is lost.
float elevation_of(__m128 d) { return asinf(gety(normalize3(d))) * 57.29577951308232f; }

void expect_vec(__m128 v, float x, float y, float z, float tol, const char* what) {
  EXPECT_NEAR(getx(v), x, tol) << what;
  EXPECT_NEAR(gety(v), y, tol) << what;
  EXPECT_NEAR(getz(v), z, tol) << what;
}

// Compares with a tolerance of 0: the defaults have to be copied exactly, not blended or computed.
void expect_defaults(const __m128* v) {
  for (int i = 0; i < SKY_SCRIPT_VECTORS; i++)
    expect_vec(v[i], getx(default_sky_colors[i]), gety(default_sky_colors[i]), getz(default_sky_colors[i]), 0,
               "default");
}

// A script whose vectors are i + 0.1 k scaled by the zenith's sign of being above 90.
const char counting_script[] = R"(
last_zenith <- -1;
last_name <- "";
function get_sky_colors(zenith, name) {
  last_zenith = zenith;
  last_name = name;
  local s = name == "" ? 100 : 1;
  local out = [];
  for (local i = 0; i < 10; i++) out.append([i * s, i * s + 0.25, zenith / 100.0]);
  return out;
}
)";

class SkyTest : public WorldRenderTest {
 protected:
  SQVM* vm = nullptr;

  void TearDown() override {
    // The hooks refer to functions inside the VM, so they go first. openScript keeps the same
    // order when it replaces a VM.
    release_sky_hooks();
    sqbind::close_vm(vm);
    WorldRenderTest::TearDown();
  }

  // Runs a script in a VM of the test's own and takes its hooks.
  void openScript(const char* text) {
    release_sky_hooks();
    sqbind::close_vm(vm);
    vm = sqbind::create_vm(1024);
    // A failed ASSERT leaves openScript, not the test that called it: the test goes on with no
    // hooks bound.
    ASSERT_TRUE(sqbind::compile_buffer(vm, text, int(strlen(text)), "test.nut"));
    // The compiled script waits on the stack and the root table is pushed as its "this", the one
    // argument of the call. sq_call removes the argument but leaves the script, which the pop then
    // takes off.
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
    sq_pop(vm, 1);
    bind_sky_hooks(vm);
  }

  // Needs a script that declares last_zenith, as counting_script does. It starts at -1, which no
  // zenith angle can be, so a hook that was never called shows up.
  float lastZenith() { return sqbind::getGlobal<float>(vm, "last_zenith"); }

  // Marks a place in the log, for loggedSince to return what was added after it. The log must not
  // be cleared between the two calls, or the offset would point past its end.
  static int logLength() {
    std::lock_guard lock(debug_log_mutex);
    return debug_log_text.num;
  }
  static std::string loggedSince(int start) {
    std::lock_guard lock(debug_log_mutex);
    return std::string(debug_log_text.data + start, size_t(debug_log_text.num - start));
  }
};

// Signed area of a polygon in the view's right / up plane.
float view_area(const __m128* p, int n) {
  float a = 0;
  for (int i = 0; i < n; i++) {
    __m128 u = p[i] - cur_view_itm[3], v = p[(i + 1) % n] - cur_view_itm[3];
    float ux = getx(dot3(u, cur_view_itm[0])), uy = getx(dot3(u, cur_view_itm[1]));
    float vx = getx(dot3(v, cur_view_itm[0])), vy = getx(dot3(v, cur_view_itm[1]));
    // The sum is not halved, since the caller compares just the signs of two areas.
    a += ux * vy - vx * uy;
  }
  return a;
}

// The sky quad's part below the camera is a fan of its corners below and the
// points where its edges cross the camera's level, wound as the quad's own
// triangles (drawn with culling on, the other winding shows nothing).
TEST_F(SkyTest, TheSkyQuadBelowTheCameraIsAFanOfItsLowerPart) {
  struct Case {
    float pitch, roll;  // degrees, up and clockwise
    // Corners below the camera plus edge crossings: a level view gives 2 + 2, a view pitched up 20
    // and rolled 30 degrees gives 1 + 2, and the same roll pitched down gives 3 + 2. Looking
    // steeply down, the whole quad is below; looking steeply up, none of it is.
    int corners;
  } cases[] = {{0, 0, 4}, {-80, 0, 4}, {80, 0, 0}, {20, 30, 3}, {-20, 30, 5}};
  for (const Case& c : cases) {
    float p = c.pitch * 0.017453292f, r = c.roll * 0.017453292f;
    __m128 f = make_vec4(0, sinf(p), cosf(p), 0), right = normalize3(cross(make_vec4(0, 1, 0, 0), f));
    __m128 up = cross(f, right), rolled = right * cosf(r) + up * sinf(r);
    // The camera stands at height 7, the same level that is passed to sky_quad_below.
    cur_view_itm = Matrix44(rolled, cross(f, rolled), f, make_vec4(3, 7, -2, 1));
    __m128 quad[4], fan[SKY_BELOW_CORNERS];
    sky_quad_corners(quad);
    int n = sky_quad_below(7, fan);
    ASSERT_EQ(n, c.corners) << c.pitch << " " << c.roll;
    for (int i = 0; i < n; i++) {
      bool corner = false;
      // A point of the fan must be either one of the quad's corners below the level or a crossing,
      // which lies on the level itself.
      for (__m128 q : quad) corner |= gety(q) < 7 && getx(length3(fan[i] - q)) < 1e-4f;
      EXPECT_TRUE(corner || std::fabs(gety(fan[i]) - 7) < 1e-4f) << c.pitch << " " << c.roll << " point " << i;
    }
    const __m128 firstTriangle[3] = {quad[0], quad[2], quad[1]};
    if (n > 0) {
      // The product is positive when both areas have the same sign, that is, when the fan and the
      // quad's triangle turn the same way.
      EXPECT_GT(view_area(fan, n) * view_area(firstTriangle, 3), 0) << c.pitch << " " << c.roll;
    }
  }
}

TEST_F(SkyTest, LightDirectionIsLiftedOnlyWhileTheSunDiscDipsBelowTheMinimum) {
  struct Case {
    // The lifted rows lie halfway between the sun and 11.952 degrees: a sun at 10 gives (10 +
    // 11.952) / 2 = 10.976, and one at -5 gives 3.476. At 12 the sun is already above that height
    // and the light follows it unchanged.
    float sunElevation, lightElevation;
  } cases[] = {{0, 5.976f}, {10, 10.976f}, {12, 12}, {20, 20}, {45, 45}, {-5, 3.476f}};
  for (const Case& c : cases) {
    __m128 light = sky_light_for_sun(dir_at_elevation(c.sunElevation), 0.9396926f, -0.1413925f);
    EXPECT_NEAR(elevation_of(light), c.lightElevation, 0.002) << c.sunElevation;
    EXPECT_NEAR(getx(length3(light)), 1, 1e-6) << c.sunElevation;
  }
  // The lift keeps the heading: these are the cosine and sine of 5.976 degrees, with z still 0.
  expect_vec(sky_light_for_sun(dir_at_elevation(0), 0.9396926f, -0.1413925f), 0.99457f, 0.10411f, 0, 1e-4,
             "horizon");
}

TEST_F(SkyTest, InterpolationBlendsSunAndVectorsAndLiftsTheLight) {
  openScript(counting_script);
  // The first call, with false, takes effect at once and sets the start of the blend. The second,
  // with true, sets the target to fade to.
  set_sun_dir(dir_at_elevation(0), false);
  set_sun_dir(make_vec4(0, 1, 0, 0), true);
  // The hook is asked for the target's colours when the sun is set, before any blending.
  EXPECT_NEAR(lastZenith(), 0, 1e-3);
  interpolate_sky(0.5f);
  expect_vec(sky_sun_dir, sqrtf(0.5f), sqrtf(0.5f), 0, 1e-6, "half-way sun");
  // The script returns zenith / 100 in z, so the blend is halfway between 0.9 and 0.
  EXPECT_NEAR(getz(sky_consts[3]), 0.45f, 1e-6);  // zenith 90 then 0, blended
  expect_vec(sky_light_dir, sqrtf(0.5f), sqrtf(0.5f), 0, 1e-6, "high sun not lifted");
  // Factor 0 is the start of the blend, a sun on the horizon, whose light is lifted.
  interpolate_sky(0);
  EXPECT_NEAR(elevation_of(sky_light_dir), 5.976f, 0.002);
  // The update makes the target the new start, so that even factor 0 now gives the overhead sun.
  update_sky(0.05f);
  interpolate_sky(0);
  expect_vec(sky_sun_dir, 0, 1, 0, 1e-6, "rests at the target");
  EXPECT_NEAR(getz(sky_consts[3]), 0, 1e-6);
}

TEST_F(SkyTest, ScriptVectorsAndDerivedHorizonVectors) {
  openScript(R"(
function get_sky_colors(zenith, name) {
  local out = [[0.5, 1, 2], [1, 2, 0.5], [0.2, 0.4, 1]];
  for (local i = 3; i < 10; i++) out.append([i, i, i]);
  return out;
})");
  set_sun_dir(make_vec4(1, 1, 0, 0), false);
  expect_vec(sky_consts[0], 0.5f, 1, 2, 0, "script vector 0");
  expect_vec(sky_consts[9], 9, 9, 9, 0, "script vector 9");
  // Vector 10 is v0 + v1 * exp(-5 * v2), and vector 11 is the same without the 5. In x, v2 is 0.2,
  // which gives 0.5 + exp(-1) here and 0.5 + exp(-0.2) below.
  expect_vec(sky_consts[10], 0.5f + expf(-1), 1 + 2 * expf(-2), 2 + 0.5f * expf(-5), 1e-6, "horizon vector 10");
  expect_vec(sky_consts[11], 0.5f + expf(-0.2f), 1 + 2 * expf(-0.4f), 2 + 0.5f * expf(-1), 1e-6, "vector 11");
  EXPECT_EQ(getw(sky_consts[10]), 0);
}

TEST_F(SkyTest, ScriptReceivesTheZenithAngleInDegrees) {
  openScript(counting_script);
  struct Case {
    // The second sun has length 4 and still gives 90 degrees: the angle must not depend on the
    // vector's length.
    __m128 sun;
    float zenith;
  } cases[] = {{make_vec4(0, 1, 0, 0), 0}, {make_vec4(0, 0, -4, 0), 90}, {dir_at_elevation(-30), 120},
               {make_vec4(0, -1, 0, 0), 180}};
  for (const Case& c : cases) {
    set_sun_dir(c.sun, false);
    EXPECT_NEAR(lastZenith(), c.zenith, 1e-3);
  }
}

TEST_F(SkyTest, MissingOrFailingHooksGiveTheDefaults) {
  // The failures cover a result with too few vectors, a component of the wrong type, an exception,
  // a result that is no array, and endless recursion. In each of them the whole set falls back to
  // the defaults.
  struct Case {
    const char* script;
    const char* error;  // expected in the shown text; null: nothing shown
    const char* logged = nullptr;  // expected in the log
  } cases[] = {
      {"function other() {}", nullptr},
      {"function get_sky_colors(z, n) { return [[1, 2, 3]]; }", ""},
      {"function get_sky_colors(z, n) { local a = []; for (local i = 0; i < 10; i++) a.append([1, \"x\", 3]); "
       "return a; }",
       "sq_get*() failed (type error)"},
      {"function get_sky_colors(z, n) { throw \"broken sky\"; }", "SqFunc<> call failed"},
      {"function get_sky_colors(z, n) { return 5; }", ""},
      {"function f(n) { return 1 + f(n + 1); } function get_sky_colors(z, n) { return f(0); }",
       "SqFunc<> call failed", "ERROR: stack overflow (in f())"},
  };
  for (const Case& c : cases) {
    shown_errors.clear();
    openScript(c.script);
    // Taken just before the hook runs, so that text logged by earlier cases cannot satisfy the
    // search.
    int logStart = logLength();
    set_sun_dir(make_vec4(0, 1, 1, 0), false);
    expect_defaults(sky_consts);
    if (c.logged) {
      EXPECT_NE(loggedSince(logStart).find(c.logged), std::string::npos) << c.script;
    }
    if (!c.error) {
      EXPECT_TRUE(shown_errors.empty()) << c.script;
      continue;
    }
    // Stops the test unless there is exactly one message, since the next lines index it.
    ASSERT_EQ(shown_errors.size(), 1u) << c.script;
    // rfind with position 0 can match just at the start, so this checks the prefix.
    EXPECT_EQ(shown_errors[0].rfind("Error in sky script:\n", 0), 0u) << shown_errors[0];
    EXPECT_NE(shown_errors[0].find(c.error), std::string::npos) << shown_errors[0];
  }
}

TEST_F(SkyTest, SkyNameChangesVectorsAtOnceAndRefusesLongNames) {
  openScript(counting_script);
  set_sun_dir(make_vec4(0, 1, 0, 0), false);
  set_sky_name("dusk");
  EXPECT_EQ(sqbind::getGlobal<sqbind::SqObject>(vm, "last_name").toString(), std::string("dusk"));
  // Vector 2 starts with 2 * s, and s is 1 for a named sky.
  EXPECT_EQ(getx(sky_consts[2]), 2);
  set_sky_name(nullptr);
  EXPECT_STREQ(get_sky_name(), "");
  // The null name makes s 100, hence 200. Current and previous vectors both change, so a later
  // blend cannot bring back the old name's colours.
  EXPECT_EQ(getx(sky_consts[2]), 200);  // no fade: the current vectors changed
  EXPECT_EQ(getx(sky_colors_prev[2]), 200);

  // 255 characters is the longest name taken. One more throws, and the name set before it stays.
  set_sky_name(std::string(255, 'a').c_str());
  EXPECT_EQ(strlen(get_sky_name()), 255u);
  EXPECT_THROW(set_sky_name(std::string(256, 'b').c_str()), sqbind::SquirrelError);
  EXPECT_EQ(std::string(get_sky_name()), std::string(255, 'a'));
}

TEST_F(SkyTest, CallsFromWorkersWaitForTheMainThreadInCallOrder) {
  openScript(counting_script);
  set_sun_dir(make_vec4(0, 1, 0, 0), false);
  set_sky_name("first");
  std::thread worker([] {
    set_sky_name(nullptr);
    set_sun_dir(make_vec4(0, 0, 1, 0), false);
    set_sky_name("second");
  });
  // After the join the worker's three calls have certainly been made, so the checks below show
  // that they were held back, not that they came late.
  worker.join();
  EXPECT_STREQ(get_sky_name(), "first");
  expect_vec(sky_sun_dir, 0, 1, 0, 0, "unchanged before the frame");
  // The main thread applies the waiting calls here, in order: the null name, the sun, then
  // "second".
  interpolate_sky(1);
  EXPECT_STREQ(get_sky_name(), "second");
  expect_vec(sky_sun_dir, 0, 0, 1, 1e-6, "applied");
  EXPECT_NEAR(lastZenith(), 90, 1e-3);  // the last name was fetched with the new sun
}

TEST_F(SkyTest, ImguiHookGetsThePlaceAndItsErrorsAreShown) {
  update_sky_script_imgui(2);  // no VM: nothing to call
  // Place 4 throws before it is appended, so the array ends up with just 0 and 3.
  openScript("places <- []; function do_imgui(place) { if (place == 4) throw \"menu\"; places.append(place); }");
  update_sky_script_imgui(0);
  update_sky_script_imgui(3);
  update_sky_script_imgui(4);
  sqbind::SqObject places = sqbind::getGlobal<sqbind::SqObject>(vm, "places");
  ASSERT_EQ(places.size(), 2);
  EXPECT_EQ(places.getSlot<int>(0), 0);
  EXPECT_EQ(places.getSlot<int>(1), 3);
  // The one message comes from place 4; the call made before a VM existed showed nothing.
  ASSERT_EQ(shown_errors.size(), 1u);
  EXPECT_EQ(shown_errors[0].rfind("Error in sky script:\n", 0), 0u);
}

// Each error shows a message box: a mistake repeated every frame shows one,
// until the hooks are bound anew.
TEST_F(SkyTest, AnImguiErrorRepeatedEveryFrameShowsOneMessage) {
  const char* script = "function do_imgui(place) { throw \"menu\" }";
  openScript(script);
  for (int i = 0; i < 3; i++) update_sky_script_imgui(4);
  EXPECT_EQ(shown_errors.size(), 1u);
  // Opening the script again releases and binds the hooks, which lets the same mistake be shown
  // once more.
  openScript(script);
  update_sky_script_imgui(4);
  EXPECT_EQ(shown_errors.size(), 2u);
}

// For tests of the sky as the game starts it: init_sky runs sky.nut in sky_vm, apart from the
// fixture's own vm, and the watcher reports changed files in the scratch folder.
class SkyDrawTest : public SkyTest {
 protected:
  void SetUp() override {
    SkyTest::SetUp();
    reset_file_watchers();
    init_file_watch(scratch_dir().c_str());
  }
  void TearDown() override {
    // The sky is closed while the watchers still exist, the reverse of the order in which they
    // were started.
    close_sky();
    close_file_watchers();
    SkyTest::TearDown();
  }
};

TEST_F(SkyDrawTest, StartsWithTheScriptAndReloadsItWhenItChanges) {
  // The hook throws, which shows that init_sky still completes, with one message and the default
  // colours.
  write_text_file("sky.nut", "function get_sky_colors(z, n) { throw \"not yet\"; }");
  init_sky();
  SQVM* skyVm = sky_vm.getVM();
  // Pushes the table so that index -1 refers to it while its slots are looked up. Each push has
  // its own pop to keep the stack level.
  sq_pushroottable(skyVm);
  EXPECT_TRUE(sqbind::hasSlot(skyVm, sqbind::SqObject(skyVm, -1).obj, "vec4f"));  // common API
  EXPECT_TRUE(sqbind::hasSlot(skyVm, sqbind::SqObject(skyVm, -1).obj, "ImGuiBegin"));  // the developer tools' ImGui
  sq_poptop(skyVm);
  sq_pushconsttable(skyVm);
  EXPECT_TRUE(sqbind::hasSlot(skyVm, sqbind::SqObject(skyVm, -1).obj, "DevTools_Help"));
  sq_poptop(skyVm);
  EXPECT_STREQ(get_sky_name(), "normal");
  expect_vec(sky_sun_dir, 0, 1 / sqrtf(10), 3 / sqrtf(10), 1e-6, "start sun");
  ASSERT_EQ(shown_errors.size(), 1u);
  expect_defaults(sky_consts);
  reload_sky_script();
  EXPECT_EQ(shown_errors.size(), 1u);  // unchanged file: nothing re-run
  write_text_file("sky.nut",
                  "function get_sky_colors(z, n) { local a = []; for (local i = 0; i < 10; i++) a.append([7, i, 0]);"
                  " return a; }");
  // A different file time makes the save stand out even when both writes fall within the same
  // second.
  set_file_age("sky.nut", 10);
  reload_sky_script();  // not yet reported by the watcher
  expect_defaults(sky_consts);
  // The poll passes the change on to the sky, and the reload after it runs the new script.
  poll_file_watchers();
  reload_sky_script();
  EXPECT_EQ(shown_errors.size(), 1u);
  expect_vec(sky_consts[4], 7, 4, 0, 0, "new hook");
}

// The script goes on past an included file that fails; its error shows, with
// its file and line, at the start and in a reload, and over the error the
// script itself then raises, which it came before.
TEST_F(SkyDrawTest, AnIncludedFileThatFailsShowsWithItsLine) {
  const std::string hook =
      "function get_sky_colors(z, n) { local a = []; for (local i = 0; i < 10; i++) a.append([7, i, 0]);"
      " return a; }\n";
  // Run in order, as each step builds on the files left by the one before: a syntax error at the
  // start, its repair, a runtime error on reload, then a failing include followed by a call to the
  // undefined more_colors.
  struct Step {
    const char* file;
    std::string text;
    const char* shown;  // null: nothing
  } steps[] = {
      {"extra.nut", "\nlocal = 1", "extra.nut(2,8): error: expected 'IDENTIFIER'"},
      {"extra.nut", "extra <- 1", nullptr},
      {"extra.nut", "function f() {\n  throw \"dim\"\n}\nf()", "extra.nut(2): dim"},
      {"sky.nut", "include(\"more.nut\")\n" + hook + "more_colors()", "more.nut(1,10): error: expected 'IDENTIFIER'"},
  };
  write_text_file("more.nut", "function = 1");
  write_text_file("extra.nut", "");
  write_text_file("sky.nut", "include(\"extra.nut\")\n" + hook);
  int age = 0;  // a second of its own for each save
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    shown_errors.clear();
    write_text_file(s.file, s.text.c_str());
    // There is no VM in the first step, so the error comes up in init_sky. The later steps go
    // through the watcher and a reload.
    if (!sky_vm.getVM()) {
      init_sky();
    } else {
      set_file_age(s.file, age += 10);
      poll_file_watchers();
      reload_sky_script();
    }
    std::vector<std::string> shown;
    if (s.shown) shown.push_back(std::string("Error in sky script:\n") + s.shown);
    // Comparing the whole list also catches a second message, such as the one for more_colors in
    // the last step.
    EXPECT_EQ(shown_errors, shown);
  }
}

void draw_sky() {
  set_back_buffer_target();
  clear_view(0);
  set_cull_mode(0);
  set_zenable(false);
  // Four registers for each matrix: the view and projection transform in 0 to 3, the camera's in 4
  // to 7.
  set_vs_consts(0, reinterpret_cast<const float*>(&cur_glob_tm), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  render_sky();
}

// Sum of red, green and blue, from 0 to 765; alpha is left out.
uint32_t brightness(uint32_t c) { return channel(c, 16) + channel(c, 8) + channel(c, 0); }

TEST_F(SkyDrawTest, NoonSunsetAndNightScreenshots) {
  init_sky();
  setCamera(make_vec4(10, 5, 10, 1), make_vec4(1, 0.25f, 0, 0));
  struct Shot {
    const char* file;
    float sunElevation;
    uint32_t top, horizon;  // filled in
  } shots[] = {{"sky_noon.png", 60, 0, 0}, {"sky_sunset.png", 1, 0, 0}, {"sky_night.png", -25, 0, 0}};
  for (Shot& s : shots) {
    // The z part puts the sun slightly to one side. It also makes the vector a little longer than
    // 1, which the sky accepts.
    set_sun_dir(make_vec4(cosf(s.sunElevation * 0.0174533f), sinf(s.sunElevation * 0.0174533f), 0.15f, 0), false);
    interpolate_sky(1);
    renderFrame(draw_sky);
    savePng(s.file, frame, W, H);
    // Samples the middle of the top row, and a point three quarters of the way down and a quarter
    // across.
    s.top = frame[size_t(W / 2)];
    s.horizon = frame[size_t((H * 3 / 4) * W + W / 4)];
  }
  // Shift 0 is blue and 16 is red, so blue must lead by more than 40 of 255.
  EXPECT_GT(channel(shots[0].top, 0), channel(shots[0].top, 16) + 40) << std::hex << shots[0].top;  // blue day
  EXPECT_GT(channel(shots[1].horizon, 16), channel(shots[1].horizon, 0)) << std::hex << shots[1].horizon;  // red
  EXPECT_LT(brightness(shots[2].top), 60u) << std::hex << shots[2].top;
  EXPECT_GT(brightness(shots[0].top), brightness(shots[1].top));
}

// The sky script's lines in the developer tools' Debug menu, by day, at
// sunset and by night: every glyph in a colour that reads on the menu's dark
// background, the lines of a black colour (the day's ambient, the night's
// horizon glow) too.
TEST_F(SkyDrawTest, DebugMenuLinesReadAtEveryHour) {
  constexpr int DEBUG_MENU = 2;  // the scripts' DevTools_DebugMenu
  init_sky();
  // ImGui works on one current context. The old one is kept here and restored at the end, so the
  // test leaves it as it was.
  ImGuiContext* before = ImGui::GetCurrentContext();
  create_headless_imgui();
  ImGui::GetStyle().AntiAliasedLinesUseTex = false;  // only glyphs use the font's texels
  for (float elevation : {60.0f, 1.0f, -25.0f}) {
    SCOPED_TRACE(testing::Message() << "sun " << elevation << " degrees high");
    set_sun_dir(make_vec4(cosf(elevation * 0.0174533f), sinf(elevation * 0.0174533f), 0.15f, 0), false);
    interpolate_sky(1);
    for (int frame = 0; frame < 2; frame++) {  // a new window shows from its second frame
      ImGui::NewFrame();
      ImGui::Begin("Debug menu", nullptr, ImGuiWindowFlags_NoTitleBar);
      update_sky_script_imgui(DEBUG_MENU);
      ImGui::End();
      ImGui::Render();
    }
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    int glyphVertices = 0;
    float dimmest = 1;
    const ImDrawData* d = ImGui::GetDrawData();
    for (int i = 0; i < d->CmdListsCount; i++)
      for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) {
        // Solid shapes take their texture coordinate from the font's white pixel, so vertices that
        // use it are not part of a glyph.
        if (v.uv.x == white.x && v.uv.y == white.y) continue;
        ImVec4 c = ImGui::ColorConvertU32ToFloat4(v.col);
        // A vertex counts as bright as its strongest channel times its alpha, and the minimum is
        // kept: one unreadable glyph is enough to fail.
        dimmest = std::min(dimmest, std::max({c.x, c.y, c.z}) * c.w);
        glyphVertices++;
      }
    // A glyph has four vertices, so this asks for more than 100 glyphs and keeps the colour check
    // from passing on an empty menu.
    EXPECT_GT(glyphVertices, 400) << "the sky's five lines";
    EXPECT_GE(dimmest, 0.5f);
  }
  ImGui::DestroyContext();
  ImGui::SetCurrentContext(before);
  // The message is evaluated just when the check fails, so an empty list is never indexed.
  EXPECT_TRUE(shown_errors.empty()) << shown_errors[0];
}

// Past the land drawn the view falls below the horizon into the haze the far
// land fades to: the sky keeps the horizon's colour there, with no darker band.
TEST_F(SkyDrawTest, BelowTheHorizonTheSkyKeepsTheHorizonsColour) {
  init_sky();
  set_sun_dir(make_vec4(0.5f, 0.87f, 0, 0), false);
  interpolate_sky(1);
  setCamera(make_vec4(10, 5, 10, 1), make_vec4(-1, -0.7f, 0, 0));  // away from the sun, 35 degrees down
  renderFrame(draw_sky);
  // The projection's vertical scale turns a height on the screen into a slope along the camera's
  // up axis.
  float ys = gety(cur_proj_tm[1]);
  int justBelow = -1;
  for (int py = 0; py < int(H) && justBelow < 0; py++) {
    // Row 0 is the top of the view at 1, and the rows go down towards -1. The first row whose ray
    // has a negative y lies just below the horizon.
    float ny = 1 - float(py) / float(H) * 2;
    if (gety(cur_view_itm[2] + cur_view_itm[1] * (ny / ys)) < 0) justBelow = py;
  }
  // Fails both when no row was found, which leaves -1, and when row 0 is already below the
  // horizon, so that the view does not contain it.
  ASSERT_GT(justBelow, 0);
  // Compares the centre column just under the horizon with the bottom row, the steepest part of
  // the view.
  uint32_t horizon = frame[size_t(justBelow * int(W) + int(W) / 2)], down = frame[size_t((H - 1) * W + W / 2)];
  EXPECT_TRUE(near_argb(down, horizon, 4)) << std::hex << down << " below, " << horizon << " at the horizon";
}

}  // namespace
