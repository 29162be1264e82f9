// The IR passes on small hand-built functions, each checked against the whole
// dump of the finished function.
#include <gtest/gtest.h>

#include "support/irFixture.h"
#include "zell/zellDebug.h"

namespace {

// Registers count up from v3, and #0 and #1 are the entry and exit blocks, so the first block a
// test makes is #2. The expected dumps depend on this numbering: an extra reg() or constant()
// early in a test shifts the registers after it.
class IRPasses : public IRFixture {
 protected:
  // Finishes the function and returns the dump it leaves.
  std::string finish() {
    cg.finishIR();
    return dump();
  }
};

// deadToo does have a jump to it, but only from another dead block, so it goes as well. One
// warning covers both, at the position of the first.
TEST_F(IRPasses, CodeAfterAReturnWarnsOnceAndVanishes) {
  uint16_t v = constant(1);
  cg.resultReg = v;
  cg.jump(IR_EXIT_BLOCK);
  int dead = block();  // after the return: no predecessor
  uint16_t w = constant(2);
  int deadToo = cg.newBlock();
  cg.jump(deadToo);
  cg.startBlock(deadToo, pos());
  cg.emit(ADDI, reg(), w, w);
  cg.jump(IR_EXIT_BLOCK);
  std::string d = finish();
  EXPECT_EQ(joinedDiags(), "1|(10,3): WARNING: unreachable code\n");
  EXPECT_EQ(cg.blocks[dead].size, 0);
  EXPECT_EQ(cg.blocks[deadToo].next, -1);
  EXPECT_EQ(d, R"(
=== FUNC f:

BLOCK #0:
 - IN
 - READ
      0  CINT v3, 1 (@h)
         J    #1
 - OUT

BLOCK #1:
         pred: #0
 - IN
 - READ
         END
 - OUT
)");
}

// The only jump out of the loop block leads back to itself, so nothing reaches the exit block.
// That is an error here, not a warning as for unreachable statements.
TEST_F(IRPasses, AnEndlessLoopLosesItsExit) {
  int loop = cg.newBlock();
  cg.jump(loop);
  cg.startBlock(loop, pos());
  constant(1);
  cg.jump(loop);
  std::string d = finish();
  EXPECT_EQ(joinedDiags(), "2|(2,1): ERROR: function doesn't return - infinite loop?\n");
  // A next of -1 fits both the last block of the chain and one taken out of it. Here the loop
  // block is last and the exit is gone, which the dump tells apart.
  EXPECT_EQ(cg.blocks[IR_EXIT_BLOCK].next, -1);
  EXPECT_EQ(cg.blocks[loop].next, -1);
  EXPECT_EQ(d, R"(
=== FUNC f:

BLOCK #0:
 - IN
 - READ
         J    #2
 - OUT

BLOCK #2:
         pred: #0 #2
 - IN
 - READ
      0  CINT v3, 1 (@h)
         J    #2
 - OUT
)");
}

TEST_F(IRPasses, ALoopHeaderGetsAPhiFromEntryAndBackEdge) {
  AstVarDecl* i = local("i");
  cg.setLocalValue(i, constant(0));
  int head = cg.newBlock();
  cg.jump(head);
  cg.startBlock(head, pos());
  // The header is read before its back edge exists, so the value of i cannot be settled yet and
  // the read yields a phi, v4. In the finished function it has one input per predecessor: v3 (the
  // 0) from #0 and v7 (the incremented value) from #3.
  uint16_t cur = cg.getLocalValue(i, RST_INT, pos());
  uint16_t limit = constant(10);
  uint16_t less = reg();
  cg.emit(CILT, less, cur, limit);
  cg.emit(TEST, less);
  int body = cg.newBlock();
  int after = cg.newBlock();
  cg.branch(body, after);
  cg.startBlock(body, pos());
  // The result register is taken before i is read, so it is v7 and the read's phi is v8. Even a
  // block with a single predecessor gets a phi for a local it reads: v8 and v9 both just take v4
  // from #2.
  uint16_t next = reg();
  cg.emit(INC, next, cg.getLocalValue(i, RST_INT, pos()));
  cg.setLocalValue(i, next);
  cg.jump(head);
  cg.startBlock(after, pos());
  cg.resultReg = cg.getLocalValue(i, RST_INT, pos());
  cg.jump(IR_EXIT_BLOCK);
  std::string d = finish();
  EXPECT_EQ(joinedDiags(), "");
  EXPECT_EQ(d, R"(
=== FUNC f:

BLOCK #0:
 - IN
 - READ
      0  CINT v3, 0 ((nil)h)
         J    #2
 v3 - OUT

BLOCK #2:
         pred: #0 #3
         PHI v4 = (#0 v3, #3 v7)
 - IN
 i(@)=v4 - READ
      0  CINT v5, 10 (@h)
      1  CILT v6, v4, v5
         discard v5
      2  TEST v6
         discard v6
         B    #3, #4
 v4 - OUT

BLOCK #3:
         pred: #2
         PHI v8 = (#2 v4)
 - IN
 i(@)=v8 - READ
      0  INC  v7, v8
         discard v8
         J    #2
 v7 - OUT

BLOCK #4:
         pred: #2
         PHI v9 = (#2 v4)
 - IN
 i(@)=v9 - READ
         J    #1
 - OUT

BLOCK #1:
         pred: #4
 - IN
 - READ
         END
 - OUT
)");
}

// Both arms store the register x already had, so the phi at the join has v3 on each input. The
// join also uses v3 directly, and the passes turn that use into the phi: ADDI v5, v3, v4 becomes
// ADDI v5, v4, v4. Thus v3 need not live on into the join beside v4.
TEST_F(IRPasses, ArmsWritingTheSameRegisterRenameToThePhi) {
  AstVarDecl* x = local("x");
  uint16_t c = constant(4);
  cg.setLocalValue(x, c);
  cg.emit(TEST, c);
  int thenB = cg.newBlock();
  int elseB = cg.newBlock();
  cg.branch(thenB, elseB);
  int join = cg.newBlock();
  cg.startBlock(thenB, pos());
  cg.setLocalValue(x, c);
  cg.jump(join);
  cg.startBlock(elseB, pos());
  cg.setLocalValue(x, c);
  cg.jump(join);
  cg.startBlock(join, pos());
  uint16_t p = cg.getLocalValue(x, RST_INT, pos());
  uint16_t sum = reg();
  cg.emit(ADDI, sum, c, p);
  cg.resultReg = sum;
  cg.jump(IR_EXIT_BLOCK);
  std::string d = finish();
  EXPECT_EQ(joinedDiags(), "");
  // Operand b was emitted as c, so finding p there proves the rename; the other operand was p from
  // the start.
  EXPECT_EQ(cg.instrs[cg.blocks[join].start].b, p);
  EXPECT_EQ(d, R"(
=== FUNC f:

BLOCK #0:
 - IN
 - READ
      0  CINT v3, 4 (@h)
      1  TEST v3
         B    #2, #3
 v3 - OUT

BLOCK #2:
         pred: #0
 v3=? - IN
 - READ
         J    #4
 v3 - OUT

BLOCK #3:
         pred: #0
 v3=? - IN
 - READ
         J    #4
 v3 - OUT

BLOCK #4:
         pred: #2 #3
         PHI v4 = (#2 v3, #3 v3)
 - IN
 x(@)=v4 - READ
      0  ADDI v5, v4, v4
         discard v4
         J    #1
 - OUT

BLOCK #1:
         pred: #4
 - IN
 - READ
         END
 - OUT
)");
}

// The search for x runs backwards from the read: the join's phi v5 gets v4 from #2, but #3 has no
// write and gets phi v6, which in turn asks #0 for v7. The entry has no predecessor to ask, so the
// error names v7 and block #0, although the position is that of the read.
TEST_F(IRPasses, ALocalNeverWrittenOnOnePathIsAnError) {
  AstVarDecl* x = local("x");
  uint16_t c = constant(1);
  cg.emit(TEST, c);
  int writes = cg.newBlock();
  int skips = cg.newBlock();
  cg.branch(writes, skips);
  int join = cg.newBlock();
  cg.startBlock(writes, pos());
  cg.setLocalValue(x, constant(2));
  cg.jump(join);
  cg.startBlock(skips, pos());
  cg.jump(join);
  cg.startBlock(join, pos());
  cg.resultReg = cg.getLocalValue(x, RST_INT, pos());
  cg.jump(IR_EXIT_BLOCK);
  // The fixture's finish() is not used, because the dump must come from logIR itself: with irError
  // set it prints without the debug switch. The mark is taken after the passes so that only
  // logIR's text is compared.
  cg.finishIR();
  EXPECT_TRUE(cg.irError);
  int mark = logMark();
  cg.logIR();
  std::string d = logSince(mark);
  EXPECT_EQ(joinedDiags(), "2|(14,3): ERROR: codegen: can't find local value 'x' (phi v7) used in block #0\n");
  EXPECT_EQ(d, R"(
=== FUNC f:

BLOCK #0:
 v7=? - IN
 x(@)=v7 - READ
      0  CINT v3, 1 (@h)
      1  TEST v3
         discard v3
         B    #2, #3
 v7 - OUT

BLOCK #2:
         pred: #0
 - IN
 - READ
      0  CINT v4, 2 (@h)
         J    #4
 v4 - OUT

BLOCK #3:
         pred: #0
         PHI v6 = (#0 v7)
 - IN
 x(@)=v6 - READ
         J    #4
 v6 - OUT

BLOCK #4:
         pred: #2 #3
         PHI v5 = (#2 v4, #3 v6)
 - IN
 x(@)=v5 - READ
         J    #1
 - OUT

BLOCK #1:
         pred: #4
 - IN
 - READ
         END
 - OUT
)");
}

TEST_F(IRPasses, AJoinOfThreeShowsBothPhisInPredecessorOrder) {
  AstVarDecl* x = local("x");
  AstVarDecl* y = local("y");
  uint16_t sel = constant(0);
  // Made before the arms, the join gets number #2, yet it is started after them and so is dumped
  // after #6.
  int join = cg.newBlock();
  int arms[3];
  for (int k = 0; k < 3; k++) {
    if (k < 2) {
      cg.emit(TEST, sel);
      arms[k] = cg.newBlock();
      int rest = cg.newBlock();
      cg.branch(arms[k], rest);
      cg.startBlock(arms[k], pos());
      cg.setLocalValue(x, constant(10 + k));
      cg.setLocalValue(y, constant(20 + k));
      cg.jump(join);
      cg.startBlock(rest, pos());
    } else {
      // The last arm opens no block of its own: it fills the one started as rest in the round
      // before, #6.
      arms[k] = cg.curBlock;
      // Writing y before x swaps the register order of the other arms: y is v8 and x is v9. The
      // phi of x must then take v9 from #6, so inputs have to be matched by local and not by
      // register order.
      cg.setLocalValue(y, constant(22));
      cg.setLocalValue(x, constant(12));
      cg.jump(join);
    }
  }
  cg.startBlock(join, pos());
  uint16_t xv = cg.getLocalValue(x, RST_INT, pos());
  uint16_t yv = cg.getLocalValue(y, RST_INT, pos());
  uint16_t sum = reg();
  cg.emit(ADDI, sum, xv, yv);
  cg.resultReg = sum;
  cg.jump(IR_EXIT_BLOCK);
  std::string d = finish();
  EXPECT_EQ(joinedDiags(), "");
  EXPECT_EQ(d, R"(
=== FUNC f:

BLOCK #0:
 - IN
 - READ
      0  CINT v3, 0 ((nil)h)
      1  TEST v3
         B    #3, #4
 v3 - OUT

BLOCK #3:
         pred: #0
 - IN
 - READ
      0  CINT v4, 10 (@h)
      1  CINT v5, 20 (@h)
         J    #2
 v4 v5 - OUT

BLOCK #4:
         pred: #0
 v3=? - IN
 - READ
      0  TEST v3
         discard v3
         B    #5, #6
 - OUT

BLOCK #5:
         pred: #4
 - IN
 - READ
      0  CINT v6, 11 (@h)
      1  CINT v7, 21 (@h)
         J    #2
 v6 v7 - OUT

BLOCK #6:
         pred: #4
 - IN
 - READ
      0  CINT v8, 22 (@h)
      1  CINT v9, 12 (@h)
         J    #2
 v8 v9 - OUT

BLOCK #2:
         pred: #3 #5 #6
         PHI v10 = (#3 v4, #5 v6, #6 v9)
         PHI v11 = (#3 v5, #5 v7, #6 v8)
 - IN
 x(@)=v10 y(@)=v11 - READ
      0  ADDI v12, v10, v11
         discard v10
         discard v11
         J    #1
 - OUT

BLOCK #1:
         pred: #2
 - IN
 - READ
         END
 - OUT
)");
}

TEST_F(IRPasses, UnknownOpcodesAreReportedAndDumped) {
  uint16_t v = constant(1);
  cg.emit(ADDI, reg(), v, v);
  // The instruction is emitted as a valid one and spoilt afterwards; index 1 is right because the
  // constant took index 0. The dump prints the bare number and still goes on to the jump and the
  // exit block.
  cg.instrs[1].op = 200;
  cg.jump(IR_EXIT_BLOCK);
  std::string d = finish();
  EXPECT_EQ(joinedDiags(), "2|(2,1): ERROR: codegen: unknown instruction in block #0 at 1: 200\n");
  EXPECT_EQ(d, R"(
=== FUNC f:

BLOCK #0:
 - IN
 - READ
      0  CINT v3, 1 (@h)
      1  !!! unknown op 200
         J    #1
 - OUT

BLOCK #1:
         pred: #0
 - IN
 - READ
         END
 - OUT
)");
}

TEST_F(IRPasses, TheDebugSwitchDumpsEveryFunction) {
  cg.jump(IR_EXIT_BLOCK);
  cg.finishIR();
  int mark = logMark();
  cg.logIR();
  EXPECT_EQ(logSince(mark), "");
  zell_debug.dumpIR = true;
  cg.logIR();
  // The switch is global, so it is turned off before anything else runs; left on, logIR would also
  // print error-free functions in later tests of the same process.
  zell_debug.dumpIR = false;
  EXPECT_EQ(logSince(mark), R"(
=== FUNC f:

BLOCK #0:
 - IN
 - READ
         J    #1
 - OUT

BLOCK #1:
         pred: #0
 - IN
 - READ
         END
 - OUT
)");
}

}  // namespace

namespace {

using IRDump = IRFixture;

TEST_F(IRDump, EveryOperandFormPrintsInItsRowsShape) {
  // The declarators are evaluated from left to right, so obj to cat are v3 to v10, the numbers
  // written out in the rows below.
  uint16_t obj = reg(), val = reg(), f = reg(), g = reg(), s = reg(), t = reg(), d = reg(), cat = reg();
  NameSlice text = symbols.copyString("boom");
  struct Row {
    IRInstr in;
    const char* line;
  } rows[] = {
      {{STI, obj, val, 8}, "STI  [v3+8], v4"},
      {{STD, obj, val, 16}, "STD  [v3+16], v4"},
      {{LDF, f, obj, 4}, "LDF  v5, [v3+4]"},
      {{DELR, obj, 0, 0}, "DELR v3"},
      {{PSHD, val, 0, 0}, "PSHD v4"},
      {{D2S, s, val, 0}, "D2S  v7, v4"},
      {{APND, obj, val, 0}, "APND v3, v4"},
      {{CCAT, cat, s, s}, "CCAT v10, v7, v7"},
      {{DARG, 0, 0, 0}, "DARG"},
      {{PREP, 0, 0, 0}, "PREP"},
  };
  // The rows are dumped without finishIR, since they read registers that nothing has written. Only
  // the printed form counts, not whether the sequence makes sense.
  for (const Row& r : rows) cg.emit(r.in);
  // The same 32-bit immediate prints differently by opcode: 0x3FC00000 is the bit pattern of the
  // float 1.5 for CFLP, and uint32_t(-3) is shown signed for CINT.
  struct ImmRow {
    IROp op;
    uint16_t a;
    uint32_t imm;
    const char* line;
  } immRows[] = {
      {KILD, obj, 12, "KILD [v3+12]"},
      {KILR, obj, 20, "KILR [v3+20]"},
      {GLOB, g, 2, "GLOB v6, #2"},
      {CLBL, g, 7, "CLBL v6, #7"},
      {CFLP, f, 0x3FC00000, "CFLP v5, 1.5"},
      {NEWT, t, 3, "NEWT v8, 3"},
      {CALN, t, 8, "CALN v8, 8"},
      {GETV, f, 0, "GETV v5, 0"},
      {TSTI, d, 0xFFFC, "TSTI v9, 0000FFFCh"},
      {CIS, d, 0x80000080, "CIS  v9, 80000080h"},
      {CLOS, 0, 5, "CLOS 5"},
      {CINT, d, uint32_t(-3), "CINT v9, -3 (@h)"},
  };
  for (const ImmRow& r : immRows) cg.emitImm(r.op, r.a, r.imm);
  cg.emitPtr(CSTR, s, text.chars);
  cg.emitPtr(THRW, IR_NOREG, text.chars);
  AstNode* at = pos();
  cg.emitPtr(SLOC, IR_NOREG, at);
  std::string want = "\n=== FUNC f:\n\nBLOCK #0:\n - IN\n - READ\n";
  int index = 0;
  char num[16];
  for (const Row& r : rows) snprintf(num, sizeof num, "%7d  ", index++), want += num + std::string(r.line) + "\n";
  for (const ImmRow& r : immRows) snprintf(num, sizeof num, "%7d  ", index++), want += num + std::string(r.line) + "\n";
  // The ten rows and twelve immediate rows take indexes 0 to 21, so these three are 22 to 24.
  // Adding a row means raising the numbers here.
  want += "     22  CSTR v7, @\n     23  THRW \"boom\"\n     24  SLOC \"EXTERN\", 10, 3\n         END\n - OUT\n";
  EXPECT_EQ(dump(), want);
}

TEST_F(IRDump, HeadersNameTheMethodOrNothing) {
  auto* c = symbols.make<AstClass>();
  c->name = symbols.copyString("Cell");
  fn->cls = c;
  EXPECT_EQ(dump().substr(0, 24), "\n=== METHOD Cell.f:\n\nBLO");
  cg.func = nullptr;
  EXPECT_EQ(dump().substr(0, 16), "\n=== ???:\n\nBLOCK");
  cg.blocks.eraseAll();
  EXPECT_EQ(dump(), "\n=== ???:\n");
}

}  // namespace
