/*
 * Checks a record's comparison with plain integers through a small table.
 */
#include "devtools/devToolsRecords.h"

#include <gtest/gtest.h>

namespace {

TEST(AnimEditorIdRecord, EqualsTheValueOfItsFirstField) {
  // 0x80000001 against 1 catches a comparison that drops the top bit.
  struct Case {
    uint32_t id, value;
    bool equal;
  } cases[] = {{0x80000001u, 0x80000001u, true}, {0x80000001u, 1u, false}, {0, 0, true}, {7, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(AnimEditorIdRecord{c.id} == c.value, c.equal) << c.id << " " << c.value;
}

}  // namespace
