// Counts from a save: the limit and the bytes left, each at its edge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "misc/qy_memStreams.h"
#include "saveCounts.h"

namespace {

TEST(SaveCounts, RefuseJustPastTheLimitAndTheBytesLeft) {
  struct Case {
    uint32_t count, max;
    int bytesPerItem, bytesAfter;
    bool accepted;
  } cases[] = {
      {4, 4, 2, 8, true},    // at the limit, exactly the bytes needed
      {5, 4, 2, 10, false},  // one above the limit
      {4, 9, 2, 7, false},   // one byte short
      {0, 0, 8, 0, true},    // nothing, nothing left
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(4 + size_t(c.bytesAfter));
    memcpy(bytes.data(), &c.count, 4);
    MemInputStream in(bytes.data(), int(bytes.size()));
    bool accepted = true;
    try {
      EXPECT_EQ(read_count(in, c.max, c.bytesPerItem, "items"), c.count);
    } catch (const InputStream::Exception&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, c.accepted) << c.count << " of at most " << c.max << " with " << c.bytesAfter << " bytes";
  }
}

}  // namespace
