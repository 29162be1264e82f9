// Lowering of expressions into r-values: one branch per static type an
// expression can end with. Values of known static types take one instruction
// of their width; an operation with a dynamic operand tests its type at run
// time (codegenDynamic.cpp).
#include <cstring>

#include "zell/codegenUtil.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/semanticRecords.h"
#include "zell/tokens.h"

namespace {

// RST_DYNAMIC is not numeric here, so callers deal with dynamic operands before they ask;
// otherwise a dynamic value would be reported as a type error.
bool is_numeric(uint32_t t) { return t == RST_INT || t == RST_FLOAT || t == RST_VEC4F; }

bool is_arith(TokenKind k) {
  return k == TokenKind::PLUS || k == TokenKind::MINUS || k == TokenKind::MUL || k == TokenKind::DIV ||
         k == TokenKind::MOD;
}
bool is_bitwise(TokenKind k) { return k == TokenKind::BIT_OR || k == TokenKind::BIT_XOR || k == TokenKind::BIT_AND; }
bool is_compare(TokenKind k) {
  return k == TokenKind::EQ || k == TokenKind::NE || k == TokenKind::LT || k == TokenKind::LE || k == TokenKind::GT ||
         k == TokenKind::GE;
}

}  // namespace

// Picks the opcode by operator and by width column: 0 for int, 1 for float, 2 for vec4f. A type
// that is neither float nor vec4f lands in the int column, so the caller must have settled on a
// numeric type first. The bitwise rows hold NOP for float, which genArith keeps out of reach by
// rejecting float operands of those operators.
IROp arith_op(TokenKind k, uint32_t t) {
  const int w = t == RST_VEC4F ? 2 : t == RST_FLOAT ? 1 : 0;
  switch (k) {
    case TokenKind::PLUS: return (const IROp[]){ADDI, ADDF, ADDV}[w];
    case TokenKind::MINUS: return (const IROp[]){SUBI, SUBF, SUBV}[w];
    case TokenKind::MUL: return (const IROp[]){MULI, MULF, MULV}[w];
    case TokenKind::DIV: return (const IROp[]){DIVI, DIVF, DIVV}[w];
    case TokenKind::MOD: return (const IROp[]){REMI, REMF, REMV}[w];
    case TokenKind::BIT_OR: return (const IROp[]){ORI, NOP, ORV}[w];
    case TokenKind::BIT_XOR: return (const IROp[]){XORI, NOP, XORV}[w];
    case TokenKind::BIT_AND: return (const IROp[]){ANDI, NOP, ANDV}[w];
    default: return NOP;
  }
}

// The word is the raw 32-bit content of the register. A float must arrive as its bit pattern, not
// as a converted number: 1.0f is passed as 0x3F800000. Types other than float, pointers included,
// go through CINT.
uint16_t CodeGen::constReg(uint32_t type, uint32_t word) {
  uint16_t r = newVReg(type, 1);
  emitImm(type == RST_FLOAT ? CFLP : CINT, r, word);
  return r;
}

// Ties the register to the block that is current now, so call it after the last instruction that
// may have moved code generation to another block.
void CodeGen::addValue(RValue& out, uint16_t reg, AstNode* node) {
  addBranchValue(out, RValueBranch{curBlock, reg}, node);
}

// Converts upwards along int, float, vec4f and has no narrowing case: a vec4f register asked for
// as float would get I2F. Callers pass the wider of the two operand types, or float after ruling
// out vec4f. A register that already has the type comes back unchanged, without an instruction.
uint16_t CodeGen::widen(uint16_t r, uint32_t to) {
  uint32_t t = regType(r);
  if (t == to) return r;
  uint16_t d = newVReg(to);
  emit(to == RST_FLOAT ? I2F : t == RST_INT ? I2V : F2V, d, r);
  return d;
}

// The result is cleared first, so a caller may reuse one RValue for several expressions, and an
// expression that fails before adding a value leaves it empty. Callers test empty() to stop
// without a second message.
void CodeGen::genRValue(RValue& out, AstNode* node) {
  out = RValue();
  if (!node) return reportIR(funcNode, "codegen: null expression encountered");
  emitPtr(SLOC, IR_NOREG, node);
  switch (node->ast) {
    case AST_INT_ATOM:
      return addValue(out, constReg(RST_INT, uint32_t(static_cast<AstIntAtom*>(node)->value)), node);
    case AST_FLOAT_ATOM: {
      uint32_t bits;
      // Copying the bytes keeps the exact bit pattern; a numeric cast would turn 1.5 into 1.
      memcpy(&bits, &static_cast<AstFloatAtom*>(node)->value, 4);
      return addValue(out, constReg(RST_FLOAT, bits), node);
    }
    case AST_BOOL_ATOM: return addValue(out, constReg(RST_BOOL, static_cast<AstBoolAtom*>(node)->value ? 1 : 0), node);
    case AST_NULL: return addValue(out, constReg(RST_NULL, 0), node);
    case AST_STR_ATOM: {
      uint16_t r = newVReg(RST_STRING, 1);
      emitPtr(CSTR, r, &static_cast<AstStrAtom*>(node)->text);
      return addValue(out, r, node);
    }
    case AST_THIS:
      if (!cls) reportIR(node, "'this' outside of a class method");
      return addValue(out, IR_THIS_REG, node);
    case AST_NAMEREF: return genNameRef(out, static_cast<AstNameRef*>(node));
    case AST_CALL: return genCallExpr(out, static_cast<AstCall*>(node));
    case AST_FUNC: return genFuncValue(out, static_cast<AstFunc*>(node), node);
    case AST_CAST: {
      auto* c = static_cast<AstCast*>(node);
      RValue operand;
      genRValue(operand, c->operand);
      if (operand.empty()) return;
      // However many static types the operand ends with, castTo gives back one register, so a cast
      // has a single branch. IR_NOREG means the conversion failed and the result stays empty.
      uint16_t r = castTo(c->type, operand, node, c->isExplicit != 0);
      if (r != IR_NOREG) addValue(out, r, node);
      return;
    }
    case AST_CONDOP: {
      auto* c = static_cast<AstCondOp*>(node);
      genCond(c->cond);
      // genCond has just left its TEST as the last instruction, and the branch acts on it; nothing
      // may be emitted between the two. The first target is taken when the condition is true.
      int t = newBlock(), f = newBlock();
      branch(t, f);
      RValue arm;
      startBlock(t, c->then);
      genRValue(arm, c->then);
      // Both arms add to the same result, each with the block it ended in. With an int in one arm
      // and a string in the other, the expression has an int branch and a string branch, and the
      // code that uses it is generated for both.
      for (const RValueBranch& b : arm) addBranchValue(out, b, node);
      startBlock(f, c->otherwise);
      genRValue(arm, c->otherwise);
      for (const RValueBranch& b : arm) addBranchValue(out, b, node);
      return;
    }
    case AST_TABLE_CTOR: return genTableCtor(out, static_cast<AstTableCtor*>(node));
    case AST_ARRAY_CTOR: return genArrayCtor(out, static_cast<AstArrayCtor*>(node));
    case AST_BINOP: return genBinOp(out, static_cast<AstBinOp*>(node));
    case AST_UNARY: return genUnary(out, static_cast<AstUnary*>(node));
    case AST_INDEXOP: return fetchEach(out, node);
  }
  reportIR(node, "codegen: unexpected %s while generating rvalue expression", ast_kind_name(node));
}

void CodeGen::genNameRef(RValue& out, AstNameRef* n) {
  // Variables and parameters go on to the shared fetch at the end; functions and classes are
  // values of their own and return early. A parameter needs no check, hence its empty branch.
  AstNode* decl = n->decl;
  if (decl && decl->ast == AST_VARDECL) {
    auto* v = static_cast<AstVarDecl*>(decl);
    if (!v->local) return reportIR(n, "codegen: global rvalues are not supported yet");
  } else if (decl && decl->ast == AST_FUNCPARAM) {
  } else if (decl && decl->ast == AST_FUNC) {
    return genFuncValue(out, static_cast<AstFunc*>(decl), n);
  } else if (decl && decl->ast == AST_CLASS) {
    // A class as a value is its run-time descriptor.
    const ClassInfo* c = static_cast<AstClass*>(decl)->info;
    if (!c || !c->desc) return reportIR(n, "codegen: rvalue NameRef to %s", ast_kind_name(decl));
    // The descriptor's address is packed into a 32-bit constant, and the register's static type
    // names the class, so later code can tell which class the value stands for.
    return addValue(out, constReg(class_value_type_word(static_cast<AstClass*>(decl)), pack_ptr32(c->desc)), n);
  } else {
    return reportIR(n, "codegen: rvalue NameRef to %s", decl ? ast_kind_name(decl) : "nothing");
  }
  uint32_t type = decl->ast == AST_VARDECL ? static_cast<AstVarDecl*>(decl)->type : static_cast<AstFuncParam*>(decl)->type;
  uint16_t r = fetchVar(decl, type, n);
  if (r != IR_NOREG) addValue(out, r, n);
}

// Reads an expression through its places. Each place is fetched in its own block, and since the
// fetch may continue in a new block, addValue runs afterwards and records the block where the
// value is really available. A place that fails is skipped and the others are still read.
void CodeGen::fetchEach(RValue& out, AstNode* node) {
  LValueList places;
  genLValue(places, node);
  for (const LValue& lv : places) {
    setCurBlock(lv.block());
    uint16_t r = fetchLValue(lv, node);
    if (r != IR_NOREG) addValue(out, r, node);
  }
}

// Reduces the condition to one bool register and ends with TEST. The caller must branch next,
// before emitting anything else.
void CodeGen::genCond(AstNode* cond) {
  uint16_t b = IR_NOREG;
  if (cond) {
    RValue v;
    genRValue(v, cond);
    b = toBool(v, cond);
  }
  // A missing condition is true; a failed one too, after its error.
  if (b == IR_NOREG) b = constReg(RST_BOOL, 1);
  emitImm(TEST, b, 0);
}

// Lowers one pair of operand types and adds its result to out. False means an error was reported,
// and genBinOp then drops the results gathered so far.
bool CodeGen::genArith(RValue& out, TokenKind k, uint16_t l, uint16_t r, AstNode* node) {
  uint32_t L = regType(l), R = regType(r);
  if (L == RST_DYNAMIC || R == RST_DYNAMIC) return genDynamicArith(out, k, l, r, node);
  if (is_bitwise(k)) {
    bool ok = (L == RST_INT && R == RST_INT) || (L == RST_VEC4F && R == RST_VEC4F);
    if (!ok) {
      if (L == RST_INT || L == RST_VEC4F || R == RST_INT || R == RST_VEC4F) {
        reportIR(node, "both operands must be int or vec4f");
      } else {
        reportIR(node, "codegen: unexpected BinOp types %08X %08X", L, R);
      }
      return false;
    }
  } else if (!is_numeric(L) || !is_numeric(R)) {
    reportIR(node, "codegen: unexpected BinOp types %08X %08X", L, R);
    return false;
  }
  // The wider operand decides the result type. For int + float, t is float, the left side gets I2F
  // and the sum is an ADDF; int / int stays an integer division. Bitwise operators reach this
  // point with two equal types, so nothing is widened for them.
  uint32_t t = L == RST_VEC4F || R == RST_VEC4F ? RST_VEC4F : L == RST_FLOAT || R == RST_FLOAT ? RST_FLOAT : RST_INT;
  l = widen(l, t);
  r = widen(r, t);
  uint16_t d = newVReg(t);
  emit(arith_op(k, t), d, l, r);
  addValue(out, d, node);
  return true;
}

// Returns a bool register, or IR_NOREG when an operand could not be converted. Comparisons give
// one type for every pair, so the caller can join them into a single value.
uint16_t CodeGen::genCompare(TokenKind k, uint16_t l, uint16_t r, AstNode* node) {
  uint32_t L = regType(l), R = regType(r);
  const bool dynamic = L == RST_DYNAMIC || R == RST_DYNAMIC;
  if (k == TokenKind::EQ || k == TokenKind::NE) {
    uint16_t e = dynamic ? genDynamicEquals(l, r, node) : newVReg(RST_BOOL);
    if (dynamic) {
      // tested at run time
    } else if (L == R) {
      // Types other than vec4f and float are compared by their register word.
      emit(L == RST_VEC4F ? CVEQ : L == RST_FLOAT ? CFEQ : CIEQ, e, l, r);
    } else if (is_numeric(L) && is_numeric(R) && L != RST_VEC4F && R != RST_VEC4F) {
      // Only an int against a float gets here, and both are compared as floats. Unlike in
      // arithmetic, a scalar is not spread to match a vec4f: that pair falls through to the
      // constant false.
      emit(CFEQ, e, widen(l, RST_FLOAT), widen(r, RST_FLOAT));
    } else {
      emitImm(CINT, e, 0);  // values of different types are never equal
    }
    if (k == TokenKind::EQ) return e;
    // != is the negation of the equality result, so operands of unrelated static types give true.
    uint16_t n = newVReg(RST_BOOL);
    emit(NOT, n, e);
    return n;
  }
  if (k == TokenKind::GT || k == TokenKind::GE) {
    // a > b becomes b < a, and a >= b becomes b <= a, which leaves two operators to lower. Both
    // operands are already in registers, so the swap does not change the order in which they were
    // evaluated. The types must be swapped along with the registers.
    std::swap(l, r);
    std::swap(L, R);
    k = k == TokenKind::GT ? TokenKind::LT : TokenKind::LE;
  }
  const bool lt = k == TokenKind::LT;
  // Strings and floats convert the other operand, a dynamic one included.
  const bool textOrFloat = L == RST_STRING || R == RST_STRING || L == RST_FLOAT || R == RST_FLOAT;
  // Here L == R means that both sides are dynamic. Dynamic against int or dynamic is decided at
  // run time, while dynamic against string or float goes on below, where the static side fixes the
  // kind of comparison.
  if (dynamic && !textOrFloat && (L == RST_INT || R == RST_INT || L == R)) return genDynamicRelational(lt, l, r, node);
  uint16_t e = newVReg(RST_BOOL);
  // String is tested before float, so a string against a float is compared as text and the float
  // is the side converted.
  if (L == RST_STRING || R == RST_STRING) {
    l = L == RST_STRING ? l : stringOf(l, node, false);
    r = R == RST_STRING ? r : stringOf(r, node, false);
    if (l == IR_NOREG || r == IR_NOREG) return IR_NOREG;
    emit(lt ? CSLT : CSLE, e, l, r);
  } else if (L == RST_FLOAT || R == RST_FLOAT) {
    l = L == RST_FLOAT ? l : floatOf(l, node, false);
    r = R == RST_FLOAT ? r : floatOf(r, node, false);
    if (l == IR_NOREG || r == IR_NOREG) return IR_NOREG;
    emit(lt ? CFLT : CFLE, e, l, r);
  } else if (L == RST_INT && R == RST_INT) {
    emit(lt ? CILT : CILE, e, l, r);
  } else {
    // Pairs without an order, such as two vec4f values or two bools, fail when the comparison
    // runs, not at compile time. The register still gets a value because the caller goes on to use
    // it.
    emitPtr(THRW, IR_NOREG, "unsupported types in relational operation");
    emitImm(CINT, e, 0);
  }
  return e;
}

void CodeGen::genBinOp(RValue& out, AstBinOp* b) {
  const TokenKind k = TokenKind(b->op);
  RValue left, right;
  // These must leave before any operand is generated, since their right side may run only on one
  // outcome of the left.
  if (k == TokenKind::KW_AND || k == TokenKind::KW_OR) return genLogical(out, b);
  if (k == TokenKind::SHL || k == TokenKind::SHR || k == TokenKind::USHR || k == TokenKind::DOTDOT) {
    const bool concat = k == TokenKind::DOTDOT;
    genRValue(left, b->left);
    // Shifts and concatenation convert each operand to one register, so no product of types is
    // needed. The left side is converted before the right side is generated, which keeps
    // evaluation in source order.
    uint16_t l = concat ? toString(left, b->left) : toInt(left, b->left, false);
    if (l == IR_NOREG) return;
    genRValue(right, b->right);
    if (right.empty()) return;
    uint16_t r = concat ? toString(right, b->right) : toInt(right, b->right, false);
    if (r == IR_NOREG) return;
    uint16_t d = newVReg(concat ? RST_STRING : RST_INT);
    emit(concat ? CCAT : k == TokenKind::SHL ? SHL : k == TokenKind::SHR ? SAR : SHR, d, l, r);
    return addValue(out, d, b);
  }
  if (!is_arith(k) && !is_bitwise(k) && !is_compare(k))
    return reportIR(b, "codegen: unexpected BinOp '%s'", token_name(k));
  genRValue(left, b->left);
  if (left.empty()) return;
  // Holds one bool for each pair of left and right types, at most 16; one more is reported before
  // it could be written past the end.
  RValueBranch results[16];
  int n = 0;
  for (const RValueBranch& lb : left) {
    setCurBlock(lb.block);
    // The branches of the left operand end in different blocks, so the right operand is generated
    // anew after each of them; only one copy runs. Two left types and two right types give two
    // copies of the right side and four operations.
    genRValue(right, b->right);
    if (right.empty()) {
      out = RValue();
      return;
    }
    for (const RValueBranch& rb : right) {
      setCurBlock(rb.block);
      if (!is_compare(k)) {
        if (!genArith(out, k, lb.reg, rb.reg, b)) {
          out = RValue();
          return;
        }
        continue;
      }
      uint16_t e = genCompare(k, lb.reg, rb.reg, b);
      if (e == IR_NOREG) return;
      if (n == 16) return reportIR(b, "codegen: too many result types in one expression");
      // The block is read after the comparison, because a run-time type test may have moved on
      // from rb.block.
      results[n++] = RValueBranch{curBlock, e};
    }
  }
  if (!is_compare(k)) return;
  addValue(out, joinBools(results, n, b), b);
}

// a and b: b when a is true, else null. a or b: a itself when it is true, else b.
void CodeGen::genLogical(RValue& out, AstBinOp* b) {
  RValue left, right;
  genRValue(left, b->left);
  if (left.empty()) return;
  if (TokenKind(b->op) == TokenKind::KW_AND) {
    // The left value is not part of the result of "and", so all its types can be folded into one
    // bool. The result has the types of the right side, plus null from the false block.
    uint16_t c = toBool(left, b->left);
    if (c == IR_NOREG) return;
    emitImm(TEST, c, 0);
    int t = newBlock(), f = newBlock();
    branch(t, f);
    startBlock(t, b->right);
    genRValue(right, b->right);
    for (const RValueBranch& rb : right) addBranchValue(out, rb, b);
    startBlock(f, b);
    return addValue(out, constReg(RST_NULL, 0), b);
  }
  // Here the left value itself may be the result, so each static type is tested on its own and
  // keeps its register; folding to a bool would lose it. The right side is generated once for each
  // left type.
  for (const RValueBranch& lb : left) {
    setCurBlock(lb.block);
    emitImm(TEST, lb.reg, 0);
    int t = newBlock(), f = newBlock();
    branch(t, f);
    startBlock(t, b->left);
    addValue(out, lb.reg, b);
    startBlock(f, b->right);
    genRValue(right, b->right);
    for (const RValueBranch& rb : right) addBranchValue(out, rb, b);
  }
}

void CodeGen::genUnary(RValue& out, AstUnary* u) {
  const TokenKind k = TokenKind(u->op);
  RValue v;
  switch (k) {
    case TokenKind::INC:
    case TokenKind::DEC:
    case TokenKind::POST_INC:
    // These need the operand as a place, so they leave before it is evaluated as a value;
    // otherwise its side effects would run twice.
    case TokenKind::POST_DEC: return genIncDec(out, u);
    default: break;
  }
  genRValue(v, u->operand);
  if (v.empty()) return;
  switch (k) {
    // Unary plus passes the operand's branches through, with no instruction and no type check.
    case TokenKind::PLUS: out = v; return;
    case TokenKind::MINUS:
      // Negation keeps the type of each branch. A branch that cannot be negated is reported and
      // left out, and the remaining ones are still lowered.
      for (const RValueBranch& b : v) {
        setCurBlock(b.block);
        uint32_t t = regType(b.reg);
        if (t == RST_DYNAMIC) {
          genDynamicNegation(out, b.reg, u);
          continue;
        }
        if (!is_numeric(t)) {
          reportIR(u, "invalid type for negation");
          continue;
        }
        uint16_t d = newVReg(t);
        emit(t == RST_INT ? NEGI : t == RST_FLOAT ? NEGF : NEGV, d, b.reg);
        addValue(out, d, u);
      }
      return;
    case TokenKind::BIT_NOT:
    case TokenKind::KW_NOT: {
      const bool bnot = k == TokenKind::BIT_NOT;
      // Both operators first reduce the operand to one register, an int for the bitwise form and a
      // bool for the logical one, so they have a single result type.
      uint16_t r = bnot ? toInt(v, u->operand, false) : toBool(v, u->operand);
      if (r == IR_NOREG) return;
      uint16_t d = newVReg(bnot ? RST_INT : RST_BOOL);
      emit(bnot ? BNOT : NOT, d, r);
      return addValue(out, d, u);
    }
    default: reportIR(u, "codegen: unexpected UnaryOp '%s'", token_name(k));
  }
}

// ++ and -- through a place: the new int is stored, the prefix forms give the
// new value and the postfix forms the old one (an int also for a dynamic place).
void CodeGen::genIncDec(RValue& out, AstUnary* u) {
  LValueList places;
  // Object and index are evaluated here, and the place keeps their registers for both the fetch
  // and the store. In a[f()]++ the call to f therefore runs once.
  genLValue(places, u->operand);
  const TokenKind k = TokenKind(u->op);
  const bool inc = k == TokenKind::INC || k == TokenKind::POST_INC;
  const bool prefix = k == TokenKind::INC || k == TokenKind::DEC;
  for (const LValue& lv : places) {
    setCurBlock(lv.block());
    uint16_t old = fetchLValue(lv, u);
    if (old == IR_NOREG) continue;
    if (regType(old) == RST_DYNAMIC) {
      uint16_t i = newVReg(RST_INT);
      emit(D2I, i, old);
      // From here on the old value is the int, which is what a postfix form returns even for a
      // dynamic place.
      old = i;
    } else if (regType(old) != RST_INT) {
      out = RValue();
      return reportIR(u, "expected integer or dynamic l-value");
    }
    // genLValue set the source location to the operand; this moves it back to the operator for the
    // update and the store.
    emitPtr(SLOC, IR_NOREG, u);
    uint16_t d = newVReg(RST_INT);
    emit(inc ? INC : DEC, d, old);
    RValue nv;
    nv.push(RValueBranch{curBlock, d});
    // The place may hold another type than int: the new value is converted to the type of the
    // place before the store. With x at 5, both x++ and ++x store 6, and their values are 5 and 6.
    uint16_t stored = castTo(lv.type, nv, u, false);
    if (stored != IR_NOREG) storeLValue(lv, stored, false, u);
    addValue(out, prefix ? d : old, u);
  }
}
