/*
 * Checks how the codegen object lays out instructions, links blocks and merges values, by driving
 * it directly and reading back its arrays and its text dump. Tests reserve blocks with newBlock,
 * connect them with branch or jump, and place them with startBlock before emitting into them.
 * Edges must exist before phis are added, because a phi input is stored in the predecessor record
 * of its edge. The expected texts rely on fixed numbering: the first block a test creates is #2
 * and its first register is v3.
 */
#include "zell/codegenUtil.h"

#include <gtest/gtest.h>

#include "support/irFixture.h"

namespace {

using IRBuild = IRFixture;

// Blocks share one instruction array, so growing an earlier block shifts the start of each later
// one. Opening eight slots at a time, padded with NOP, makes such shifts rarer.
TEST_F(IRBuild, EmittingIntoAnEarlierBlockOpensEightSlots) {
  uint16_t a = constant(1);
  int b1 = block();
  uint16_t b = constant(2);
  int b2 = block();
  constant(3);
  struct Layout {
    int block, start, size;
  };
  // Compares only the blocks listed, and the label tells which step broke the layout.
  auto expect_layout = [&](std::initializer_list<Layout> want, const char* when) {
    for (const Layout& l : want) {
      EXPECT_EQ(cg.blocks[l.block].start, l.start) << when << " #" << l.block;
      EXPECT_EQ(cg.blocks[l.block].size, l.size) << when << " #" << l.block;
    }
  };
  expect_layout({{0, 0, 1}, {b1, 1, 1}, {b2, 2, 1}}, "appended");

  cg.setCurBlock(0);
  // Block 0 is followed by b1, so there is no room at its end: eight slots open at 1, ADDI takes
  // the first and 2 to 8 stay NOP. Its size goes from 1 to 9 and b1 moves from 1 to 9.
  cg.emit(ADDI, reg(), a, a);
  expect_layout({{0, 0, 9}, {b1, 9, 1}, {b2, 10, 1}}, "into block 0");
  // The filler is reused by insertion; emitting again costs another eight.
  cg.insertAt(2, IRInstr{SUBI, reg(), a, a});
  expect_layout({{0, 0, 9}, {b1, 9, 1}, {b2, 10, 1}}, "inserted into filler");
  // An append goes after the filler, not into it: MULI lands at 9 and 10 to 16 become new NOPs.
  cg.emit(MULI, reg(), a, a);
  expect_layout({{0, 0, 17}, {b1, 17, 1}, {b2, 18, 1}}, "into block 0 again");
  cg.setCurBlock(b1);
  // Slot 17 holds a real instruction, so eight slots open in front of it. NEGI takes 17, NOPs fill
  // 18 to 24 and the CINT moves to 25.
  cg.insertAt(cg.blocks[b1].start, IRInstr{NEGI, reg(), b, 0});
  expect_layout({{0, 0, 17}, {b1, 17, 9}, {b2, 26, 1}}, "inserted before an instruction");
  EXPECT_EQ(cg.instrs[17].op, NEGI);
  EXPECT_EQ(cg.instrs[18].op, NOP);
  EXPECT_EQ(cg.instrs[25].op, CINT);

  // An empty block placed after the current one moves up with each append.
  int b3 = block();
  int b4 = cg.newBlock();
  cg.startBlock(b4, pos());
  cg.setCurBlock(b3);
  // Only an empty block follows, so no filler is opened: b3 grows by one slot and b4 moves from 27
  // to 28.
  constant(4);
  expect_layout({{b2, 26, 1}, {b3, 27, 1}, {b4, 28, 0}}, "before an empty block");

  std::string d = dump();
  EXPECT_EQ(d.find("NOP"), std::string::npos) << d;
  // The dump leaves out NOPs but keeps the slot numbers, hence the jump from 2 to 9.
  EXPECT_NE(d.find("\nBLOCK #0:\n - IN\n - READ\n      0  CINT v3, 1 (@h)\n      1  ADDI v6, v3, v3\n"
                   "      2  SUBI v7, v3, v3\n      9  MULI v8, v3, v3\n         END\n - OUT\n"),
            std::string::npos)
      << d;
}

// The successor order matters to code that reads succ by index: 0 is the false block, 1 the true
// one.
TEST_F(IRBuild, BranchRecordsTheFalseBlockFirst) {
  uint16_t c = constant(1);
  cg.emit(TEST, c);
  int t = cg.newBlock();
  int f = cg.newBlock();
  cg.branch(t, f);
  EXPECT_EQ(cg.blocks[0].succ[0], f);
  EXPECT_EQ(cg.blocks[0].succ[1], t);
  ASSERT_EQ(cg.blocks[f].preds.num, 1);
  ASSERT_EQ(cg.blocks[t].preds.num, 1);

  // Both edges into one block: the false edge is the first predecessor record.
  int j = block();
  cg.emit(TEST, c);
  int k = cg.newBlock();
  cg.branch(k, k);
  ASSERT_EQ(cg.blocks[k].preds.num, 2);
  cg.startBlock(k, pos());
  uint16_t phi = reg();
  // Both records name j as their block, and the phi input goes into the first match only.
  cg.addPhi(phi, j, c);
  EXPECT_EQ(cg.blocks[k].preds[0].phis.num, 1);
  EXPECT_EQ(cg.blocks[k].preds[1].phis.num, 0);
  // Instructions are numbered from the start of their block, so this TEST prints as 0 although
  // others precede it in the array.
  EXPECT_NE(dump().find("      0  TEST v3\n         B    #5, #5\n"), std::string::npos);
}

// A phi input needs a valid block that is a predecessor, and each edge can set it once. A rejected
// call reports one error, raises irError and leaves the stored input alone.
TEST_F(IRBuild, AddPhiErrors) {
  uint16_t v = constant(7);
  int j = cg.newBlock();
  cg.jump(j);
  int other = block();
  cg.startBlock(j, pos());
  uint16_t phi = reg();
  cg.addPhi(phi, 0, v);
  EXPECT_FALSE(cg.irError);
  EXPECT_EQ(cg.blocks[j].preds[0].phis[0].in, v);
  struct Case {
    int pred;
    const char* text;
  } cases[] = {
      {-1, "codegen: invalid block #-1 in addPhi"},
      {99, "codegen: invalid block #99 in addPhi"},
      {other, "codegen: block #3 is not a predecessor of #2"},
      {0, "codegen: phi v4 #0 is already set in #2"},
  };
  for (const Case& c : cases) {
    diags.clear();
    // The flag stays raised once set, so it is lowered here to prove that each case raises it
    // again. The error count is not reset and reaches 4 after the loop.
    cg.irError = false;
    cg.addPhi(phi, c.pred, v);
    ASSERT_EQ(diags.size(), 1u) << c.text;
    EXPECT_NE(diags[0].find(std::string("ERROR: ") + c.text), std::string::npos) << diags[0];
    EXPECT_TRUE(cg.irError) << c.text;
  }
  EXPECT_EQ(cg.blocks[j].preds[0].phis[0].in, v);
  EXPECT_EQ(symbols.errorCount, 4);
}

// Values are merged by register type: a new one joins the entry of its type through a phi in a new
// block, or is appended if no entry has that type.
TEST_F(IRBuild, BranchValuesOfOneTypeJoinInAPhi) {
  uint16_t c = constant(1);
  cg.emit(TEST, c);
  int t = cg.newBlock();
  int f = cg.newBlock();
  cg.branch(t, f);
  cg.startBlock(t, pos());
  uint16_t one = constant(1);
  cg.startBlock(f, pos());
  uint16_t two = constant(2);
  uint16_t flt = cg.newVReg(RST_FLOAT);
  cg.emitImm(CFLP, flt, 0x3f800000);

  RValue rv;
  cg.addBranchValue(rv, RValueBranch{t, one}, pos());
  cg.addBranchValue(rv, RValueBranch{f, flt}, pos());
  ASSERT_EQ(rv.num, 2);
  // This int matches rv[0], not the float in rv[1]. Blocks 2 and 3 both jump to a new block 4,
  // where v7 merges v4 and v5, and rv[0] is rewritten to name that block and register.
  cg.addBranchValue(rv, RValueBranch{f, two}, pos());
  ASSERT_EQ(rv.num, 2);
  int join = rv[0].block;
  EXPECT_EQ(join, 4);
  EXPECT_EQ(cg.curBlock, join);
  EXPECT_EQ(cg.regType(rv[0].reg), RST_INT);
  EXPECT_EQ(rv[1].block, f);
  EXPECT_EQ(cg.blocks[t].succ[0], join);
  EXPECT_EQ(cg.blocks[f].succ[0], join);
  EXPECT_NE(dump().find("\nBLOCK #4:\n         pred: #2 #3\n         PHI v7 = (#2 v4, #3 v5)\n"), std::string::npos);

  diags.clear();
  // A branch value without a register is refused before it changes the list.
  cg.addBranchValue(rv, RValueBranch{join, IR_NOREG}, pos());
  EXPECT_EQ(rv.num, 2);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_NE(diags[0].find("codegen: invalid RValueBranch"), std::string::npos);
  EXPECT_TRUE(cg.irError);
}

// Two places join only if they name the same thing. Members need an equal name, and their
// differing objects are merged by a phi; locals need the same declaration.
TEST_F(IRBuild, EqualLValuesJoinTheirPlaces) {
  AstVarDecl* x = local("x");
  AstVarDecl* y = local("y");
  uint16_t obj = cg.newVReg(RST_TABLE);
  cg.emitImm(NEWT, obj, 0);
  cg.emit(TEST, obj);
  int t = cg.newBlock();
  int f = cg.newBlock();
  cg.branch(t, f);
  cg.startBlock(t, pos());
  uint16_t objT = cg.newVReg(RST_TABLE);
  cg.emitImm(NEWT, objT, 0);
  cg.startBlock(f, pos());
  uint16_t objF = cg.newVReg(RST_TABLE);
  cg.emitImm(NEWT, objF, 0);

  NameSlice name = symbols.copyString("m");
  LValue memberT{LValue::pack(LV_MEMBER, t), RST_DYNAMIC, nullptr, name, objT, 0, 0, RST_TABLE};
  LValue memberF{LValue::pack(LV_MEMBER, f), RST_DYNAMIC, nullptr, symbols.copyString("m"), objF, 0, 0, RST_TABLE};
  LValue otherName{LValue::pack(LV_MEMBER, f), RST_DYNAMIC, nullptr, symbols.copyString("n"), objF, 0, 0, RST_TABLE};
  LValueList list;
  cg.addLValue(list, memberT, pos());
  cg.addLValue(list, otherName, pos());
  ASSERT_EQ(list.num, 2);
  // Skips the entry for "n" and joins the first one, although its "m" came from a separate
  // copyString call.
  cg.addLValue(list, memberF, pos());
  ASSERT_EQ(list.num, 2);
  EXPECT_EQ(list[0].kind(), LV_MEMBER);
  EXPECT_EQ(list[0].block(), 4);
  EXPECT_EQ(cg.regType(list[0].object), RST_TABLE);
  EXPECT_NE(dump().find("\nBLOCK #4:\n         pred: #2 #3\n         PHI v6 = (#2 v4, #3 v5)\n"), std::string::npos);

  // Locals: the same declaration joins without a phi, another one is appended.
  LValueList locals;
  int a = block();
  cg.emit(TEST, obj);
  int la = cg.newBlock();
  int lb = cg.newBlock();
  cg.branch(la, lb);
  cg.startBlock(la, pos());
  cg.startBlock(lb, pos());
  int regsBefore = cg.vregs.num;
  cg.addLValue(locals, LValue{LValue::pack(LV_LOCAL, la), RST_INT, x, {}, 0, 0, 0, 0}, pos());
  cg.addLValue(locals, LValue{LValue::pack(LV_LOCAL, lb), RST_INT, y, {}, 0, 0, 0, 0}, pos());
  // The entry for y lies between the two for x and does not stop the join. A declaration is no
  // register, so no phi and no new register are needed.
  cg.addLValue(locals, LValue{LValue::pack(LV_LOCAL, lb), RST_INT, x, {}, 0, 0, 0, 0}, pos());
  ASSERT_EQ(locals.num, 2);
  EXPECT_EQ(locals[0].decl, x);
  EXPECT_EQ(cg.blocks[locals[0].block()].preds.num, 2);
  EXPECT_EQ(cg.vregs.num, regsBefore);
  EXPECT_EQ(locals[1].block(), lb);
  (void)a;
}

TEST_F(IRBuild, TheRegisterLimitIsACountedError) {
  while (cg.vregs.num < IR_MAX_VREG) cg.newVReg(RST_INT);
  EXPECT_TRUE(diags.empty());
  // The loop stops with IR_MAX_VREG registers in use, so this call hands out the last index and
  // reports the limit.
  EXPECT_EQ(cg.newVReg(RST_INT), IR_MAX_VREG);  // the 65,535th
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_NE(diags[0].find("ERROR: codegen: too many virtual registers, simplify code?"), std::string::npos);
  EXPECT_EQ(symbols.errorCount, 1);
  // Further registers never answer as "none".
  EXPECT_EQ(cg.newVReg(RST_INT), IR_MAX_VREG);
  EXPECT_EQ(cg.newVReg(RST_INT), IR_MAX_VREG);
  EXPECT_EQ(diags.size(), 1u);
}

// The first read of a local in a block makes a register and a read record, and later reads return
// that register. The record keeps the node of the first read.
TEST_F(IRBuild, LocalValuesAreReadOncePerBlock) {
  AstVarDecl* x = local("x");
  AstNode* where = pos();
  uint16_t r1 = cg.getLocalValue(x, RST_INT, where);
  uint16_t r2 = cg.getLocalValue(x, RST_INT, pos());
  EXPECT_EQ(r1, r2);
  ASSERT_EQ(cg.blocks[0].reads.num, 1);
  EXPECT_EQ(cg.blocks[0].reads[0].where, where);
  uint16_t w = constant(5);
  // The stored register replaces the cached one, so the next read returns it without adding a read
  // record.
  cg.setLocalValue(x, w);
  EXPECT_EQ(cg.getLocalValue(x, RST_INT, pos()), w);
  EXPECT_EQ(cg.blocks[0].reads.num, 1);
}

}  // namespace
