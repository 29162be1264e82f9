// The VM's register instruction set. R[n] is register n of the running frame
// (R[0] is `this`), K[n] the function's literal n; an RK operand is a literal when
// its flag bit is set in `x` (SQ_XK_B for b, SQ_XK_C for c). Jump offsets are
// signed 32-bit values spread over b and c, relative to the next instruction.
#pragma once
#include <cstdint>

#define SQ_OPCODES(X)                                                                  \
  X(LOADK)       /* R[a] = K[b]                                                   */   \
  X(LOADINT)     /* R[a] = sbx                                                    */   \
  X(LOADNULLS)   /* R[a .. a+b-1] = null                                          */   \
  X(LOADBOOL)    /* R[a] = b != 0                                                 */   \
  X(LOADROOT)    /* R[a] = the closure's root table                               */   \
  X(MOVE)        /* R[a] = R[b]                                                   */   \
  X(GETOUTER)    /* R[a] = outer[b]                                               */   \
  X(SETOUTER)    /* outer[a] = R[b]                                               */   \
  X(NEWTABLE)    /* R[a] = {} sized for b slots                                   */   \
  X(NEWARRAY)    /* R[a] = [] with room for b items                               */   \
  X(APPEND)      /* R[a].append(RK b)                                             */   \
  X(NEWSLOT)     /* R[a][RK b] <- RK c                                            */   \
  X(GET)         /* R[a] = R[b][RK c]; x bit SQ_X_SELF: R[a+1] = R[b] first       */   \
  X(SET)         /* R[a][RK b] = RK c                                             */   \
  X(GETVAR)      /* R[a] = this[K[c]], falling back to the root table; b caches   */   \
                 /* the table node where the name was found last                  */   \
  X(SETVAR)      /* this[K[b]] = RK c, falling back to the root table; a caches   */   \
                 /* the instance's member node where the name was found last     */   \
  X(DELETE)      /* R[a] = delete R[b][RK c]                                      */   \
  X(ADD) X(SUB) X(MUL) X(DIV) X(MOD)            /* R[a] = RK b op RK c           */   \
  X(BAND) X(BOR) X(BXOR) X(SHL) X(SHR) X(USHR)  /* R[a] = RK b op RK c           */   \
  X(EQ) X(NE) X(LT) X(LE) X(GT) X(GE) X(CMP3)  /* R[a] = RK b op RK c            */   \
  X(IN)          /* R[a] = RK b in R[c]                                           */   \
  X(INSTANCEOF)  /* R[a] = R[b] instanceof R[c]                                   */   \
  X(NOT)         /* R[a] = !R[b]                                                  */   \
  X(NEG)         /* R[a] = -R[b]                                                  */   \
  X(BNOT)        /* R[a] = ~R[b]                                                  */   \
  X(TYPEOF)      /* R[a] = typeof R[b]                                            */   \
  X(CLONE)       /* R[a] = clone R[b]                                             */   \
  X(JMP)         /* ip += sbx                                                     */   \
  X(JZ)          /* if R[a] is false: ip += sbx                                   */   \
  X(JNZ)         /* if R[a] is true: ip += sbx                                    */   \
  X(JCMP)        /* if !(R[a] op(x) RK b-in-c) jump: fused compare, see below     */   \
  X(CLOSURE)     /* R[a] = closure of function b, defaults from R[c]...           */   \
  X(CALL)        /* R[a] = R[b](R[b+1] .. R[b+c]); x bit 0: no result             */   \
  X(TAILCALL)    /* return R[b](R[b+1] .. R[b+c])                                 */   \
  X(RETURN)      /* return R[a] (x = 1) or null (x = 0)                           */   \
  X(YIELD)       /* suspend the generator giving R[a] (x = 1) or null             */   \
  X(RESUME)      /* R[a] = resume R[b]                                            */   \
  X(FOREACH)     /* R[a] container, R[a+1] position, R[a+2] key, R[a+3] value;    */   \
                 /* advance or jump sbx at the end                                */   \
  X(POSTFOREACH) /* jump sbx when the generator in R[a] died during FOREACH       */   \
  X(PUSHTRAP)    /* handler at ip + sbx receives the exception in R[a]            */   \
  X(POPTRAP)     /* drop the innermost handler                                    */   \
  X(THROW)       /* throw R[a]                                                    */   \
  X(NEWCLASS)    /* R[a] = class extends R[b] (x bit 0) attributes R[c] (x bit 1) */   \
  X(NEWMEMBER)   /* R[a] member R[b] = R[b+1], attrs R[b+2]; x bit 0 static       */   \
  X(GETBASE)     /* R[a] = base class of the running method's class               */   \
  X(CLOSE)       /* close the outers of registers >= a                            */

enum SQOpcode : uint8_t {
#define SQ_OP_ENUM(name) OP_##name,
  SQ_OPCODES(SQ_OP_ENUM)
#undef SQ_OP_ENUM
      OP_COUNT
};

enum : uint8_t { SQ_XK_B = 1, SQ_XK_C = 2 };
// GET: the object is also a method call's `this`, in the register after the result.
enum : uint8_t { SQ_X_SELF = 4 };

// JCMP: the comparison kind lives in x's upper bits, the jump offset in c (16-bit
// signed), b is the right operand (literal when x bit SQ_XK_B).
enum : uint8_t { SQ_JCMP_LT = 0, SQ_JCMP_LE, SQ_JCMP_GT, SQ_JCMP_GE, SQ_JCMP_EQ, SQ_JCMP_NE };

struct SQInstruction {
  uint8_t op;
  uint8_t x;
  uint16_t a;
  uint16_t b;
  uint16_t c;
};

inline int32_t sq_sbx(const SQInstruction& i) { return int32_t(uint32_t(i.b) | (uint32_t(i.c) << 16)); }
inline void sq_setsbx(SQInstruction& i, int32_t v) {
  i.b = uint16_t(uint32_t(v) & 0xFFFF);
  i.c = uint16_t(uint32_t(v) >> 16);
}

const char* sq_opname(int op);
