// Every instruction template with the operand combinations that change its
// encoding, read back by objdump: this checks that each template picks the
// intended instruction, operand size and addressing.
#include <gtest/gtest.h>

#include "support/encFixture.h"

namespace {

// One template use and the text objdump should print for it. The text pointer does not own its
// string, so the string must outlive the row.
struct Row {
  std::vector<int32_t> words;  // template, then its arguments
  const char* text;
};

using EncTemplates = EncFixture;

void put_rows(dasm_State* D, const std::vector<Row>& rows) {
  // The word count passed on covers the template and its arguments, so a row with a missing
  // operand is rejected by the encoder and not filled up.
  for (const Row& r : rows) dasm_vput(D, int(r.words.size()), r.words.data());
}

void expect_rows(const std::vector<Row>& rows, const std::vector<std::string>& got) {
  // The sizes must agree before any element is compared, since got is indexed by row. They differ
  // when a template encodes to bytes that read as more or fewer instructions than one. The
  // assertion leaves only this helper, not the calling test.
  ASSERT_EQ(got.size(), rows.size());
  for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(got[i], rows[i].text) << "row " << i;
}

// The three name tables are indexed by hardware register number, which is why ecx and edx come
// before ebx.
const char* const R32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
                           "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const R64[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                           "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
// Numbers 4 to 7 mean spl, bpl, sil and dil only if the instruction has a REX prefix. Without it
// the same bits select ah, ch, dh and bh, so a forgotten prefix shows up as a wrong name.
const char* const R8[] = {"al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil",
                          "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};

TEST_F(EncTemplates, EveryRegisterInEveryPosition) {
  std::vector<Row> rows;
  std::vector<std::string> texts;
  for (int r = 0; r < 16; r++) {
    // Pairs each register with its mirror, such as eax with r15d and later r15d with eax. One
    // operand is thus below 8 and the other is 8 or above, so the two REX extension bits are
    // tested apart and a swap of operands can't go unnoticed.
    int s = 15 - r;
    texts.push_back(std::string("mov ") + R32[r] + "," + R32[s]);
    texts.push_back(std::string("mov ") + R64[r] + "," + R64[s]);
    texts.push_back(std::string("movzx ") + R32[r] + "," + R8[s]);
    texts.push_back(std::string("sete ") + R8[r]);
    texts.push_back(std::string("movss xmm") + std::to_string(r) + ",xmm" + std::to_string(s));
    texts.push_back(std::string("push ") + R64[r]);
    // Rows are added in the same order as the texts above, six per register, so that equal indexes
    // belong together. The text stays null for now.
    rows.push_back({{MOV_RR, r, s}, nullptr});
    rows.push_back({{MOV_QQ, r, s}, nullptr});
    rows.push_back({{MOVZX_RB, r, s}, nullptr});
    rows.push_back({{SETCC_B, CC_E, r}, nullptr});
    rows.push_back({{MOVSS_XX, r, s}, nullptr});
    rows.push_back({{PUSH_Q, r}, nullptr});
  }
  // The pointers are taken only after the last push_back, because growing the vector moves the
  // strings and would leave earlier pointers dangling.
  for (size_t i = 0; i < rows.size(); i++) rows[i].text = texts[i].c_str();
  put_rows(D, rows);
  expect_rows(rows, disassemble(bytes()));
}

// In x86-64 encoding rsp and r12 as a base need an extra SIB byte, and rbp and r13 have no form
// without a displacement. That is why [rbp+0x0] is expected where [rsp] has none.
TEST_F(EncTemplates, MemoryOperandsOverAwkwardBasesAndDisplacements) {
  // Operands follow the text: a load gives register, base, displacement, and a store gives base,
  // displacement, register. Indexed forms add the index and a scale as a power of two, so 2 prints
  // as *4 and 3 as *8. Displacements 127 and 128 lie on both sides of the signed byte limit; 128
  // squeezed into one byte would read back as -0x80.
  std::vector<Row> rows = {
      {{MOV_RM, R_AX, R_SP, 0}, "mov eax,DWORD PTR [rsp]"},
      {{MOV_RM, R_AX, R_BP, 0}, "mov eax,DWORD PTR [rbp+0x0]"},
      {{MOV_RM, R_AX, R_12, 8}, "mov eax,DWORD PTR [r12+0x8]"},
      {{MOV_RM, R_AX, R_13, 0}, "mov eax,DWORD PTR [r13+0x0]"},
      {{MOV_RM, R_15, R_BP, -16}, "mov r15d,DWORD PTR [rbp-0x10]"},
      {{MOV_MR, R_SP, 0x1000, R_9}, "mov DWORD PTR [rsp+0x1000],r9d"},
      {{MOV_QM, R_CX, R_13, -0x200}, "mov rcx,QWORD PTR [r13-0x200]"},
      {{MOV_MQ, R_12, 127, R_DX}, "mov QWORD PTR [r12+0x7f],rdx"},
      {{MOV_MQ, R_12, 128, R_DX}, "mov QWORD PTR [r12+0x80],rdx"},
      {{MOV_RX, R_AX, R_SP, R_CX, 2, 8}, "mov eax,DWORD PTR [rsp+rcx*4+0x8]"},
      {{MOV_XR, R_BP, R_13, 3, 0, R_BX}, "mov DWORD PTR [rbp+r13*8+0x0],ebx"},
      {{LEA_QM, R_AX, R_SP, 16}, "lea rax,[rsp+0x10]"},
      {{LEA_QX, R_8, R_12, R_AX, 0, -4}, "lea r8,[r12+rax*1-0x4]"},
      {{MOV_MB, R_DI, 3, R_SI}, "mov BYTE PTR [rdi+0x3],sil"},
      {{MOVZX_RMB, R_DX, R_13, 1}, "movzx edx,BYTE PTR [r13+0x1]"},
      {{MOVSS_XM, 9, R_13, 8}, "movss xmm9,DWORD PTR [r13+0x8]"},
      {{MOVSS_MX, R_SP, 4, 15}, "movss DWORD PTR [rsp+0x4],xmm15"},
      {{MOVAPS_XM, 0, R_BP, -32}, "movaps xmm0,XMMWORD PTR [rbp-0x20]"},
      {{MOVAPS_MX, R_12, 0, 8}, "movaps XMMWORD PTR [r12],xmm8"},
      {{MOVUPS_XM, 3, R_AX, 0}, "movups xmm3,XMMWORD PTR [rax]"},
      {{MOVUPS_MX, R_CX, 16, 4}, "movups XMMWORD PTR [rcx+0x10],xmm4"},
      {{ADD_RM, R_AX, R_BX, 4}, "add eax,DWORD PTR [rbx+0x4]"},
      {{SUB_RM, R_AX, R_BX, 4}, "sub eax,DWORD PTR [rbx+0x4]"},
      {{CMP_RM, R_11, R_14, 12}, "cmp r11d,DWORD PTR [r14+0xc]"},
      {{CMP_MI, R_BX, 4, 0}, "cmp DWORD PTR [rbx+0x4],0x0"},
      {{TEST_MI, R_AX, 4, 0x100}, "test DWORD PTR [rax+0x4],0x100"},
      {{INC_M, R_AX, 0}, "inc DWORD PTR [rax]"},
      {{DEC_M, R_12, 0}, "dec DWORD PTR [r12]"},
      {{MOV_MI, R_BP, -8, 7}, "mov DWORD PTR [rbp-0x8],0x7"},
  };
  put_rows(D, rows);
  expect_rows(rows, disassemble(bytes()));
}

// Immediates that fit a signed byte may use a shorter form that the processor sign-extends, so
// values around that limit are the interesting ones.
TEST_F(EncTemplates, ImmediatesAndAbsoluteAddresses) {
  // Negative values print at operand width: -1 becomes 0xffffffff for a 32-bit register, and -16
  // becomes 0xfffffffffffffff0 for rsp. 0xFF must not be stored as a signed byte, which would turn
  // it into -1. The absolute addresses stay below 2 GiB, since the encoder refuses higher ones.
  // For cmpps, objdump folds predicate 0 into the name cmpeqps.
  std::vector<Row> rows = {
      {{MOV_RI, R_AX, 123}, "mov eax,0x7b"},
      {{MOV_RI, R_10, -1}, "mov r10d,0xffffffff"},
      {{ADD_RI, R_CX, -1}, "add ecx,0xffffffff"},
      {{ADD_RI, R_CX, 0x12345}, "add ecx,0x12345"},
      {{SUB_RI, R_DX, 127}, "sub edx,0x7f"},
      {{AND_RI, R_8, 0xFF}, "and r8d,0xff"},
      {{OR_RI, R_AX, 0x40000000}, "or eax,0x40000000"},
      {{XOR_RI, R_SI, 1}, "xor esi,0x1"},
      {{CMP_RI, R_DI, -128}, "cmp edi,0xffffff80"},
      {{TEST_RI, R_AX, 0x80}, "test eax,0x80"},
      {{ADD_QI, R_SP, 32}, "add rsp,0x20"},
      {{SUB_QI, R_SP, 0x1000}, "sub rsp,0x1000"},
      {{AND_QI, R_SP, -16}, "and rsp,0xfffffffffffffff0"},
      {{SHL_RI, R_AX, 3}, "shl eax,0x3"},
      {{SHR_RI, R_9, 31}, "shr r9d,0x1f"},
      {{SAR_RI, R_CX, 2}, "sar ecx,0x2"},
      {{PUSH_I, 16}, "push 0x10"},
      {{RET_I, 8}, "ret 0x8"},
      {{MOV_RA, R_AX, 0x401000}, "mov eax,DWORD PTR ds:0x401000"},
      {{MOV_AR, 0x7FFFFFF0, R_12}, "mov DWORD PTR ds:0x7ffffff0,r12d"},
      {{CALL_A, 0x402000}, "call QWORD PTR ds:0x402000"},
      {{CMP_QT, R_SP, -0x40}, "cmp rsp,QWORD PTR fs:0xffffffffffffffc0"},
      {{CMP_QT, R_AX, 0x18}, "cmp rax,QWORD PTR fs:0x18"},
      {{CMPPS_XXI, 1, 2, 0}, "cmpeqps xmm1,xmm2"},
      {{SHUFPS_XXI, 0, 0, 0}, "shufps xmm0,xmm0,0x0"},
  };
  put_rows(D, rows);
  expect_rows(rows, disassemble(bytes()));
}

// Covers the forms without memory operands, where a wrong opcode or a wrong operand width would be
// the likely mistake.
TEST_F(EncTemplates, RegisterFormsOfTheRest) {
  // XMM registers are given as plain numbers and general ones by their R_ names, in the order of
  // the printed operands. SETCC_B takes its condition first. The 64-bit shifts use a count of 32
  // because a 32-bit shift would mask that count to 0.
  std::vector<Row> rows = {
      {{ADD_RR, R_AX, R_CX}, "add eax,ecx"},
      {{ADD_QQ, R_AX, R_13}, "add rax,r13"},
      {{SUB_RR, R_12, R_BX}, "sub r12d,ebx"},
      {{AND_RR, R_AX, R_DX}, "and eax,edx"},
      {{OR_RR, R_AX, R_DX}, "or eax,edx"},
      {{XOR_RR, R_AX, R_AX}, "xor eax,eax"},
      {{CMP_RR, R_SI, R_DI}, "cmp esi,edi"},
      {{TEST_RR, R_CX, R_CX}, "test ecx,ecx"},
      {{IMUL_RR, R_AX, R_15}, "imul eax,r15d"},
      {{CDQ}, "cdq"},
      {{IDIV_R, R_CX}, "idiv ecx"},
      {{NEG_R, R_11}, "neg r11d"},
      {{NOT_R, R_AX}, "not eax"},
      {{SHL_RC, R_AX}, "shl eax,cl"},
      {{SHR_RC, R_DX}, "shr edx,cl"},
      {{SAR_RC, R_14}, "sar r14d,cl"},
      {{XCHG_RR, R_DX, R_BX}, "xchg edx,ebx"},
      {{XCHG_QQ, R_8, R_9}, "xchg r8,r9"},
      {{SETCC_B, CC_L, R_AX}, "setl al"},
      {{SETCC_B, CC_AE, R_DI}, "setae dil"},
      {{SETCC_B, CC_P, R_15}, "setp r15b"},
      {{JMP_Q, R_AX}, "jmp rax"},
      {{CALL_Q, R_11}, "call r11"},
      {{POP_Q, R_12}, "pop r12"},
      {{RET}, "ret"},
      {{MOVD_XR, 1, R_AX}, "movd xmm1,eax"},
      {{MOVD_RX, R_9, 14}, "movd r9d,xmm14"},
      {{MOVAPS_XX, 2, 10}, "movaps xmm2,xmm10"},
      {{ADDSS_XX, 0, 1}, "addss xmm0,xmm1"},
      {{SUBSS_XX, 0, 1}, "subss xmm0,xmm1"},
      {{MULSS_XX, 0, 1}, "mulss xmm0,xmm1"},
      {{DIVSS_XX, 0, 1}, "divss xmm0,xmm1"},
      {{ADDPS_XX, 8, 9}, "addps xmm8,xmm9"},
      {{SUBPS_XX, 8, 9}, "subps xmm8,xmm9"},
      {{MULPS_XX, 8, 9}, "mulps xmm8,xmm9"},
      {{DIVPS_XX, 8, 9}, "divps xmm8,xmm9"},
      {{ANDPS_XX, 3, 4}, "andps xmm3,xmm4"},
      {{ANDNPS_XX, 3, 4}, "andnps xmm3,xmm4"},
      {{ORPS_XX, 3, 4}, "orps xmm3,xmm4"},
      {{XORPS_XX, 5, 5}, "xorps xmm5,xmm5"},
      {{UCOMISS_XX, 0, 7}, "ucomiss xmm0,xmm7"},
      {{UNPCKLPS_XX, 0, 1}, "unpcklps xmm0,xmm1"},
      {{MOVMSKPS_RX, R_AX, 1}, "movmskps eax,xmm1"},
      {{CVTSI2SS_XR, 2, R_CX}, "cvtsi2ss xmm2,ecx"},
      {{CVTTSS2SI_RX, R_DX, 3}, "cvttss2si edx,xmm3"},
      {{CVTTPS2DQ_XX, 9, 1}, "cvttps2dq xmm9,xmm1"},
      {{CVTDQ2PS_XX, 1, 12}, "cvtdq2ps xmm1,xmm12"},
      {{COMISS_XX, 8, 2}, "comiss xmm8,xmm2"},
      {{SHR_QI, R_10, 32}, "shr r10,0x20"},
      {{SHL_QI, R_SI, 32}, "shl rsi,0x20"},
      {{OR_QQ, R_DI, R_9}, "or rdi,r9"},
      {{SBB_RR, R_13, R_13}, "sbb r13d,r13d"},
      {{STC}, "stc"},
      {{INT3}, "int3"},
  };
  put_rows(D, rows);
  // A wrong instruction length would also disturb the rows after it, so look at the first failing
  // row first.
  expect_rows(rows, disassemble(bytes()));
}

}  // namespace
