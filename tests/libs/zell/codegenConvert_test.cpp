// Conversions of r-values: which instruction converts each source type to
// each target, which conversions are compile errors, and how several branches
// join in one phi of the target type.
#include <gtest/gtest.h>

#include <string>

#include "support/irFixture.h"
#include "zell/funcType.h"

namespace {

class Convert : public IRFixture {
 protected:
  // A one-branch r-value of the type in the current block.
  RValue value(uint32_t type) {
    RValue v;
    v.push(RValueBranch{cg.curBlock, cg.newVReg(type)});
    return v;
  }
  // The mnemonics of the instructions from index `from` of the function.
  std::string opsFrom(int from) {
    std::string out;
    for (int i = from; i < cg.instrs.num; i++) {
      if (cg.instrs[i].op == NOP) continue;
      if (!out.empty()) out += " ";
      out += IR_OP_INFO[cg.instrs[i].op].mnemonic;
    }
    return out;
  }
};

TEST_F(Convert, EachSourceTypeToEachTarget) {
  const struct {
    uint32_t from, to;
    bool explicitCast;
    const char* ops;  // emitted, "" for the value itself
    const char* diag;  // "" for none
  } cases[] = {
      {RST_INT, RST_INT, false, "", ""},
      {RST_BOOL, RST_INT, false, "MOV", ""},
      {RST_FLOAT, RST_INT, true, "F2I", ""},
      {RST_FLOAT, RST_INT, false, "F2I", "use explicit cast to truncate float to int"},
      {RST_DYNAMIC, RST_INT, false, "D2I", ""},
      {RST_STRING, RST_INT, false, "", "codegen: unexpected type 00000080 in toInt"},
      {RST_INT, RST_FLOAT, false, "I2F", ""},
      {RST_DYNAMIC, RST_FLOAT, false, "D2F", ""},
      {RST_BOOL, RST_FLOAT, false, "", "can't convert type 00000008 to float"},
      {RST_INT, RST_VEC4F, false, "I2V", ""},
      {RST_FLOAT, RST_VEC4F, false, "F2V", ""},
      {RST_DYNAMIC, RST_VEC4F, false, "D2V", ""},
      {RST_STRING, RST_VEC4F, false, "", "can't convert type 00000080 to vec4f"},
      {RST_INT, RST_BOOL, false, "BOOL", ""},
      {RST_TABLE, RST_BOOL, false, "BOOL", ""},
      {RST_FLOAT, RST_BOOL, false, "CINT", ""},
      {RST_STRING, RST_BOOL, false, "CINT", ""},
      {RST_DYNAMIC, RST_BOOL, false, "TEST SETB", ""},
      {RST_NULL, RST_BOOL, false, "", ""},
      {RST_TIMER, RST_BOOL, false, "", "codegen: unexpected type 00000020 in toBool"},
      {RST_INT, RST_DYNAMIC, false, "I2D", ""},
      {RST_FLOAT, RST_DYNAMIC, false, "F2D", ""},
      {RST_VEC4F, RST_DYNAMIC, false, "V2D", ""},
      {RST_STRING, RST_DYNAMIC, false, "CINT SETD", ""},
      {RST_TIMER, RST_DYNAMIC, false, "", "codegen: unexpected type 00000020 in toDynamic"},
      {RST_INT, RST_STRING, false, "I2D D2S", ""},
      {RST_DYNAMIC, RST_STRING, false, "D2S", ""},
      {RST_TABLE, RST_TABLE, false, "", ""},
      {RST_DYNAMIC, RST_TABLE, false, "", "codegen: unexpected type 00000800 in castTo"},
      {RST_NULL, RST_CLOSURE, false, "", ""},
      {RST_CLOSURE, RST_CLOSURE, false, "", ""},
      {RST_DYNAMIC, RST_CLOSURE, false, "", "codegen: invalid type 0000FFFC in cast to closure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    diags.clear();
    int from = cg.instrs.num;
    RValue v = value(c.from);
    uint16_t r = cg.castTo(c.to, v, pos(), c.explicitCast);
    EXPECT_EQ(opsFrom(from), c.ops);
    if (*c.diag) {
      ASSERT_FALSE(diags.empty());
      EXPECT_NE(diags[0].find(c.diag), std::string::npos) << diags[0];
    } else {
      EXPECT_EQ(joinedDiags(), "");
      ASSERT_NE(r, IR_NOREG);
      EXPECT_TRUE(cg.regType(r) == c.to || (c.from == RST_NULL && cg.regType(r) == RST_NULL));
    }
  }
}

// A failed identity names every branch's type in a warning.
TEST_F(Convert, FailedIdentityWarnsPerBranch) {
  RValue v = value(RST_DYNAMIC);
  int b = block();
  v.push(RValueBranch{b, cg.newVReg(RST_INT)});
  EXPECT_EQ(cg.castTo(RST_ARRAY, v, pos(), false), IR_NOREG);
  EXPECT_EQ(joinedDiags(),
            "2|(11,3): ERROR: codegen: unexpected type 00000400 in castTo\n"
            "1|(11,3): WARNING: rbranch value type: 0000FFFC\n"
            "1|(11,3): WARNING: rbranch value type: 00000010\n");
}

// Branches convert in their own blocks and join in one phi; a branch of the
// target type is used unchanged.
TEST_F(Convert, BranchesJoinInOnePhi) {
  int entry = cg.curBlock;
  uint16_t i = cg.newVReg(RST_INT);
  int b = block();
  uint16_t f = cg.newVReg(RST_FLOAT);
  RValue v;
  v.push(RValueBranch{entry, i});
  v.push(RValueBranch{b, f});
  uint16_t r = cg.toFloat(v, pos());
  ASSERT_NE(r, IR_NOREG);
  EXPECT_EQ(cg.regType(r), uint32_t(RST_FLOAT));
  const IRBlock& join = cg.blocks[cg.curBlock];
  ASSERT_EQ(join.preds.num, 2);
  EXPECT_EQ(join.preds[0].block, entry);
  EXPECT_EQ(join.preds[1].block, b);
  uint16_t converted = join.preds[0].phis[0].in;
  EXPECT_EQ(cg.regType(converted), uint32_t(RST_FLOAT));
  EXPECT_NE(converted, i);
  EXPECT_EQ(join.preds[1].phis[0].in, f) << "already a float";
  EXPECT_EQ(join.preds[0].phis[0].phi, r);
  EXPECT_EQ(opsFrom(0), "I2F");
}

}  // namespace
