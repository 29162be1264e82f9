// The "PerfTimer" class: elapsed seconds and ordering of two stamps.
#include "misc/qy_time.h"
#include "vec4f_fixture.h"

namespace {

class PerfTimerTest : public Vec4fTest {
 protected:
  void SetUp() override {
    Vec4fTest::SetUp();
    init_timer();
  }

  // The native objects of the globals "t1" and "t2", with chosen stamps.
  void setStamps(int64_t a, int64_t b) {
    ASSERT_TRUE(runQuiet("t1 <- PerfTimer(); t2 <- PerfTimer();")) << lastError();
    sqbind::getGlobal<SqPerfTimer*>(vm, "t1")->stamp = a;
    sqbind::getGlobal<SqPerfTimer*>(vm, "t2")->stamp = b;
  }
};

TEST_F(PerfTimerTest, ConsecutiveTimersGiveNonNegativeSeconds) {
  ASSERT_TRUE(call("local a = PerfTimer(); local b = PerfTimer(); return [b - a, b <=> a]")) << lastError();
  sqbind::SqObject r(vm, -1);
  sq_poptop(vm);
  EXPECT_GE(r.getSlot<float>(0), 0.0f);
  EXPECT_GE(r.getSlot<int>(1), 0);
}

TEST_F(PerfTimerTest, SubtractGivesSecondsThisMinusOther) {
  int64_t sec = time_ticks_per_sec();
  setStamps(5 * sec, 5 * sec + sec * 3 / 2);
  EXPECT_EQ(show("t2 - t1"), "float 1.5");
  EXPECT_EQ(show("t1 - t2"), "float -1.5");
  EXPECT_EQ(show("t1 - t1"), "float 0");
}

TEST_F(PerfTimerTest, CompareIsSigned64Bit) {
  struct Case {
    int64_t a, b;
    const char* shown;  // t1 <=> t2
  } cases[] = {
      {7, 7, "integer 0"},
      {8, 7, "integer 1"},
      {7, 8, "integer -1"},
      {int64_t(1) << 32, 1, "integer 1"},  // differs only above the low 32 bits
      {-1, 0, "integer -1"},
      {INT64_MAX, INT64_MIN, "integer 1"},
  };
  for (const Case& c : cases) {
    setStamps(c.a, c.b);
    EXPECT_EQ(show("t1 <=> t2"), c.shown) << c.a << " " << c.b;
  }
  setStamps(2, 1);
  EXPECT_EQ(show("t1 > t2"), "bool true");
  EXPECT_EQ(show("t1 < t2"), "bool false");
}

// A null operand has no stamp: an error, never a read through a null pointer.
// (The comparison operators call _cmp only between two instances.)
TEST_F(PerfTimerTest, OperandMustBeATimer) {
  const char* bodies[] = {"PerfTimer() - null", "PerfTimer()._cmp(null)", "PerfTimer() - 1", "PerfTimer()._cmp(1)",
                          "PerfTimer() < vec4f(1)"};
  for (const char* b : bodies) EXPECT_THAT(error(b), IsNativeException()) << b;
}

}  // namespace
