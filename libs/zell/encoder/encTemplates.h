// The instruction templates of the encoder, declared once.
//
// A put names a template and gives its argument words; the template fixes the
// instruction and the kind of each operand, and each kind takes its words from
// the put in order. x86-64 forms only: 32-bit operations (R32, M32) for the
// runtime's 32-bit fields and values, 64-bit ones (R64, M64) for addresses and
// the stack. Memory operands address [base + disp] or [base + index << scale +
// disp] with 64-bit registers; absolute addresses and label addresses are 32-bit
// words and must lie in the low 2 GiB. The directives (D_*) lay out sections,
// labels and data.
#pragma once

#include <cstdint>

enum EncKind : uint8_t {
  K_NONE,
  K_R8,    // byte register 0..15 (spl, bpl, sil, dil for 4..7)
  K_R32,   // register 0..15, 32-bit
  K_R64,   // register 0..15, 64-bit
  K_X,     // xmm 0..15
  K_CL,    // the shift count register (no word)
  K_M8,    // base register, displacement: two words
  K_M32,
  K_M64,
  K_M128,
  K_MI32,  // base, index, scale shift 0..3, displacement: four words
  K_MI64,
  K_MA32,  // absolute address below 2 GiB: one word
  K_MA64,
  K_MT64,  // thread-local memory: a signed offset from the thread pointer (fs), one word
  K_MP32,  // memory at a PC label (addressed relative to the instruction)
  K_MP128,
  K_I8,    // immediate -128..127
  K_I32,   // immediate, 32 bits
  K_CC,    // condition code 0..15, choosing the instruction (no operand)
  K_LPC,   // branch target: a PC label
  K_LF,    // branch target: the next definition of local label 1..9
  K_LB,    // branch target: the last definition of local label 1..9
  K_LG,    // branch target: a global label
  K_IPC,   // the address of a PC label as a 32-bit immediate
  K_KIND_COUNT
};

constexpr int enc_kind_words(EncKind k) {
  switch (k) {
    case K_NONE:
    case K_CL:
      return 0;
    case K_M8:
    case K_M32:
    case K_M64:
    case K_M128:
      return 2;
    case K_MI32:
    case K_MI64:
      return 4;
    default:
      return 1;
  }
}

// X(name, asmjit instruction, operand kinds). Directives have instruction None
// and one word; templates with K_CC take the instruction from the condition.
#define ZELL_ENC_TEMPLATES(X)                  \
  X(D_SECTION, None, K_I32, K_NONE, K_NONE)    \
  X(D_ALIGN, None, K_I32, K_NONE, K_NONE)      \
  X(D_PCLABEL, None, K_I32, K_NONE, K_NONE)    \
  X(D_LOCAL, None, K_I32, K_NONE, K_NONE)      \
  X(D_GLOBAL, None, K_I32, K_NONE, K_NONE)     \
  X(D_DD, None, K_I32, K_NONE, K_NONE)         \
  X(D_DB, None, K_I32, K_NONE, K_NONE)         \
  X(D_DDPC, None, K_I32, K_NONE, K_NONE)       \
  X(MOV_RR, Mov, K_R32, K_R32, K_NONE)         \
  X(MOV_QQ, Mov, K_R64, K_R64, K_NONE)         \
  X(MOV_RM, Mov, K_R32, K_M32, K_NONE)         \
  X(MOV_MR, Mov, K_M32, K_R32, K_NONE)         \
  X(MOV_QM, Mov, K_R64, K_M64, K_NONE)         \
  X(MOV_MQ, Mov, K_M64, K_R64, K_NONE)         \
  X(MOV_RI, Mov, K_R32, K_I32, K_NONE)         \
  X(MOV_MI, Mov, K_M32, K_I32, K_NONE)         \
  X(MOV_RA, Mov, K_R32, K_MA32, K_NONE)        \
  X(MOV_AR, Mov, K_MA32, K_R32, K_NONE)        \
  X(MOV_RX, Mov, K_R32, K_MI32, K_NONE)        \
  X(MOV_XR, Mov, K_MI32, K_R32, K_NONE)        \
  X(MOV_RP, Mov, K_R32, K_MP32, K_NONE)        \
  X(MOV_RL, Mov, K_R32, K_IPC, K_NONE)         \
  X(MOV_MB, Mov, K_M8, K_R8, K_NONE)           \
  X(MOVZX_RB, Movzx, K_R32, K_R8, K_NONE)      \
  X(MOVZX_RMB, Movzx, K_R32, K_M8, K_NONE)     \
  X(LEA_QM, Lea, K_R64, K_M64, K_NONE)         \
  X(LEA_QX, Lea, K_R64, K_MI64, K_NONE)        \
  X(ADD_RR, Add, K_R32, K_R32, K_NONE)         \
  X(ADD_RI, Add, K_R32, K_I32, K_NONE)         \
  X(ADD_RM, Add, K_R32, K_M32, K_NONE)         \
  X(ADD_QQ, Add, K_R64, K_R64, K_NONE)         \
  X(ADD_QI, Add, K_R64, K_I32, K_NONE)         \
  X(SUB_RR, Sub, K_R32, K_R32, K_NONE)         \
  X(SUB_RI, Sub, K_R32, K_I32, K_NONE)         \
  X(SUB_RM, Sub, K_R32, K_M32, K_NONE)         \
  X(SUB_QI, Sub, K_R64, K_I32, K_NONE)         \
  X(AND_RR, And, K_R32, K_R32, K_NONE)         \
  X(AND_RI, And, K_R32, K_I32, K_NONE)         \
  X(AND_QI, And, K_R64, K_I32, K_NONE)         \
  X(OR_RR, Or, K_R32, K_R32, K_NONE)           \
  X(OR_RI, Or, K_R32, K_I32, K_NONE)           \
  X(XOR_RR, Xor, K_R32, K_R32, K_NONE)         \
  X(XOR_RI, Xor, K_R32, K_I32, K_NONE)         \
  X(CMP_RR, Cmp, K_R32, K_R32, K_NONE)         \
  X(CMP_RI, Cmp, K_R32, K_I32, K_NONE)         \
  X(CMP_RM, Cmp, K_R32, K_M32, K_NONE)         \
  X(CMP_MI, Cmp, K_M32, K_I32, K_NONE)         \
  X(CMP_QT, Cmp, K_R64, K_MT64, K_NONE)        \
  X(TEST_RR, Test, K_R32, K_R32, K_NONE)       \
  X(TEST_RI, Test, K_R32, K_I32, K_NONE)       \
  X(TEST_MI, Test, K_M32, K_I32, K_NONE)       \
  X(INC_M, Inc, K_M32, K_NONE, K_NONE)         \
  X(DEC_M, Dec, K_M32, K_NONE, K_NONE)         \
  X(IMUL_RR, Imul, K_R32, K_R32, K_NONE)       \
  X(CDQ, Cdq, K_NONE, K_NONE, K_NONE)          \
  X(IDIV_R, Idiv, K_R32, K_NONE, K_NONE)       \
  X(NEG_R, Neg, K_R32, K_NONE, K_NONE)         \
  X(NOT_R, Not, K_R32, K_NONE, K_NONE)         \
  X(SHL_RC, Shl, K_R32, K_CL, K_NONE)          \
  X(SHR_RC, Shr, K_R32, K_CL, K_NONE)          \
  X(SAR_RC, Sar, K_R32, K_CL, K_NONE)          \
  X(SHL_RI, Shl, K_R32, K_I8, K_NONE)          \
  X(SHR_RI, Shr, K_R32, K_I8, K_NONE)          \
  X(SAR_RI, Sar, K_R32, K_I8, K_NONE)          \
  X(XCHG_RR, Xchg, K_R32, K_R32, K_NONE)       \
  X(XCHG_QQ, Xchg, K_R64, K_R64, K_NONE)       \
  X(SETCC_B, None, K_CC, K_R8, K_NONE)         \
  X(JCC_PC, None, K_CC, K_LPC, K_NONE)         \
  X(JCC_LF, None, K_CC, K_LF, K_NONE)          \
  X(JCC_LB, None, K_CC, K_LB, K_NONE)          \
  X(JMP_PC, Jmp, K_LPC, K_NONE, K_NONE)        \
  X(JMP_LF, Jmp, K_LF, K_NONE, K_NONE)         \
  X(JMP_LB, Jmp, K_LB, K_NONE, K_NONE)         \
  X(JMP_G, Jmp, K_LG, K_NONE, K_NONE)          \
  X(JMP_Q, Jmp, K_R64, K_NONE, K_NONE)         \
  X(CALL_PC, Call, K_LPC, K_NONE, K_NONE)      \
  X(CALL_G, Call, K_LG, K_NONE, K_NONE)        \
  X(CALL_Q, Call, K_R64, K_NONE, K_NONE)       \
  X(CALL_A, Call, K_MA64, K_NONE, K_NONE)      \
  X(PUSH_Q, Push, K_R64, K_NONE, K_NONE)       \
  X(PUSH_I, Push, K_I32, K_NONE, K_NONE)       \
  X(POP_Q, Pop, K_R64, K_NONE, K_NONE)         \
  X(RET, Ret, K_NONE, K_NONE, K_NONE)          \
  X(RET_I, Ret, K_I32, K_NONE, K_NONE)         \
  X(MOVD_XR, Movd, K_X, K_R32, K_NONE)         \
  X(MOVD_RX, Movd, K_R32, K_X, K_NONE)         \
  X(MOVSS_XX, Movss, K_X, K_X, K_NONE)         \
  X(MOVSS_XM, Movss, K_X, K_M32, K_NONE)       \
  X(MOVSS_MX, Movss, K_M32, K_X, K_NONE)       \
  X(MOVSS_XP, Movss, K_X, K_MP32, K_NONE)      \
  X(MOVAPS_XX, Movaps, K_X, K_X, K_NONE)       \
  X(MOVAPS_XM, Movaps, K_X, K_M128, K_NONE)    \
  X(MOVAPS_MX, Movaps, K_M128, K_X, K_NONE)    \
  X(MOVAPS_XP, Movaps, K_X, K_MP128, K_NONE)   \
  X(MOVUPS_XM, Movups, K_X, K_M128, K_NONE)    \
  X(MOVUPS_MX, Movups, K_M128, K_X, K_NONE)    \
  X(ADDSS_XX, Addss, K_X, K_X, K_NONE)         \
  X(SUBSS_XX, Subss, K_X, K_X, K_NONE)         \
  X(MULSS_XX, Mulss, K_X, K_X, K_NONE)         \
  X(DIVSS_XX, Divss, K_X, K_X, K_NONE)         \
  X(ADDPS_XX, Addps, K_X, K_X, K_NONE)         \
  X(SUBPS_XX, Subps, K_X, K_X, K_NONE)         \
  X(MULPS_XX, Mulps, K_X, K_X, K_NONE)         \
  X(DIVPS_XX, Divps, K_X, K_X, K_NONE)         \
  X(ANDPS_XX, Andps, K_X, K_X, K_NONE)         \
  X(ANDNPS_XX, Andnps, K_X, K_X, K_NONE)       \
  X(ORPS_XX, Orps, K_X, K_X, K_NONE)           \
  X(XORPS_XX, Xorps, K_X, K_X, K_NONE)         \
  X(UCOMISS_XX, Ucomiss, K_X, K_X, K_NONE)     \
  X(CMPPS_XXI, Cmpps, K_X, K_X, K_I8)          \
  X(SHUFPS_XXI, Shufps, K_X, K_X, K_I8)        \
  X(UNPCKLPS_XX, Unpcklps, K_X, K_X, K_NONE)   \
  X(MOVMSKPS_RX, Movmskps, K_R32, K_X, K_NONE) \
  X(CVTSI2SS_XR, Cvtsi2ss, K_X, K_R32, K_NONE) \
  X(CVTTSS2SI_RX, Cvttss2si, K_R32, K_X, K_NONE) \
  X(CVTTPS2DQ_XX, Cvttps2dq, K_X, K_X, K_NONE) \
  X(CVTDQ2PS_XX, Cvtdq2ps, K_X, K_X, K_NONE)   \
  X(COMISS_XX, Comiss, K_X, K_X, K_NONE)       \
  X(SHR_QI, Shr, K_R64, K_I8, K_NONE)          \
  X(SHL_QI, Shl, K_R64, K_I8, K_NONE)          \
  X(OR_QQ, Or, K_R64, K_R64, K_NONE)           \
  X(SBB_RR, Sbb, K_R32, K_R32, K_NONE)         \
  X(STC, Stc, K_NONE, K_NONE, K_NONE)          \
  X(INT3, Int3, K_NONE, K_NONE, K_NONE)

enum EncTemplate : uint16_t {
#define ZELL_ENC_ENUM(name, inst, k1, k2, k3) name,
  ZELL_ENC_TEMPLATES(ZELL_ENC_ENUM)
#undef ZELL_ENC_ENUM
  ENC_TEMPLATE_COUNT
};

struct EncTemplateKinds {
  EncKind kinds[3];
  int words;  // argument words a put of the template carries
};

inline constexpr EncTemplateKinds ENC_TEMPLATE_KINDS[ENC_TEMPLATE_COUNT] = {
#define ZELL_ENC_KINDS(name, inst, k1, k2, k3) \
  {{k1, k2, k3}, enc_kind_words(k1) + enc_kind_words(k2) + enc_kind_words(k3)},
    ZELL_ENC_TEMPLATES(ZELL_ENC_KINDS)
#undef ZELL_ENC_KINDS
};

// The x86 condition codes of K_CC, in the processor's own numbering.
enum EncCond : int32_t {
  CC_O, CC_NO, CC_B, CC_AE, CC_E, CC_NE, CC_BE, CC_A, CC_S, CC_NS, CC_P, CC_NP, CC_L, CC_GE, CC_LE, CC_G,
};

// Register numbers of the x86-64 encoding.
enum EncReg : int32_t {
  R_AX, R_CX, R_DX, R_BX, R_SP, R_BP, R_SI, R_DI, R_8, R_9, R_10, R_11, R_12, R_13, R_14, R_15,
};
