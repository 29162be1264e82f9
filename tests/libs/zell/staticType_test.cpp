/*
 * Checks the 32-bit words that stand for static types. A word is either a plain code or the packed
 * address of a record with a tag, which RST_PTYPE reads and rst_pointer strips.
 */
#include "zell/staticType.h"

#include <gtest/gtest.h>

#include "zell/ast.h"
#include "zell/funcType.h"

namespace {

using ::testing::ExitedWithCode;

TEST(StaticType, PlainCodesAreUntagged) {
  const uint32_t plain[] = {RST_VOID,  RST_NULL,  RST_BOOL,     RST_INT,     RST_TIMER,    RST_FLOAT,
                            RST_STRING, RST_VEC4F, RST_ENTITYID, RST_ARRAY,   RST_TABLE,    RST_CLOSURE,
                            RST_FUNCTION, RST_INSTANCE, RST_CLASS, RST_OUTER, RST_DYNAMIC, RST_UNKNOWN};
  // All are multiples of four, so their two lowest bits are clear. 0xFFFC, the dynamic type, joins
  // the bits of the codes from 4 to 0x8000.
  const uint32_t values[] = {0, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192,
                             0x4000, 0x8000, 0x10000, 0xFFFC, 0x800000};
  for (size_t i = 0; i < sizeof plain / sizeof plain[0]; i++) {
    EXPECT_EQ(plain[i], values[i]);
    EXPECT_EQ(RST_PTYPE(plain[i]), 0u);
  }
}

TEST(StaticType, TaggedPointersRoundTrip) {
  ZellPool pool;
  auto* cls = new_node<AstClass>(pool, {});
  auto* name = new_node<AstNameRef>(pool, {});
  auto* ft = pool.make<FuncType>();
  // An instance word can point to a class or to a name reference under the same tag, so the tag
  // alone does not tell which.
  const struct {
    uint32_t word;
    uint32_t ptype;
    const void* record;
  } cases[] = {{function_type_word(ft), RSTP_FUNCTION, ft},
               {class_value_type_word(cls), RSTP_CLASS, cls},
               {instance_type_word(cls), RSTP_INSTANCE, cls},
               {instance_type_word(name), RSTP_INSTANCE, name}};
  for (const auto& c : cases) {
    EXPECT_EQ(RST_PTYPE(c.word), c.ptype);
    EXPECT_EQ(rst_pointer<void>(c.word), c.record);
  }
}

TEST(StaticTypeDeathTest, HighAddressesDoNotPack) {
  int onTheStack = 0;  // the stack lies far above 4 GiB
  // EXPECT_EXIT runs the call in a child process, so the exit with code 100 does not end the test
  // run.
  EXPECT_EXIT(pack_ptr32(&onTheStack), ExitedWithCode(100), "failed ASSERT\\(is_low_address\\(p\\)\\)");
}

}  // namespace
