/*
 * Checks the id hash against fixed values and against the same formula done in 64 bits, and that
 * IdHash agrees with the plain function.
 */
#include "ecs/qy_entityId.h"

#include <gtest/gtest.h>

namespace {

TEST(IdHash, ParkMillerStepOfTheXoredKey) {
  struct Case {
    uint32_t key, hash;
  } cases[] = {
      {2, 1624369706u},
      {3, 1624352899u},
      {0xDEADBEEFu, 0},  // x = 0
      {0x5EADBEEFu, 0},  // the top bit is dropped: x = 0 again
  };
  for (const Case& c : cases) {
    EXPECT_EQ(id_hash(c.key), c.hash) << c.key;
    EXPECT_EQ(IdHash()(GameObjId(c.key)), c.hash) << c.key;
  }
}

TEST(IdHash, MatchesSixtyFourBitReference) {
  for (uint32_t key : {0u, 1u, 7u, 0x12345678u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xDEADBEEEu}) {
    uint64_t x = (key ^ 0xDEADBEEFu) & 0x7FFFFFFFu;
    // 16807 times a 31-bit value stays below 2^46, so this product cannot overflow.
    EXPECT_EQ(id_hash(key), uint32_t(16807 * x % 2147483647)) << key;
  }
}

}  // namespace
