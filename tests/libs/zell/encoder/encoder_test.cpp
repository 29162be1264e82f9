// Labels, sections, branch sizes, link and encode, and the status codes.
#include "zell/encoder/encoder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

#include "support/encFixture.h"

namespace {

using Encoder = EncFixture;

// Code bytes have no alignment, so the word is copied out and not read through a cast pointer.
uint32_t word_at(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// A branch gets its size when it is put: two bytes if the target is already defined and within
// signed byte range, otherwise the long form. A forward branch stays long even if its label turns
// out to be close.
TEST_F(Encoder, BranchesAreShortWhenTheTargetIsKnownAndNear) {
  dasm_put(D, 2, D_SECTION, 1);
  dasm_put(D, 2, D_PCLABEL, 0);
  dasm_put(D, 3, MOV_RR, R_AX, R_CX);
  dasm_put(D, 2, JMP_PC, 0);           // back, near: short
  dasm_put(D, 2, JMP_LF, 1);           // forward: long
  dasm_put(D, 2, D_LOCAL, 1);
  dasm_put(D, 3, JCC_LB, CC_NE, 1);    // back to the local label: short
  // Forty moves of 5 bytes fill offsets 11 to 210 and push both labels out of short range.
  for (int i = 0; i < 40; i++) dasm_put(D, 3, MOV_RI, R_AX, i);
  dasm_put(D, 3, JCC_LB, CC_E, 1);     // back, 200 bytes: long
  dasm_put(D, 2, JMP_PC, 0);
  dasm_put(D, 3, JCC_PC, CC_L, 0);
  ASSERT_EQ(dasm_checkstep(D, 1), DASM_S_OK);
  std::vector<uint8_t> code = bytes();
  std::vector<std::string> text = disassemble(code);
  ASSERT_EQ(text.size(), 47u);
  // Displacements count from the end of the branch. The first jump ends at 4, so fc (-4) leads to
  // 0. The forward one ends at 9, where its label is, so it holds 0.
  EXPECT_EQ(hex({code.begin(), code.begin() + 11}), "89 c8 eb fc e9 00 00 00 00 75 fe");
  EXPECT_EQ(text[1], "jmp 0x0");
  EXPECT_EQ(text[2], "jmp 0x9");
  EXPECT_EQ(text[3], "jne 0x9");
  // The je ends at 217 and its label is at 9, so it holds 9 - 217 = -208, or ffffff30.
  EXPECT_EQ(hex({code.begin() + 211, code.end()}), "0f 84 30 ff ff ff e9 22 ff ff ff 0f 8c 1c ff ff ff");
  EXPECT_EQ(text[44], "je 0x9");
  EXPECT_EQ(text[45], "jmp 0x0");
  EXPECT_EQ(text[46], "jl 0x0");
  EXPECT_EQ(dasm_getpclabel(D, 0), 0);
  // A label without a definition reads as -2.
  EXPECT_EQ(dasm_getpclabel(D, 1), -2);
}

TEST_F(Encoder, LocalLabelsBindTheNextAndTheLastDefinition) {
  dasm_put(D, 2, D_LOCAL, 2);
  dasm_put(D, 1, RET);                 // 0
  dasm_put(D, 2, JMP_LF, 2);           // 1 -> 7
  dasm_put(D, 2, JMP_LB, 2);           // 6 -> 0
  dasm_put(D, 2, D_LOCAL, 2);
  dasm_put(D, 2, JMP_LB, 2);           // 8 -> 8
  dasm_put(D, 1, RET);
  std::vector<std::string> text = disassemble(bytes());
  // The forward jump takes 5 bytes and the back jump 2, so the second definition lies at 1 + 5 + 2
  // = 8. The last jump follows that definition and therefore targets itself.
  std::vector<std::string> want = {"ret", "jmp 0x8", "jmp 0x0", "jmp 0x8", "ret"};
  EXPECT_EQ(text, want);
}

TEST_F(Encoder, SectionsLayOutDataBeforeCodeAndLabelsResolveAcross) {
  dasm_put(D, 2, D_PCLABEL, 3);
  dasm_put(D, 2, D_DD, 0x3F800000);
  dasm_put(D, 2, D_DDPC, 4);           // the address of the code label
  dasm_put(D, 2, D_DB, 0x41);
  // Section 0 holds 9 bytes by now: two words of 4 and one byte. Section 1 is laid out after it,
  // so the aligned entry can't be below 9.
  dasm_put(D, 2, D_SECTION, 1);
  dasm_put(D, 2, D_ALIGN, 16);
  dasm_put(D, 2, D_GLOBAL, 0);
  dasm_put(D, 2, D_PCLABEL, 4);
  dasm_put(D, 3, MOVSS_XP, 0, 3);      // the constant, addressed from the instruction
  dasm_put(D, 3, MOV_RL, R_DX, 3);     // the constant's address as an immediate
  dasm_put(D, 2, CALL_G, 0);
  dasm_put(D, 1, RET);
  ASSERT_EQ(dasm_checkstep(D, 1), DASM_S_OK);
  std::vector<uint8_t> code = bytes();
  int data = dasm_getpclabel(D, 3);
  int entry = dasm_getpclabel(D, 4);
  EXPECT_EQ(data, 0);
  EXPECT_EQ(entry % 16, 0);
  ASSERT_GE(entry, 9);
  EXPECT_EQ(word_at(block + 0), 0x3F800000u);
  // The label was defined after this word was put, so its address is filled in later. It fits in
  // 32 bits because encode refuses blocks above 2 GiB.
  EXPECT_EQ(word_at(block + 4), uint32_t(uintptr_t(block + entry)));
  EXPECT_EQ(block[8], 0x41);
  EXPECT_EQ(globals[0], block + entry);
  EXPECT_EQ(globals[1], nullptr);
  // movss xmm0,[rip+d]: 8 bytes, d from the next instruction to the constant.
  int32_t disp = int32_t(word_at(block + entry + 4));
  EXPECT_EQ(entry + 8 + disp, data);
  EXPECT_EQ(block[entry + 8], 0xBA);  // mov edx,imm32
  EXPECT_EQ(word_at(block + entry + 9), uint32_t(uintptr_t(block + data)));
  std::vector<uint8_t> text(code.begin() + entry + 8, code.end());
  std::vector<std::string> got = disassemble(text);
  ASSERT_EQ(got.size(), 3u);
  // The slice starts 8 bytes after the entry and objdump counts from 0, so a call to the entry
  // shows as -8.
  EXPECT_EQ(got[1], "call 0xfffffffffffffff8");
}

struct StatusCase {
  const char* name;
  std::vector<std::vector<int32_t>> puts;
  int step;     // expected from checkstep(-1) after the puts
  int link;     // expected from link after that
};

// A status combines an error kind with a detail in its low bits, such as the label, template or
// section. Unmatched local labels already fail at checkstep, while PC and global labels may still
// be defined later and fail only at link. Global labels are reported with 10 added, so label 1
// gives 11.
TEST_F(Encoder, StatusCodes) {
  StatusCase cases[] = {
      {"forward local never defined", {{JMP_LF, 2}}, DASM_S_UNDEF_L | 2, DASM_S_UNDEF_L | 2},
      {"backward local never defined", {{JMP_LB, 3}}, DASM_S_UNDEF_L | 3, DASM_S_UNDEF_L | 3},
      {"local label 0", {{D_LOCAL, 0}}, DASM_S_RANGE_LG, DASM_S_RANGE_LG},
      {"PC label used, never defined", {{JMP_PC, 5}}, DASM_S_OK, DASM_S_UNDEF_PC | 5},
      {"PC label beyond the grown array", {{JMP_PC, 100}}, DASM_S_RANGE_PC | 100, DASM_S_RANGE_PC | 100},
      {"PC label defined twice", {{D_PCLABEL, 7}, {D_PCLABEL, 7}}, DASM_S_PHASE | 7, DASM_S_PHASE | 7},
      {"global label used, never defined", {{CALL_G, 1}}, DASM_S_OK, DASM_S_UNDEF_L | 11},
      {"global label beyond the array", {{CALL_G, 3}}, DASM_S_RANGE_LG | 13, DASM_S_RANGE_LG | 13},
      {"register 16", {{MOV_RR, 16, 0}}, DASM_S_RANGE_VREG | int(MOV_RR), DASM_S_RANGE_VREG | int(MOV_RR)},
      {"rsp as an index", {{MOV_RX, 0, 0, R_SP, 0, 0}}, DASM_S_RANGE_VREG | int(MOV_RX), DASM_S_RANGE_VREG | int(MOV_RX)},
      {"8-bit immediate", {{SHL_RI, 0, 200}}, DASM_S_RANGE_I | int(SHL_RI), DASM_S_RANGE_I | int(SHL_RI)},
      {"address above 2 GiB", {{MOV_RA, 0, int32_t(0x80000000u)}}, DASM_S_RANGE_I | int(MOV_RA),
       DASM_S_RANGE_I | int(MOV_RA)},
      {"wrong word count", {{MOV_RR, 1}}, DASM_S_RANGE_I | int(MOV_RR), DASM_S_RANGE_I | int(MOV_RR)},
      {"unknown template", {{ENC_TEMPLATE_COUNT}}, DASM_S_RANGE_I | int(ENC_TEMPLATE_COUNT),
       DASM_S_RANGE_I | int(ENC_TEMPLATE_COUNT)},
      {"section 2 of 2", {{D_SECTION, 2}}, DASM_S_RANGE_SEC | 2, DASM_S_RANGE_SEC | 2},
      // The first error stays; later puts do nothing.
      {"first error wins", {{JMP_PC, 99}, {MOV_RR, 16, 0}, {JMP_LB, 1}}, DASM_S_RANGE_PC | 99,
       DASM_S_RANGE_PC | 99},
  };
  for (const StatusCase& c : cases) {
    // Clears the status of the previous case, which would otherwise block the puts of this one.
    dasm_setup(D);
    for (const std::vector<int32_t>& w : c.puts) dasm_vput(D, int(w.size()), w.data());
    EXPECT_EQ(dasm_checkstep(D, -1), c.step) << c.name;
    size_t size = 0;
    EXPECT_EQ(dasm_link(D, &size), c.link) << c.name;
  }
}

TEST_F(Encoder, CheckstepWantsTheSectionAndEndsLocalLabels) {
  dasm_put(D, 2, D_SECTION, 1);
  // The low bits name the section that is current, not the one asked for.
  EXPECT_EQ(dasm_checkstep(D, 0), DASM_S_MATCH_SEC | 1);
  dasm_setup(D);
  dasm_put(D, 2, D_LOCAL, 4);
  EXPECT_EQ(dasm_checkstep(D, 0), DASM_S_OK);
  dasm_put(D, 2, JMP_LB, 4);  // the definition belongs to the last step
  EXPECT_EQ(dasm_status(D), DASM_S_UNDEF_L | 4);
}

TEST_F(Encoder, PhaseErrors) {
  // The missing link is detected before the block is touched, so a null pointer will do here.
  EXPECT_EQ(dasm_encode(D, nullptr), DASM_S_PHASE);
  dasm_setup(D);
  dasm_put(D, 1, RET);
  size_t size = 0;
  ASSERT_EQ(dasm_link(D, &size), DASM_S_OK);
  EXPECT_EQ(size, 1u);
  // Link has fixed the layout, so the stream takes no more puts until the next setup.
  dasm_put(D, 1, RET);
  EXPECT_EQ(dasm_status(D), DASM_S_PHASE);
}

TEST_F(Encoder, ABlockAboveTwoGibIsRefused) {
  dasm_put(D, 1, RET);
  size_t size = 0;
  ASSERT_EQ(dasm_link(D, &size), DASM_S_OK);
  // Without MAP_FIXED the address is only a hint, so the next checks confirm that the mapping
  // exists and really lies above 2 GiB.
  void* high = mmap(reinterpret_cast<void*>(0x200000000000), 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(high, MAP_FAILED);
  EXPECT_GE(uintptr_t(high), 0x80000000u);
  EXPECT_EQ(dasm_encode(D, high), DASM_S_RANGE_I | 0xFFFFFF);
  munmap(high, 4096);
}

TEST_F(Encoder, SetupStartsAFreshStream) {
  dasm_put(D, 2, JMP_PC, 2);
  dasm_put(D, 2, D_PCLABEL, 2);
  dasm_put(D, 3, MOV_RR, 0, 1);
  // Five bytes for the forward jump and two for the move.
  ASSERT_EQ(bytes().size(), 7u);
  dasm_setup(D);
  EXPECT_EQ(dasm_getpclabel(D, 2), -2);
  // Defining label 2 again is no error here, because setup dropped its first definition.
  dasm_put(D, 2, D_PCLABEL, 2);
  dasm_put(D, 1, RET);
  EXPECT_EQ(hex(bytes()), "c3");
  EXPECT_EQ(dasm_getpclabel(D, 2), 0);
}

}  // namespace

namespace {

TEST(EncoderDeathTest, AGrowthPastMemoryEndsTheProcessWithCode1) {
  dasm_State* D = nullptr;
  dasm_init(&D, 2);
  // The call runs in a child process, so the exit does not end the test run and the parent still
  // has to free its own state. The empty pattern accepts whatever is printed.
  EXPECT_EXIT(dasm_growpc(D, 0x40000000u), ::testing::ExitedWithCode(1), "");
  dasm_free(D);
}

}  // namespace
