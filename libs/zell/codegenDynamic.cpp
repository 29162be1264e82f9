// Operations with a dynamic operand: a run-time test of the type tag (one
// operand's tag, or the union of both) chooses an arm per static type, and
// each arm converts its operands with checked conversions and does the
// operation at that width. Arithmetic ends with one branch per arm; equality
// and relational operators join their arms into one bool.
#include "zell/codegenUtil.h"
#include "zell/funcType.h"
#include "zell/staticType.h"

namespace {

constexpr uint32_t TAG_INT = 16, TAG_FLOAT = 64, TAG_STRING = 128, TAG_VEC4F = 256;

uint32_t tag_bit(uint32_t t) { return t == RST_VEC4F ? TAG_VEC4F : t == RST_FLOAT ? TAG_FLOAT : TAG_INT; }

IROp dynamic_to(uint32_t t) { return t == RST_VEC4F ? D2V : t == RST_FLOAT ? D2F : t == RST_STRING ? D2S : D2I; }

// The tag a dynamic value must carry to equal a static value of type t.
uint32_t equality_tag(uint32_t t) {
  switch (RST_PTYPE(t)) {
    case RSTP_FUNCTION: return RST_FUNCTION;
    case RSTP_CLASS: return RST_CLASS;
    case RSTP_INSTANCE: return RST_INSTANCE;
  }
  return t;
}

}  // namespace

int CodeGen::openTest(IROp op, uint16_t tested, uint32_t mask, AstNode* node) {
  emitImm(op, tested, mask);
  int t = newBlock(), f = newBlock();
  branch(t, f);
  startBlock(t, node);
  return f;
}

uint16_t CodeGen::armOperand(uint16_t r, uint32_t t) {
  if (regType(r) != RST_DYNAMIC) return widen(r, t);
  uint16_t d = newVReg(t);
  emit(dynamic_to(t), d, r);
  return d;
}

uint16_t CodeGen::joinBools(const RValueBranch* arms, int n, AstNode* node) {
  if (n == 1) return arms[0].reg;
  int join = newBlock();
  for (int i = 0; i < n; i++) joinInto(join, arms[i].block);
  startBlock(join, node);
  uint16_t phi = newVReg(RST_BOOL);
  for (int i = 0; i < n; i++) addPhi(phi, arms[i].block, arms[i].reg);
  return phi;
}

// Arms by the static operand's type: vec4f only vec4f; float vec4f or float;
// int (and a second dynamic) vec4f, float or int. Bitwise operators have no
// float arm, and with a static int no test at all.
bool CodeGen::genDynamicArith(RValue& out, TokenKind k, uint16_t l, uint16_t r, AstNode* node) {
  const bool bitwise = k == TokenKind::BIT_OR || k == TokenKind::BIT_XOR || k == TokenKind::BIT_AND;
  const uint32_t L = regType(l), R = regType(r);
  const uint32_t S = L == RST_DYNAMIC ? R : L;
  uint32_t arms[3];
  int n = 0;
  switch (S) {
    case RST_VEC4F: arms[n++] = RST_VEC4F; break;
    case RST_FLOAT:
      if (bitwise) break;
      arms[n++] = RST_VEC4F;
      arms[n++] = RST_FLOAT;
      break;
    case RST_INT:
    case RST_DYNAMIC:
      if (!bitwise || S == RST_DYNAMIC) arms[n++] = RST_VEC4F;
      if (!bitwise) arms[n++] = RST_FLOAT;
      arms[n++] = RST_INT;
      break;
  }
  if (!n) {
    reportIR(node, bitwise ? "both operands must be int or vec4f" : "codegen: unexpected BinOp types %08X %08X", L, R);
    return false;
  }
  const bool both = S == RST_DYNAMIC;
  uint16_t tested = L == RST_DYNAMIC ? l : r;
  if (both) {
    tested = newVReg(RST_INT);
    emit(ORTP, tested, l, r);
  }
  for (int i = 0; i < n; i++) {
    const bool last = i == n - 1 && !both;
    const int f = last ? -1 : openTest(both ? TSTI : CIS, tested, tag_bit(arms[i]), node);
    uint16_t a = armOperand(l, arms[i]), b = armOperand(r, arms[i]);
    uint16_t d = newVReg(arms[i]);
    emit(arith_op(k, arms[i]), d, a, b);
    addValue(out, d, node);
    if (f >= 0) startBlock(f, node);
  }
  if (both)
    emitPtr(THRW, IR_NOREG,
            bitwise ? "invalid dynamic type in bitwise operation" : "invalid dynamic type in arithmetic operation");
  return true;
}

// == with a dynamic operand; the caller adds NOT for !=.
uint16_t CodeGen::genDynamicEquals(uint16_t l, uint16_t r, AstNode* node) {
  uint16_t e = newVReg(RST_BOOL);
  if (regType(l) == RST_DYNAMIC && regType(r) == RST_DYNAMIC) {
    emit(CDEQ, e, l, r);
    return e;
  }
  const uint16_t d = regType(l) == RST_DYNAMIC ? l : r, s = d == l ? r : l;
  const uint32_t S = regType(s);
  RValueBranch arms[3];
  int n = 0;
  auto compare = [&](IROp op, uint32_t t) {
    uint16_t a = armOperand(d, t), b = armOperand(s, t);
    uint16_t c = newVReg(RST_BOOL);
    emit(op, c, a, b);
    arms[n++] = RValueBranch{curBlock, c};
  };
  int f;
  if (S == RST_VEC4F) {
    f = openTest(CIS, d, TAG_VEC4F, node);
    compare(CVEQ, RST_VEC4F);
  } else if (S == RST_FLOAT) {
    f = openTest(CIS, d, TAG_FLOAT | TAG_INT, node);
    compare(CFEQ, RST_FLOAT);
  } else if (S == RST_INT) {
    f = openTest(CIS, d, TAG_FLOAT, node);
    compare(CFEQ, RST_FLOAT);
    startBlock(f, node);
    f = openTest(CIS, d, TAG_INT, node);
    compare(CIEQ, RST_INT);
  } else {
    f = openTest(CIS, d, equality_tag(S), node);
    uint16_t c = newVReg(RST_BOOL);
    emit(CREQ, c, d, s);
    arms[n++] = RValueBranch{curBlock, c};
  }
  startBlock(f, node);
  arms[n++] = RValueBranch{curBlock, constReg(RST_BOOL, 0)};
  return joinBools(arms, n, node);
}

// < or <= (lt) after the swap of > and >=, with a dynamic operand and no
// string or float one: a dynamic against an int is compared as floats when it
// holds a float, else as ints; two dynamics as strings, floats or ints by the
// union of their tags.
uint16_t CodeGen::genDynamicRelational(bool lt, uint16_t l, uint16_t r, AstNode* node) {
  const bool both = regType(l) == RST_DYNAMIC && regType(r) == RST_DYNAMIC;
  uint16_t tested = regType(l) == RST_DYNAMIC ? l : r;
  if (both) {
    tested = newVReg(RST_INT);
    emit(ORTP, tested, l, r);
  }
  static const uint32_t BOTH_ARMS[] = {RST_STRING, RST_FLOAT, RST_INT};
  static const uint32_t ONE_ARMS[] = {RST_FLOAT, RST_INT};
  const uint32_t* types = both ? BOTH_ARMS : ONE_ARMS;
  const int n = both ? 3 : 2;
  RValueBranch arms[3];
  for (int i = 0; i < n; i++) {
    const uint32_t t = types[i];
    const int f = i == n - 1 ? -1 : openTest(both ? TSTI : CIS, tested, t == RST_STRING ? TAG_STRING : TAG_FLOAT, node);
    uint16_t a = armOperand(l, t), b = armOperand(r, t);
    uint16_t c = newVReg(RST_BOOL);
    const IROp op = t == RST_STRING ? (lt ? CSLT : CSLE) : t == RST_FLOAT ? (lt ? CFLT : CFLE) : (lt ? CILT : CILE);
    emit(op, c, a, b);
    arms[i] = RValueBranch{curBlock, c};
    if (f >= 0) startBlock(f, node);
  }
  return joinBools(arms, n, node);
}

void CodeGen::genDynamicNegation(RValue& out, uint16_t v, AstNode* node) {
  static const uint32_t ARMS[] = {RST_VEC4F, RST_FLOAT, RST_INT};
  for (uint32_t t : ARMS) {
    const int f = t == RST_INT ? -1 : openTest(CIS, v, tag_bit(t), node);
    uint16_t a = armOperand(v, t);
    uint16_t d = newVReg(t);
    emit(t == RST_VEC4F ? NEGV : t == RST_FLOAT ? NEGF : NEGI, d, a);
    addValue(out, d, node);
    if (f >= 0) startBlock(f, node);
  }
}
