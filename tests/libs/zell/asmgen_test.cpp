// The back end's allocation: registers in allocation order, evictions and
// spills with the code they emit (read back through objdump), the halves of a
// dynamic value made adjacent, and the consistency checks.
#include "zell/asmgen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "misc/qy_heap.h"
#include "support/encFixture.h"
#include "zell/encoder/encoder.h"
#include "zell/funcType.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"

namespace {

class AsmGenAlloc : public ::testing::Test {
 protected:
  // Declared before `symbols`, whose callback appends to it, so it is constructed first and
  // destroyed last. Messages accumulate over all runs of one test.
  std::vector<std::string> diags;
  ZellSymbols symbols{[this](int, const char* text) { diags.push_back(text); }};

  // A fresh back end with function "f" begun, handed to `body`; the
  // disassembly of what it emitted.
  std::vector<std::string> run(const std::function<void(AsmGen&)>& body) {
    // Each run starts with an empty state, so value numbers, slots and the code buffer do not
    // carry over between calls.
    AsmGen g(&symbols);
    AstFunc* fn = symbols.make<AstFunc>();
    fn->name = symbols.copyString("f");
    fn->info = symbols.pool.make<FuncInfo>(fn);
    g.beginFunction(fn->info, nullptr, fn, 0);
    body(g);
    size_t size = 0;
    // Linking must come before encoding: it fixes the final size, which the block needs to hold
    // the machine code. A body that emits nothing gives size 0, and the block is then one byte so
    // that the allocation is not empty.
    EXPECT_EQ(dasm_link(g.D, &size), DASM_S_OK);
    void* block = dlmalloc(size ? size : 1);
    EXPECT_EQ(dasm_encode(g.D, block), DASM_S_OK);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    dlfree(block);
    return disassemble(bytes);
  }
};

// A value of the type with the given locations, flagged used.
uint16_t place(AsmGen& g, uint32_t type, RegLoc r, RegLoc rv = RegLoc()) {
  // Bypasses the allocator: no code is emitted and nothing checks whether the location is already
  // taken, which lets tests build exact or even conflicting states. With the default `rv`, the
  // second setUsed has no effect.
  uint16_t reg = g.newVReg(type);
  ValueLocs& v = g.curState.addValue(reg);
  v.r = r;
  v.rv = rv;
  g.curState.setUsed(r);
  g.curState.setUsed(rv);
  return reg;
}

// Fills the integer registers, then follows the two ways out: allocValue falls back to a slot,
// while allocIReg insists on a register and evicts. Locations hold indexes in allocation order,
// not machine numbers, so index 1 is rdi.
TEST_F(AsmGenAlloc, IntegerRegistersLowestFirstThenSlotsThenEviction) {
  std::vector<uint16_t> regs;
  std::vector<std::string> code = run([&](AsmGen& g) {
    for (int i = 0; i <= MAX_IREG; i++) {
      regs.push_back(g.newVReg(RST_INT));
      EXPECT_EQ(g.allocValue(regs.back()).r, RegLoc(i, IREG)) << i;
    }
    EXPECT_EQ(g.maxIReg, MAX_IREG);
    uint16_t spilled = g.newVReg(RST_INT);
    EXPECT_EQ(g.allocValue(spilled).r, RegLoc(0, ISTK)) << "no register free: a slot, no eviction";
    uint16_t dyn = g.newVReg(RST_DYNAMIC);
    ValueLocs d = g.allocValue(dyn);
    EXPECT_EQ(d.r, RegLoc(4, ISTK));
    EXPECT_EQ(d.rv, RegLoc(8, ISTK));

    // Emitted addresses add this offset while the recorded locations stay the same: slot 12 is
    // written as [rsp+0x14], since 12 + 8 = 20, and slot 0 is read back as [rsp+0x8].
    g.curState.stackOffset = 8;  // slots keep their address under pushed arguments
    EXPECT_EQ(g.allocIReg(), RegLoc(0, IREG)) << "the first value in register order leaves rax";
    EXPECT_EQ(g.valueOf(regs[0]).r, RegLoc(12, ISTK));
    EXPECT_EQ(g.iRecords[0].nr, RegLoc(12, ISTK));
    EXPECT_EQ(g.iRecords[0].reg, regs[0]);
    // allocIReg left rax flagged used with no value in it. Freeing it gives the next eviction a
    // register to move to.
    g.curState.setFree(RegLoc(0, IREG));

    g.evictIReg(1);
    EXPECT_EQ(g.valueOf(regs[1]).r, RegLoc(0, IREG)) << "an eviction prefers a free register";
    // The value evicted from rdi now sits in rax, so index 1 is the lowest free register. Passing
    // true gives up the source slot once the value is loaded.
    EXPECT_EQ(g.toIReg(g.valueOf(spilled).r, spilled, true), RegLoc(1, IREG));
    EXPECT_FALSE(g.curState.isUnitUsed(0)) << "the slot is freed";
    g.verifyState("t");
  });
  EXPECT_EQ(code, (std::vector<std::string>{"mov DWORD PTR [rsp+0x14],eax", "mov rax,rdi",
                                            "mov edi,DWORD PTR [rsp+0x8]"}));
  EXPECT_TRUE(diags.empty()) << diags[0];
}

// Fills the vector registers with floats at even indexes and vec4f values at odd ones, so that the
// first two evictions show both spill sizes. The type decides the slot size and the instruction:
// movss for 4 bytes, movaps for 16, which needs an aligned address.
TEST_F(AsmGenAlloc, VectorSpillsByTypeAndReload) {
  std::vector<std::string> code = run([&](AsmGen& g) {
    std::vector<uint16_t> regs;
    for (int i = 0; i <= MAX_VREG; i++) {
      RegLoc x = g.allocVReg();
      EXPECT_EQ(x, RegLoc(i, VREG));
      regs.push_back(place(g, i % 2 ? RST_VEC4F : RST_FLOAT, x));
    }
    // With unit 0 busy, the float goes to unit 1. The vec4f cannot use offset 0 either and takes
    // units 4 to 7, at offset 16.
    g.curState.setUsed(RegLoc(0, ISTK));  // a slot already taken
    EXPECT_EQ(g.allocVReg(), RegLoc(0, VREG));
    EXPECT_EQ(g.valueOf(regs[0]).r, RegLoc(4, ISTK)) << "a float takes a 4-byte slot";
    EXPECT_EQ(g.allocVReg(), RegLoc(1, VREG));
    EXPECT_EQ(g.valueOf(regs[1]).r, RegLoc(16, VSTK)) << "a vec4f takes a 16-byte slot on a 16-byte boundary";
    // The evicting allocVReg calls hold xmm0 and xmm1 without a value. Each is released just
    // before its reload, so that the value returns to the register it came from.
    g.curState.setFree(RegLoc(0, VREG));
    EXPECT_EQ(g.toVReg(g.valueOf(regs[0]).r, regs[0], true), RegLoc(0, VREG));
    g.curState.setFree(RegLoc(1, VREG));
    EXPECT_EQ(g.toVReg(g.valueOf(regs[1]).r, regs[1], true), RegLoc(1, VREG));
    // Units 1 to 7 cover both spill slots and the gap between them. Unit 0 is left out because it
    // is still taken.
    EXPECT_TRUE(g.curState.areUnitsFree(1, 7));
    g.verifyState("t");
  });
  EXPECT_EQ(code, (std::vector<std::string>{"movss DWORD PTR [rsp+0x4],xmm0", "movaps XMMWORD PTR [rsp+0x10],xmm1",
                                            "movss xmm0,DWORD PTR [rsp+0x4]", "movaps xmm1,XMMWORD PTR [rsp+0x10]"}));
  EXPECT_TRUE(diags.empty());
}

// A value flagged wide keeps all 64 bits of its register although its type is RST_INT. A 4-byte
// spill or reload would lose the upper half, so both slots must span two units and both moves must
// be QWORD.
TEST_F(AsmGenAlloc, WideValuesMoveWholeAndSpillToEightBytes) {
  std::vector<std::string> code = run([&](AsmGen& g) {
    // Leaves exactly one register free, the last in allocation order, which is r15.
    for (int i = 0; i < MAX_IREG; i++) g.allocValue(g.newVReg(RST_INT));
    uint16_t area = g.newVReg(RST_INT);
    g.vregs[area].wide = 1;
    EXPECT_EQ(g.allocValue(area).r, RegLoc(MAX_IREG, IREG));
    uint16_t later = g.newVReg(RST_INT);
    g.vregs[later].wide = 1;
    EXPECT_EQ(g.allocValue(later).r, RegLoc(0, ISTK));
    EXPECT_FALSE(g.curState.areUnitsFree(0, 2)) << "an 8-byte slot";
    // Units 0 and 1 belong to `later`, so `area` goes to units 2 and 3 at offset 8. That empties
    // r15 for the reload of `later`.
    g.spillIReg(g.valueOf(area).r, area);
    EXPECT_EQ(g.valueOf(area).r, RegLoc(8, ISTK));
    EXPECT_EQ(g.toIReg(g.valueOf(later).r, later, true), RegLoc(MAX_IREG, IREG));
    EXPECT_TRUE(g.curState.areUnitsFree(0, 2)) << "both units freed";
    g.verifyState("t");
  });
  EXPECT_EQ(code, (std::vector<std::string>{"mov QWORD PTR [rsp+0x8],r15", "mov r15,QWORD PTR [rsp]"}));
  EXPECT_TRUE(diags.empty());
}

// The tag must end in the unit just below the payload, so that the pair can be addressed as one
// 8-byte value. A half already in a slot stays there if its neighbour unit is free; otherwise both
// move to a new pair. With the payload at offset 0 and unit 1 busy, the pair is units 2 and 3: the
// tag is stored first, which frees eax to carry the payload, as x86 has no memory-to-memory mov.
TEST_F(AsmGenAlloc, DynamicHalvesBecomeAdjacentTagBelowPayload) {
  const struct {
    const char* what;
    RegLoc r, rv;
    std::vector<int> busyUnits;
    RegLoc wantR;
    std::vector<std::string> code;
  } cases[] = {
      {"tag in a register, payload in a slot with a free unit below", {0, IREG}, {8, ISTK}, {}, {4, ISTK},
       {"mov DWORD PTR [rsp+0x4],eax"}},
      {"tag in a slot with a free unit above", {8, ISTK}, {1, IREG}, {}, {8, ISTK},
       {"mov DWORD PTR [rsp+0xc],edi"}},
      {"already adjacent", {4, ISTK}, {8, ISTK}, {}, {4, ISTK}, {}},
      {"payload at unit 0: no unit below, a new pair", {0, IREG}, {0, ISTK}, {1}, {8, ISTK},
       {"mov DWORD PTR [rsp+0x8],eax", "mov eax,DWORD PTR [rsp]", "mov DWORD PTR [rsp+0xc],eax"}},
      {"both in registers", {0, IREG}, {1, IREG}, {0, 1}, {8, ISTK},
       {"mov DWORD PTR [rsp+0x8],eax", "mov DWORD PTR [rsp+0xc],edi"}},
  };
  for (const auto& c : cases) {
    RegLoc gotR, gotRv;
    std::vector<std::string> code = run([&](AsmGen& g) {
      // Busy units belong to no value; they only block the neighbour or push the new pair up to
      // offset 8.
      for (int u : c.busyUnits) g.curState.setUsed(RegLoc(u * 4, ISTK));
      uint16_t reg = place(g, RST_DYNAMIC, c.r, c.rv);
      g.makeAdjacent(g.valueOf(reg));
      gotR = g.valueOf(reg).r;
      gotRv = g.valueOf(reg).rv;
      g.verifyState("t");
      EXPECT_FALSE(g.curState.isIRegUsed(0)) << c.what << ": registers left are freed";
    });
    EXPECT_EQ(gotR, c.wantR) << c.what;
    EXPECT_EQ(gotRv, RegLoc(c.wantR.i + 4, ISTK)) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
  EXPECT_TRUE(diags.empty());
}

// Follows the order a call needs: prepareCall, saveVRegs, callDone, restoreAfterCall. Values in
// caller-saved registers move away, the arguments are loaded from the new places, and afterwards
// each value returns to where it was, so code after the call can rely on the locations from before
// it.
TEST_F(AsmGenAlloc, CallProtocolEmptiesCallerSavedRegistersAndRestoresThem) {
  std::vector<uint16_t> v;
  AsmGenState before;
  std::vector<std::string> code = run([&](AsmGen& g) {
    v = {place(g, RST_INT, {0, IREG}), place(g, RST_INT, {1, IREG}), place(g, RST_INT, {2, IREG}),
         place(g, RST_INT, {9, IREG}), place(g, RST_FLOAT, {0, VREG}), place(g, RST_VEC4F, {1, VREG})};
    // A full copy taken before the call, to compare locations and used flags with afterwards. The
    // values were numbered in ascending order, so values[i] is the entry of v[i].
    before = g.curState;
    g.prepareCall({v[2], v[1]});
    g.saveVRegs({v[5]});
    EXPECT_EQ(g.valueOf(v[3]).r, RegLoc(9, IREG)) << "a callee-saved register stays";
    // The caller-saved registers stay flagged used until callDone, even those that hold no
    // argument, so nothing can be allocated in them while the call is set up.
    for (int b = 0; b < CALLER_SAVED_IREGS; b++) EXPECT_TRUE(g.curState.isIRegUsed(b)) << b;
    g.callDone(0, 0, 0);
    for (int b = 0; b < CALLER_SAVED_IREGS; b++) EXPECT_FALSE(g.curState.isIRegUsed(b)) << b;
    g.restoreAfterCall();
    // The maximum is an allocation index, not a machine number: indexes 10, 11 and 12 are r12, r13
    // and r14.
    EXPECT_EQ(g.maxIReg, 12) << "r12, r13 and r14 were used";
    g.verifyState("t");
    for (int i = 0; i < 6; i++) EXPECT_EQ(g.valueOf(v[i]).r, before.values[i].r) << i;
    EXPECT_EQ(g.curState.usedIRegs, before.usedIRegs);
    EXPECT_EQ(g.curState.usedVRegs, before.usedVRegs);
    // Units 0 to 7 cover the float's slot at 0 and the vec4f's at 16 to 31; restoring gives both
    // back.
    EXPECT_TRUE(g.curState.areUnitsFree(0, 8));
  });
  EXPECT_EQ(code, (std::vector<std::string>{
                      "mov r12,rax", "mov r13,rdi", "mov r14,rsi",       // emptied into callee-saved registers
                      "mov rdi,r14", "mov rsi,r13",                      // the arguments
                      "movss DWORD PTR [rsp],xmm0", "movaps XMMWORD PTR [rsp+0x10],xmm1",
                      "movaps xmm0,XMMWORD PTR [rsp+0x10]",              // the vector argument
                      "mov rax,r12", "mov rdi,r13", "mov rsi,r14",       // back after the call
                      "movss xmm0,DWORD PTR [rsp]", "movaps xmm1,XMMWORD PTR [rsp+0x10]"}));
  EXPECT_TRUE(diags.empty());
}

// Loading the arguments one after another would overwrite rdi while it is still the source for
// rdx. Exchanging rdi with rsi, then rsi with rdx, puts all three in place without a scratch
// register.
TEST_F(AsmGenAlloc, ArgumentLoadsAreOneParallelMove) {
  std::vector<std::string> code = run([&](AsmGen& g) {
    g.curState.setUsed(RegLoc(0, ISTK));
    g.prepareCallLocs({RegLoc(2, IREG), RegLoc(3, IREG), RegLoc(1, IREG), RegLoc(0, ISTK)});
  });
  // rdi <- rsi, rsi <- rdx, rdx <- rdi is a cycle: two exchanges; rcx <- the slot first.
  ASSERT_EQ(code.size(), 3u);
  // The size is asserted above because these lines index the vector. Either operand order of xchg
  // is accepted, as both have the same effect.
  EXPECT_EQ(code[0], "mov ecx,DWORD PTR [rsp]");
  EXPECT_TRUE(code[1] == "xchg rdi,rsi" || code[1] == "xchg rsi,rdi") << code[1];
  EXPECT_TRUE(code[2] == "xchg rsi,rdx" || code[2] == "xchg rdx,rsi") << code[2];
}

// Builds a broken state by hand and expects one message per fault, in order. allocValue reports a
// value that already has a location, verifyState compares the recorded values with each other and
// with the used flags, and checkUsed tests just the locations it is given.
TEST_F(AsmGenAlloc, ChecksReportEveryInconsistency) {
  run([&](AsmGen& g) {
    uint16_t a = place(g, RST_INT, {3, IREG});
    g.allocValue(a);
    uint16_t b = g.newVReg(RST_INT);
    // Set without setUsed, but index 3 is already flagged through `a`, so only the sharing is
    // reported. The vec4f below has no flagged units and gets the "not marked" message.
    g.curState.addValue(b).r = RegLoc(3, IREG);
    uint16_t c = g.newVReg(RST_VEC4F);
    g.curState.addValue(c).r = RegLoc(32, VSTK);
    g.verifyState("start");
    // Index 3 is in use and the last entry is invalid, so these two produce no message; the other
    // four produce one each.
    g.checkUsed("x", {RegLoc(2, IREG), RegLoc(4, VREG), RegLoc(12, ISTK), RegLoc(0, VSTK), RegLoc(3, IREG),
                      RegLoc()});
  });
  std::vector<std::string> want = {
      "asmgen: v3 is already allocated at #0:-1",
      "asmgen(start): v3 and v4 both use reg 00000003 in #0",
      "asmgen(start): V32 (v5) is not marked as used in #0",
      "asmgen(x): r2 is not marked as used in #0",
      "asmgen(x): x4 is not marked as used in #0",
      "asmgen(x): I12 is not marked as used in #0",
      "asmgen(x): V0 is not marked as used in #0",
  };
  ASSERT_EQ(diags.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_NE(diags[i].find(want[i]), std::string::npos) << diags[i];
}

// For function types the answer depends on the record behind the type word: one with captured
// outers or a class is counted, a plain one is not. For classes, the instance is counted and the
// class value is not.
TEST_F(AsmGenAlloc, CountedTypes) {
  ZellPool& pool = symbols.pool;
  FuncType* plain = pool.make<FuncType>();
  FuncType* closure = pool.make<FuncType>();
  closure->outers.append(pool, RST_INT);
  FuncType* method = pool.make<FuncType>();
  method->cls = reinterpret_cast<ClassInfo*>(pool.make<FuncType>());  // any non-null record
  auto* cls = new_node<AstClass>(pool, {});
  const struct {
    uint32_t type;
    bool counted;
  } cases[] = {
      {RST_STRING, true}, {RST_ARRAY, true}, {RST_TABLE, true}, {RST_CLOSURE, true}, {RST_INSTANCE, true},
      {RST_OUTER, true}, {RST_VOID, false}, {RST_NULL, false}, {RST_BOOL, false}, {RST_INT, false},
      {RST_FLOAT, false}, {RST_VEC4F, false}, {RST_ENTITYID, false}, {RST_FUNCTION, false}, {RST_CLASS, false},
      {RST_DYNAMIC, false}, {function_type_word(plain), false}, {function_type_word(closure), true},
      {function_type_word(method), true}, {class_value_type_word(cls), false}, {instance_type_word(cls), true},
  };
  for (const auto& c : cases) EXPECT_EQ(AsmGen::isRefCountedType(c.type), c.counted) << std::hex << c.type;
  // A type the switchover does not cover must abort instead of returning a guess; the pattern
  // matches the text of the failed assertion.
  EXPECT_DEATH(AsmGen::isRefCountedType(RST_TIMER), "false");
}

}  // namespace
