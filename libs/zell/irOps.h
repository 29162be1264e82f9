// The opcodes of the SSA intermediate representation, declared once.
//
// Each row gives the mnemonic the IR dump prints, the operand class (which of
// a, b and c name registers: it drives renaming, liveness and the dump), the
// dump form, whether the instruction defines register a (the others only read
// it), whether it allocates from or calls into the script runtime and so reads
// register 0 (the VM pointer), and whether the back end accepts it. Everything
// that depends on an opcode reads this table; nothing switches on opcodes for
// these facts.
#pragma once

#include <cstdint>

// Which instruction fields are registers.
enum IROperands : uint8_t {
  IRO_NONE,  // no register operand
  IRO_AB,    // registers a and b; c an offset or unused
  IRO_AIMM,  // register a and a 32-bit immediate
  IRO_ABC,   // registers a, b and c
};

// How the dump prints the operands.
enum IRForm : uint8_t {
  IRF_BARE,   // the mnemonic alone
  IRF_CLOS,   // the immediate as an int
  IRF_STORE,  // [va+c], vb
  IRF_KILL,   // [va+imm]
  IRF_A,      // va
  IRF_LOAD,   // va, [vb+c]
  IRF_LABEL,  // va, #imm
  IRF_AB,     // va, vb
  IRF_ABC,    // va, vb, vc
  IRF_FLOAT,  // va, imm as a float
  IRF_CINT,   // va, imm in decimal and as a pointer
  IRF_TEXT,   // va, the text's address
  IRF_IMM,    // va, imm in decimal
  IRF_HEX,    // va, imm in hexadecimal
  IRF_THRW,   // the message text quoted
  IRF_SLOC,   // the node's module path quoted, line and column
};

// X(name, operands, form, defines a, reads the VM, accepted by the back end)
#define ZELL_IR_OPS(X)                       \
  X(NOP, IRO_NONE, IRF_BARE, 0, 0, 1)        \
  X(CLOS, IRO_NONE, IRF_CLOS, 0, 0, 1)       \
  X(STI, IRO_AB, IRF_STORE, 0, 0, 1)         \
  X(STF, IRO_AB, IRF_STORE, 0, 0, 1)         \
  X(STV, IRO_AB, IRF_STORE, 0, 0, 1)         \
  X(STD, IRO_AB, IRF_STORE, 0, 0, 1)         \
  X(KILD, IRO_AIMM, IRF_KILL, 0, 0, 1)       \
  X(KILR, IRO_AIMM, IRF_KILL, 0, 0, 1)       \
  X(DELR, IRO_AIMM, IRF_A, 0, 0, 1)          \
  X(LDI, IRO_AB, IRF_LOAD, 1, 0, 1)          \
  X(LDF, IRO_AB, IRF_LOAD, 1, 0, 1)          \
  X(LDV, IRO_AB, IRF_LOAD, 1, 0, 1)          \
  X(LDD, IRO_AB, IRF_LOAD, 1, 0, 1)          \
  X(GLOB, IRO_AIMM, IRF_LABEL, 1, 1, 0)      \
  X(MOV, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(SETD, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CFLP, IRO_AIMM, IRF_FLOAT, 1, 0, 1)      \
  X(CINT, IRO_AIMM, IRF_CINT, 1, 0, 1)       \
  X(CLBL, IRO_AIMM, IRF_LABEL, 1, 0, 1)      \
  X(CSTR, IRO_AIMM, IRF_TEXT, 1, 1, 1)       \
  X(CNUL, IRO_AIMM, IRF_A, 1, 0, 1)          \
  X(ZR4F, IRO_AIMM, IRF_A, 1, 0, 1)          \
  X(NEWT, IRO_AIMM, IRF_IMM, 1, 1, 1)        \
  X(NEWA, IRO_AIMM, IRF_IMM, 1, 1, 1)        \
  X(TNEW, IRO_ABC, IRF_ABC, 0, 0, 1)         \
  X(TSET, IRO_ABC, IRF_ABC, 0, 0, 1)         \
  X(TGET, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(APND, IRO_AB, IRF_AB, 0, 0, 1)           \
  X(AIND, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(ALEN, IRO_AB, IRF_AB, 1, 0, 0)           \
  X(TEST, IRO_AIMM, IRF_A, 0, 0, 1)          \
  X(TSTI, IRO_AIMM, IRF_HEX, 0, 0, 1)        \
  X(SETB, IRO_AIMM, IRF_A, 1, 0, 1)          \
  X(NOT, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(BOOL, IRO_AB, IRF_AB, 1, 0, 1)           \
  X(CIEQ, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CFEQ, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CVEQ, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CDEQ, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CREQ, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CIS, IRO_AIMM, IRF_HEX, 0, 0, 1)         \
  X(ORTP, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CILE, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CFLE, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CSLE, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CILT, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CFLT, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CSLT, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(CCAT, IRO_ABC, IRF_ABC, 1, 1, 1)         \
  X(UNPL, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(ADDI, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(ADDC, IRO_ABC, IRF_ABC, 1, 0, 0)         \
  X(ADDF, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(ADDV, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(SUBI, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(SUBB, IRO_ABC, IRF_ABC, 1, 0, 0)         \
  X(SUBF, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(SUBV, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(MULI, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(MULF, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(MULV, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(DIVI, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(DIVF, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(DIVV, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(REMI, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(REMF, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(REMV, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(ORI, IRO_ABC, IRF_ABC, 1, 0, 1)          \
  X(ORV, IRO_ABC, IRF_ABC, 1, 0, 1)          \
  X(XORI, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(XORV, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(ANDI, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(ANDV, IRO_ABC, IRF_ABC, 1, 0, 1)         \
  X(SHL, IRO_ABC, IRF_ABC, 1, 0, 1)          \
  X(SHR, IRO_ABC, IRF_ABC, 1, 0, 1)          \
  X(SAR, IRO_ABC, IRF_ABC, 1, 0, 1)          \
  X(INC, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(DEC, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(BNOT, IRO_AB, IRF_AB, 1, 0, 1)           \
  X(NEGI, IRO_AB, IRF_AB, 1, 0, 1)           \
  X(NEGF, IRO_AB, IRF_AB, 1, 0, 1)           \
  X(NEGV, IRO_AB, IRF_AB, 1, 0, 1)           \
  X(DRET, IRO_AIMM, IRF_A, 1, 0, 1)          \
  X(VARG, IRO_AIMM, IRF_IMM, 1, 0, 1)        \
  X(DARG, IRO_NONE, IRF_BARE, 0, 0, 1)       \
  X(PREP, IRO_NONE, IRF_BARE, 0, 0, 1)       \
  X(PSHI, IRO_AIMM, IRF_A, 0, 0, 1)          \
  X(PSHA, IRO_AIMM, IRF_A, 0, 0, 1)          \
  X(PSHF, IRO_AIMM, IRF_A, 0, 0, 1)          \
  X(PSHD, IRO_AIMM, IRF_A, 0, 0, 1)          \
  X(PASI, IRO_AIMM, IRF_IMM, 0, 0, 1)        \
  X(PASA, IRO_AIMM, IRF_IMM, 0, 0, 1)        \
  X(PASV, IRO_AIMM, IRF_IMM, 0, 0, 1)        \
  X(CALL, IRO_AIMM, IRF_IMM, 0, 0, 1)        \
  X(CALN, IRO_AIMM, IRF_IMM, 0, 0, 1)        \
  X(GETI, IRO_AIMM, IRF_IMM, 1, 0, 1)        \
  X(GETV, IRO_AIMM, IRF_IMM, 1, 0, 1)        \
  X(GETD, IRO_AIMM, IRF_IMM, 1, 0, 0)        \
  X(THRW, IRO_NONE, IRF_THRW, 0, 0, 1)       \
  X(SLOC, IRO_NONE, IRF_SLOC, 0, 0, 1)       \
  X(D2I, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(D2F, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(D2V, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(I2D, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(F2D, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(V2D, IRO_AB, IRF_AB, 1, 1, 1)            \
  X(F2V, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(I2F, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(I2V, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(F2I, IRO_AB, IRF_AB, 1, 0, 1)            \
  X(D2S, IRO_AB, IRF_AB, 1, 1, 1)            \
  X(DRAW, IRO_AB, IRF_AB, 1, 0, 1)           \
  X(DISP, IRO_AIMM, IRF_IMM, 0, 0, 1)        \
  X(NOBJ, IRO_AIMM, IRF_IMM, 1, 1, 1)        \
  X(FOBJ, IRO_AIMM, IRF_IMM, 0, 1, 1)

enum IROp : uint16_t {
#define ZELL_IR_ENUM(name, operands, form, defines, readsVM, accepted) name,
  ZELL_IR_OPS(ZELL_IR_ENUM)
#undef ZELL_IR_ENUM
  IR_OP_COUNT
};
static_assert(IR_OP_COUNT == 115 && FOBJ == 114 && D2I == 100 && PSHI == 86);

struct IROpInfo {
  const char* mnemonic;
  IROperands operands;
  IRForm form;
  bool defines;   // a is written, not read
  bool readsVM;   // register 0 is read too
  bool accepted;  // the back end emits it
};

inline constexpr IROpInfo IR_OP_INFO[IR_OP_COUNT] = {
#define ZELL_IR_INFO(name, operands, form, defines, readsVM, accepted) \
  {#name, operands, form, defines != 0, readsVM != 0, accepted != 0},
    ZELL_IR_OPS(ZELL_IR_INFO)
#undef ZELL_IR_INFO
};

inline bool ir_op_valid(int op) { return op >= 0 && op < IR_OP_COUNT; }
