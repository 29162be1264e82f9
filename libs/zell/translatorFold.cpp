// Constant folding. Atoms are the constants: FLOAT_ATOM, INT_ATOM, STR_ATOM,
// BOOL_ATOM and NULL. Folding never changes a node in place: it returns a new
// atom (at the position of the node it stands for), the node itself when the
// node is not constant, or null when folding failed (a reported fault, or an
// operator on a value that has no constant form), which leaves the tree as written.
#include <cmath>
#include <cstring>

#include "zell/diagnostics.h"
#include "zell/tokens.h"
#include "zell/translator.h"

namespace {

using K = TokenKind;

bool is_atom(const AstNode* n) {
  return n->ast == AST_FLOAT_ATOM || n->ast == AST_INT_ATOM || n->ast == AST_STR_ATOM || n->ast == AST_BOOL_ATOM ||
         n->ast == AST_NULL;
}

bool is_number(const AstNode* n) { return n->ast == AST_FLOAT_ATOM || n->ast == AST_INT_ATOM; }

float number_value(const AstNode* n) {
  if (n->ast == AST_FLOAT_ATOM) return static_cast<const AstFloatAtom*>(n)->value;
  return float(static_cast<const AstIntAtom*>(n)->value);
}

int32_t int_value(const AstNode* n) { return static_cast<const AstIntAtom*>(n)->value; }

// Float arithmetic applies when one side is a float and the other a number.
bool is_float_pair(const AstNode* l, const AstNode* r) {
  return is_number(l) && is_number(r) && (l->ast == AST_FLOAT_ATOM || r->ast == AST_FLOAT_ATOM);
}

int compare_floats(float a, float b) { return a < b ? -1 : a > b ? 1 : 0; }

int compare_strings(NameSlice a, NameSlice b) {
  int n = a.length < b.length ? a.length : b.length;
  int c = n ? memcmp(a.chars, b.chars, size_t(n)) : 0;
  return c ? (c < 0 ? -1 : 1) : (a.length < b.length ? -1 : a.length > b.length ? 1 : 0);
}

bool atoms_equal(const AstNode* l, const AstNode* r) {
  if (is_float_pair(l, r)) return number_value(l) == number_value(r);
  if (l->ast != r->ast) return false;
  switch (l->ast) {
    case AST_INT_ATOM: return int_value(l) == int_value(r);
    case AST_STR_ATOM: return static_cast<const AstStrAtom*>(l)->text == static_cast<const AstStrAtom*>(r)->text;
    case AST_BOOL_ATOM: return static_cast<const AstBoolAtom*>(l)->value == static_cast<const AstBoolAtom*>(r)->value;
    default: return true;  // null equals null
  }
}

// -1, 0, 1, or 2 when the pair has no order.
int order_atoms(const AstNode* l, const AstNode* r) {
  if (is_float_pair(l, r)) return compare_floats(number_value(l), number_value(r));
  if (l->ast == AST_INT_ATOM && r->ast == AST_INT_ATOM)
    return int_value(l) < int_value(r) ? -1 : int_value(l) > int_value(r) ? 1 : 0;
  if (l->ast == AST_STR_ATOM && r->ast == AST_STR_ATOM)
    return compare_strings(static_cast<const AstStrAtom*>(l)->text, static_cast<const AstStrAtom*>(r)->text);
  return 2;
}

float float_op(int op, float a, float b) {
  switch (K(op)) {
    case K::PLUS: return a + b;
    case K::MINUS: return a - b;
    case K::MUL: return a * b;
    case K::DIV: return a / b;
    // As compiled code computes it: the result takes the sign of the divisor.
    default: return a - b * floorf(a / b);
  }
}

// The text an atom adds to a concatenation; false for floats, which are not folded.
bool concat_text(const AstNode* n, char* buf, size_t size, NameSlice* out) {
  switch (n->ast) {
    case AST_STR_ATOM: *out = static_cast<const AstStrAtom*>(n)->text; return true;
    case AST_INT_ATOM: *out = {buf, int32_t(snprintf(buf, size, "%d", int_value(n)))}; return true;
    case AST_BOOL_ATOM: *out = {static_cast<const AstBoolAtom*>(n)->value ? "true" : "false", 0}; break;
    case AST_NULL: *out = {"null", 0}; break;
    default: return false;
  }
  out->length = int32_t(strlen(out->chars));
  return true;
}

}  // namespace

int Translator::constTruth(const AstNode* n) {
  if (!n) return -1;
  switch (n->ast) {
    case AST_FLOAT_ATOM: return 1;  // 0.0 too, as at run time
    case AST_INT_ATOM: return int_value(n) != 0;
    case AST_STR_ATOM:
    case AST_TABLE_CTOR:
    case AST_ARRAY_CTOR:
    case AST_FUNC: return 1;
    case AST_BOOL_ATOM: return static_cast<const AstBoolAtom*>(n)->value;
    case AST_NULL: return 0;
    default: return -1;
  }
}

AstNode* Translator::boolAtom(const AstNode* at, bool v) {
  auto* a = new_node<AstBoolAtom>(symbols->pool, at->pos());
  a->value = v;
  return a;
}

AstNode* Translator::intAtom(const AstNode* at, int32_t v) {
  auto* a = new_node<AstIntAtom>(symbols->pool, at->pos());
  a->value = v;
  return a;
}

AstNode* Translator::floatAtom(const AstNode* at, float v) {
  auto* a = new_node<AstFloatAtom>(symbols->pool, at->pos());
  a->value = v;
  return a;
}

// A tree too high to fold is left as written; resolving it reports the depth.
AstNode* Translator::foldConstants(AstNode* n) {
  if (!n || foldDepth >= MAX_EXPR_DEPTH) return nullptr;
  foldDepth++;
  AstNode* folded = foldNode(n);
  foldDepth--;
  return folded;
}

AstNode* Translator::foldNode(AstNode* n) {
  switch (n->ast) {
    case AST_NAMEREF: return foldNameRef(static_cast<AstNameRef*>(n));
    case AST_CONDOP: return foldCondOp(static_cast<AstCondOp*>(n));
    case AST_BINOP: return foldBinary(static_cast<AstBinOp*>(n));
    case AST_UNARY: return foldUnary(static_cast<AstUnary*>(n));
    case AST_FLOAT_ATOM:
    case AST_INT_ATOM:
    case AST_STR_ATOM:
    case AST_BOOL_ATOM:
    case AST_NULL:
    case AST_THIS:
    case AST_TYPE:
    case AST_CAST:
    case AST_TABLE_CTOR:
    case AST_ARRAY_CTOR:
    case AST_INDEXOP:
    case AST_CALL:
    case AST_FUNC: return n;
    default:
      report_error(*symbols, n, "internal: unexpected %s while folding constants", ast_kind_name(n));
      return n;
  }
}

AstNode* Translator::foldNameRef(AstNameRef* ref) {
  if (ref->name.equals("__LINE__")) return intAtom(ref, ref->line);
  auto* c = ast_as<AstConst>(resolveName(ref));
  if (!c) return ref;
  // A constant defined through itself has no value: the name stays a name.
  for (AstConst* busy : foldingConsts)
    if (busy == c) return ref;
  foldingConsts.push(c);
  AstNode* v = foldConstants(c->value);
  foldingConsts.erase(foldingConsts.num - 1, 1);
  // A value that became constant stays folded, so a chain of constants is
  // folded once rather than on every use.
  if (v && is_atom(v)) c->value = v;
  return v;
}

AstNode* Translator::foldCondOp(AstCondOp* c) {
  int truth = constTruth(foldConstants(c->cond));
  if (truth < 0) return c;
  return foldConstants(truth ? c->then : c->otherwise);
}

AstNode* Translator::foldLogical(AstBinOp* b) {
  AstNode* left = foldConstants(b->left);
  int truth = constTruth(left);
  if (truth < 0) return b;
  if (b->op == int32_t(K::KW_OR)) return truth ? left : foldConstants(b->right);
  return truth ? foldConstants(b->right) : new_node<AstNull>(symbols->pool, b->pos());
}

AstNode* Translator::foldBinary(AstBinOp* b) {
  if (b->op == int32_t(K::KW_AND) || b->op == int32_t(K::KW_OR)) return foldLogical(b);
  AstNode* l = foldConstants(b->left);
  AstNode* r = foldConstants(b->right);
  if (!l || !r) return nullptr;
  if (!is_atom(l) || !is_atom(r)) return b;
  switch (K(b->op)) {
    case K::EQ: return boolAtom(b, atoms_equal(l, r));
    case K::NE: return boolAtom(b, !atoms_equal(l, r));
    case K::LE:
    case K::GE:
    case K::LT:
    case K::GT: {
      int o = order_atoms(l, r);
      if (o == 2) return b;
      K op = K(b->op);
      return boolAtom(b, op == K::LE ? o <= 0 : op == K::GE ? o >= 0 : op == K::LT ? o < 0 : o > 0);
    }
    case K::PLUS:
    case K::MINUS:
    case K::MUL:
    case K::DIV:
    case K::MOD: return foldArithmetic(b, l, r);
    case K::BIT_OR:
    case K::BIT_XOR:
    case K::BIT_AND:
    case K::SHL:
    case K::SHR:
    case K::USHR:
      if (l->ast != AST_INT_ATOM || r->ast != AST_INT_ATOM) return b;
      return foldIntArithmetic(b, int_value(l), int_value(r));
    case K::DOTDOT: return foldConcat(b, l, r);
    case K::KW_IN:
    case K::KW_IS: return b;
    default:
      report_error(*symbols, b, "internal: unexpected BinOp %s while folding constants", token_name(b->op));
      return b;
  }
}

AstNode* Translator::foldArithmetic(AstBinOp* b, AstNode* l, AstNode* r) {
  if (is_float_pair(l, r)) return floatAtom(b, float_op(b->op, number_value(l), number_value(r)));
  if (l->ast != AST_INT_ATOM || r->ast != AST_INT_ATOM) return b;
  return foldIntArithmetic(b, int_value(l), int_value(r));
}

// 32-bit arithmetic that wraps; division truncates toward zero.
AstNode* Translator::foldIntArithmetic(AstBinOp* b, int32_t x, int32_t y) {
  uint32_t ux = uint32_t(x), uy = uint32_t(y);
  K op = K(b->op);
  if ((op == K::DIV || op == K::MOD) && y == 0) {
    report_error(*symbols, b->right, "division by zero");
    return nullptr;
  }
  // The one quotient that does not fit: compiled code would fault on it.
  if ((op == K::DIV || op == K::MOD) && x == INT32_MIN && y == -1) {
    report_error(*symbols, b->right, "integer overflow in division");
    return nullptr;
  }
  switch (op) {
    case K::PLUS: return intAtom(b, int32_t(ux + uy));
    case K::MINUS: return intAtom(b, int32_t(ux - uy));
    case K::MUL: return intAtom(b, int32_t(ux * uy));
    case K::DIV: return intAtom(b, x / y);
    case K::MOD: return intAtom(b, x % y);
    case K::BIT_OR: return intAtom(b, int32_t(ux | uy));
    case K::BIT_XOR: return intAtom(b, int32_t(ux ^ uy));
    case K::BIT_AND: return intAtom(b, int32_t(ux & uy));
    case K::SHL: return intAtom(b, int32_t(ux << (uy & 31)));
    case K::SHR: return intAtom(b, x >> (uy & 31));
    default: return intAtom(b, int32_t(ux >> (uy & 31)));  // >>>
  }
}

AstNode* Translator::foldConcat(AstBinOp* b, AstNode* l, AstNode* r) {
  char lb[16], rb[16];
  NameSlice lt, rt;
  if (!concat_text(l, lb, sizeof lb, &lt) || !concat_text(r, rb, sizeof rb, &rt)) return b;
  int32_t len = lt.length + rt.length;
  char* text = static_cast<char*>(symbols->pool.alloc(size_t(len) + 1, 1));
  if (lt.length) memcpy(text, lt.chars, size_t(lt.length));
  if (rt.length) memcpy(text + lt.length, rt.chars, size_t(rt.length));
  text[len] = 0;
  auto* s = new_node<AstStrAtom>(symbols->pool, b->pos());
  s->text = len ? NameSlice{text, len} : NameSlice{};
  return s;
}

AstNode* Translator::foldUnary(AstUnary* u) {
  AstNode* x = foldConstants(u->operand);
  if (!x) return nullptr;
  switch (K(u->op)) {
    case K::PLUS: return is_number(x) ? x : nullptr;
    case K::MINUS:
      if (x->ast == AST_FLOAT_ATOM) return floatAtom(u, -static_cast<AstFloatAtom*>(x)->value);
      if (x->ast == AST_INT_ATOM) return intAtom(u, int32_t(0u - uint32_t(int_value(x))));
      return nullptr;
    case K::BIT_NOT: return x->ast == AST_INT_ATOM ? intAtom(u, ~int_value(x)) : nullptr;
    case K::KW_NOT: {
      int truth = constTruth(x);
      return truth < 0 ? u : boolAtom(u, !truth);
    }
    case K::INC:
    case K::DEC:
    case K::POST_INC:
    case K::POST_DEC: return u;
    default:
      report_error(*symbols, u, "internal: unexpected UnaryOp %s while folding constants", token_name(u->op));
      return u;
  }
}
