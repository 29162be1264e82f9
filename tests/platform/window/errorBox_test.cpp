#include <gtest/gtest.h>

#include <cstdlib>

#include "winLayer.h"

namespace {

// Only a positive number shortens the wait; anything else leaves the minute.
TEST(ErrorBox, WaitsAMinuteUnlessTheEnvironmentGivesAPositiveNumber) {
  const struct {
    const char* value;  // null: unset
    int seconds;
  } cases[] = {{nullptr, 60}, {"0", 60}, {"-3", 60}, {"abc", 60}, {"1", 1}, {"2", 2}};
  for (const auto& c : cases) {
    if (c.value)
      setenv("QY_ERROR_BOX_SECONDS", c.value, 1);
    else
      unsetenv("QY_ERROR_BOX_SECONDS");
    EXPECT_EQ(win_error_box_seconds(), c.seconds) << (c.value ? c.value : "unset");
  }
  unsetenv("QY_ERROR_BOX_SECONDS");
}

}  // namespace
