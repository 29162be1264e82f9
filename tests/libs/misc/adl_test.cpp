/*
 * Checks that without the library GPU queries fail, leave their output untouched, and closing
 * twice is harmless.
 */
#include "misc/qy_adl.h"

#include <gtest/gtest.h>

namespace {

TEST(Adl, NotAvailableWithoutTheLibrary) {
  int percent = -7;
  EXPECT_FALSE(get_gpu_activity(&percent));
  EXPECT_EQ(percent, -7);
  EXPECT_FALSE(init_adl());
  EXPECT_FALSE(get_gpu_activity(&percent));
  EXPECT_EQ(percent, -7);
  close_adl();
  close_adl();
}

}  // namespace
