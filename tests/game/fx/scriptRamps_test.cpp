// The "ColorRamp" and "FloatRamp" script classes: sampling, the builders, the
// constructor's calls, the dump text and the argument errors.
#include "scriptRamps.h"

#include <cstring>

#include "effectRamps.h"
#include "vec4f_fixture.h"

namespace {

class ScriptRampTest : public Vec4fTest {
 protected:
  void SetUp() override {
    Vec4fTest::SetUp();
    SqColorRamp::bind(vm);
    SqFloatRamp::bind(vm);
  }

  // Wraps the expression in a return statement, so a successful call leaves one value on the VM
  // stack, which is read and popped. The result starts as NAN: if the call fails, or the value is
  // not numeric and sq_getfloat leaves r alone, the caller's comparison fails as well.
  float number(const std::string& expr) {
    float r = NAN;
    if (!call("return (" + expr + ");")) {
      ADD_FAILURE() << expr << ": " << lastError();
      return r;
    }
    sq_getfloat(vm, -1, &r);
    sq_poptop(vm);
    return r;
  }
};

TEST_F(ScriptRampTest, SamplingClampsAndBlendsEntries) {
  // Entry i of this ramp is i, so samples show which entries were blended.
  ASSERT_TRUE(runQuiet("fr <- FloatRamp(function(x) { return x * 256 });"
                       "cr <- ColorRamp(function(x) { return vec4f(x * 256, 1, 2, 3) });"));
  // Entry i sits at x = i / 256. For 0.3, 0.3 * 256 = 76.8, so the sample is 0.2 of entry 76 plus
  // 0.8 of entry 77. The inputs -1 and 2 must give the end entries 0 and 256 rather than
  // extrapolate.
  const struct {
    const char* x;
    float entry;
  } cases[] = {{"-1", 0}, {"0", 0}, {"1", 256}, {"2", 256}, {"0.5", 128}, {"0.3", 76.8f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(number(std::string("fr.get(") + c.x + ")"), c.entry) << c.x;
    expectVec(std::string("cr.get(") + c.x + ")", _mm_setr_ps(c.entry, 1, 2, 3), 1e-4f);
  }
  EXPECT_FLOAT_EQ(number("FloatRamp.linear(0, 1).get(0.25)"), 0.25f);
  // An integer colour is packed as alpha, red, green, blue from the top byte down, while the lanes
  // run red, green, blue, alpha: 0xFF0000FF becomes (0, 0, 1, 1).
  expectVec("ColorRamp.constRamp(0xFF0000FF).get(0.7)", _mm_setr_ps(0, 0, 1, 1), 0);
  expectVec("cr.constRamp(0.5).get(0.1)", _mm_set1_ps(0.5f), 0);  // a class function on an instance
  // The two ends may be given in different forms, here an array and a vec4f. Three quarters of (2,
  // -4, 8, 1) is (1.5, -3, 6, 0.75).
  expectVec("ColorRamp.linear([0, 0, 0, 0], vec4f(2, -4, 8, 1)).get(0.75)", _mm_setr_ps(1.5f, -3, 6, 0.75f), 1e-6f);
}

TEST_F(ScriptRampTest, FadesTakeFadeInFirst) {
  // No fades: mid throughout.
  EXPECT_FLOAT_EQ(number("FloatRamp.fadeInOut(3, 5, 7, 0, 0).get(0)"), 5);
  EXPECT_FLOAT_EQ(number("FloatRamp.fadeInOut(3, 5, 7, 0, 0).get(1)"), 5);
  // Overlapping fades: below 0.6 the fade-in, above it the fade-out starting
  // at s = (t - 0.4) / 0.6, about 1/3, so the ramp jumps.
  float below = number("FloatRamp.fadeInOut(0, 1, 0, 0.6, 0.6).get(152.0 / 256)");
  // 152 and 154 are whole multiples of 1/256, so both samples fall on an entry and none is blended
  // across the jump at 0.6. At 154, s is about 0.336 and the expected value about 0.737, while 152
  // is still near the top of the fade-in.
  float above = number("FloatRamp.fadeInOut(0, 1, 0, 0.6, 0.6).get(154.0 / 256)");
  EXPECT_GT(below, 0.99f);
  float s = (154.0f / 256 - 0.4f) / 0.6f;
  EXPECT_NEAR(above, 1 - s * s * (3 - 2 * s), 1e-5f);
  EXPECT_LT(above, 0.8f);
  // Colours follow the same rule as the effect ramps.
  ASSERT_TRUE(call("return ColorRamp.fadeInOut(0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0.1, 0.9);"));
  // The returned ramp stays on the VM stack until the comparison is done, so the instance behind r
  // is still referenced while it is read.
  SqColorRamp* r = sqbind::getInstStrict<SqColorRamp>(vm, -1);
  // A bytewise comparison: the script builder must produce the same bits as the built-in ramp, so
  // even a rounding difference in one entry fails here.
  EXPECT_EQ(memcmp(&r->ramp, &blend_std_fade_anim, sizeof(ColorRamp)), 0);
  sq_poptop(vm);
}

TEST_F(ScriptRampTest, ColourArgumentsConvert) {
  expectVec("ColorRamp.constRamp(0.5).get(0)", _mm_set1_ps(0.5f), 0);
  // The alpha byte 0x80 is 128, and 128 / 255 is about 0.502, not 0.5; bytes are scaled by 255 so
  // that 0xFF gives exactly 1.
  expectVec("ColorRamp.constRamp(0x80FF0000).get(0)", _mm_setr_ps(1, 0, 0, 128 / 255.0f), 1e-6f);
  expectVec("ColorRamp.constRamp([2, -1, 0.5, 1]).get(0)", _mm_setr_ps(2, -1, 0.5f, 1), 0);  // not clamped
  // Wrong types are refused in the first argument, the second and the method arguments. Numeric
  // text such as "1" is not converted to a number either.
  const char* failing[] = {
      "ColorRamp.constRamp(\"red\")", "ColorRamp.constRamp(null)", "ColorRamp.linear(1, {})",
      "FloatRamp.constRamp(\"1\")",   "FloatRamp.linear(0, [1])",  "FloatRamp.constRamp(1).dump(3)",
      "ColorRamp.constRamp(1).get(\"x\")",
  };
  for (const char* f : failing) EXPECT_THAT(error(std::string("return ") + f + ";"), IsNativeException()) << f;
  EXPECT_THAT(logged(), testing::HasSubstr("got tag"));
}

TEST_F(ScriptRampTest, ConversionErrorTexts) {
  sq_pushstring(vm, "red", -1);
  try {
    // Calls the converter directly from C++, so the exception's own message can be compared word
    // for word.
    script_color_to_float4(vm, -1);
    ADD_FAILURE() << "a string converted to a colour";
  } catch (const sqbind::SquirrelError& e) {
    EXPECT_STREQ(e.msg, "getInst: invalid argument type");
  }
  // The converter leaves its argument in place, so the string pushed above is popped here whether
  // or not it threw.
  sq_poptop(vm);
}

TEST_F(ScriptRampTest, ConstructorCallsTheFunction257Times) {
  // The script function records each x it is given. 257 entries span 256 steps, so both 0 and 1
  // are visited and the second x is 1/256 = 0.00390625, which a float holds exactly and prints
  // without rounding.
  ASSERT_TRUE(runQuiet("xs <- []; r <- FloatRamp(function(x) { xs.append(x); return 1 });"));
  EXPECT_EQ(show("xs.len()"), "integer 257");
  EXPECT_EQ(show("xs[0]"), "float 0");
  EXPECT_EQ(show("xs[256]"), "float 1");
  EXPECT_EQ(show("xs[1]"), "float 0.00390625");
}

TEST_F(ScriptRampTest, FailingConstructorAttachesNoRamp) {
  // The first body fails midway: entries 0 to 128 succeed and x = 129/256 is the first above 0.5.
  // The others return a value that does not convert, or pass something that is not a function.
  const char* bodies[] = {
      "return FloatRamp(function(x) { if (x > 0.5) throw \"late\"; return x });",
      "return FloatRamp(function(x) { return \"text\" });",
      "return ColorRamp(function(x) { return {} });",
      "return ColorRamp(42);",
  };
  for (const char* b : bodies) EXPECT_THAT(error(b), IsNativeException()) << b;
  // A method on an instance whose construction failed finds no ramp.
  ASSERT_TRUE(runQuiet("r <- null; try { FloatRamp(function(x) { throw 1 }) } catch (e) {}"));
  // instance() creates the object without running the constructor, which gives the same state as a
  // failed construction: an instance with no native ramp behind it.
  EXPECT_THAT(error("local r = FloatRamp.instance(); return r.get(0);"), testing::HasSubstr("invalid 'this'"));
}

TEST_F(ScriptRampTest, MethodsRefuseOtherThis) {
  // call() passes its first argument as 'this'. Both classes have a get method, so the check must
  // tell their instances apart and not just accept any native instance.
  EXPECT_THAT(error("return FloatRamp.get.call(ColorRamp.constRamp(1), 0);"), testing::HasSubstr("invalid 'this'"));
  EXPECT_THAT(error("return ColorRamp.dump.call({}, \"x\");"), testing::HasSubstr("invalid 'this'"));
}

TEST_F(ScriptRampTest, DumpPrintsStaticDefinitions) {
  clearLog();
  ASSERT_TRUE(runQuiet("FloatRamp.linear(0, 256).dump(\"f\");"));
  std::string f = logged();
  std::string expect = "\nstatic FloatRamp f=\n{\n ";
  // The ramp runs from 0 to 256 over 256 steps, so entry i prints as i. A row ends after each
  // eighth entry; 257 = 32 * 8 + 1 leaves entry 256 alone on the last row.
  for (int i = 0; i < 257; i++) {
    expect += " " + std::to_string(i) + ",";
    if (i % 8 == 7) expect += "\n ";
  }
  // This has to stop the test on a mismatch: the substr below throws if the log is shorter than
  // the expected text.
  ASSERT_EQ(f.substr(0, expect.size()), expect);
  // The last row is ended before the closing line's time prefix.
  EXPECT_THAT(f.substr(expect.size()), testing::MatchesRegex("\n *[0-9.]+\\| \n};\n\n"));

  clearLog();
  ASSERT_TRUE(runQuiet("ColorRamp.constRamp(vec4f(0.25, 1, 0, 1e10)).dump(\"c\");"));
  std::string c = logged();
  std::string head = "\nstatic ColorRamp c=\n{\n  make4f(0.25, 1, 0, 1e+10), make4f(0.25, 1, 0, 1e+10),";
  EXPECT_EQ(c.substr(0, head.size()), head);
  // 257 entries at four to a row make 64 full rows and one row with a single entry.
  size_t entries = 0, lines = 0;
  for (size_t p = 0; (p = c.find("make4f", p)) != std::string::npos; p++) entries++;
  for (char ch : c) lines += ch == '\n';
  EXPECT_EQ(entries, 257u);
  // the opening, a break after each row of four, the end of the last row, the closing line
  EXPECT_EQ(lines, 3u + 64 + 1 + 3);
}

// Runs without the script fixture and makes no set-up call, so the global ramps must already be
// filled when the test body starts.
TEST(EffectRamps, BuiltBeforeEntry) {
  const struct {
    const ColorRamp& ramp;
    float t;
    __m128 expect;
  } cases[] = {
      {blend_std_fade_anim, 0, _mm_setr_ps(1, 1, 1, 0)},   {blend_std_fade_anim, 0.1f, _mm_set1_ps(1)},
      {blend_std_fade_anim, 1, _mm_setr_ps(1, 1, 1, 0)},   {blend_rev_fade_anim, 0.9f, _mm_set1_ps(1)},
      {blend_end_fade_anim, 0.5f, _mm_set1_ps(1)},         {glow_std_fade_anim, 0, _mm_setzero_ps()},
      {glow_std_fade_anim, 0.1f, _mm_set1_ps(1)},
  };
  for (const auto& c : cases) {
    alignas(16) float got[4], want[4];
    _mm_store_ps(got, sample_ramp(c.ramp, c.t));
    _mm_store_ps(want, c.expect);
    // The tolerance allows for fade ends that fall between entries. 0.1 * 256 = 25.6, so that
    // sample blends entry 25, still just inside the fade, with entry 26, which is past it.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], 1e-3f) << c.t << " lane " << i;
  }
  EXPECT_FLOAT_EQ(sample_ramp(size_05_2_anim, 1), 2.0f);
  EXPECT_FLOAT_EQ(sample_ramp(size_05_4_anim, 0.5f), 2.25f);
  EXPECT_FLOAT_EQ(sample_ramp(std_roll_anim, 0.3f), 0.0f);
}

}  // namespace
