// Expressions. Binary levels come from one table, loosest first; note that the
// bitwise '|' and '^' and the concatenation '..' bind like '+', '&' and the
// shifts like '*', and that 'and' and 'or' share one level.
#include "zell/parser.h"

using K = TokenKind;

namespace {

// The numeric order is the precedence. parseBinary climbs by adding 1, so PREFIX must directly
// follow the tightest binary level, where parseUnary takes over. NOT_BINARY lies below LOGICAL,
// where the climb starts, so it never equals a level being parsed.
enum Level : int { NOT_BINARY, LOGICAL, COMPARISON, ADDITIVE, MULTIPLICATIVE, PREFIX };

struct BinaryOperator {
  TokenKind kind;
  Level level;
};

constexpr BinaryOperator BINARY_OPERATORS[] = {
    {K::KW_AND, LOGICAL},     {K::KW_OR, LOGICAL},
    {K::EQ, COMPARISON},      {K::NE, COMPARISON},        {K::LE, COMPARISON},      {K::GE, COMPARISON},
    {K::LT, COMPARISON},      {K::GT, COMPARISON},        {K::KW_IN, COMPARISON},   {K::KW_IS, COMPARISON},
    {K::PLUS, ADDITIVE},      {K::MINUS, ADDITIVE},       {K::BIT_OR, ADDITIVE},    {K::BIT_XOR, ADDITIVE},
    {K::DOTDOT, ADDITIVE},
    {K::MUL, MULTIPLICATIVE}, {K::DIV, MULTIPLICATIVE},   {K::MOD, MULTIPLICATIVE}, {K::SHL, MULTIPLICATIVE},
    {K::SHR, MULTIPLICATIVE}, {K::USHR, MULTIPLICATIVE},  {K::BIT_AND, MULTIPLICATIVE},
};
static_assert(sizeof(BINARY_OPERATORS) / sizeof(BINARY_OPERATORS[0]) == 22);

Level binary_level(TokenKind kind) {
  for (const BinaryOperator& op : BINARY_OPERATORS)
    if (op.kind == kind) return op.level;
  return NOT_BINARY;
}

bool is_prefix(TokenKind kind) {
  return kind == K::PLUS || kind == K::MINUS || kind == K::BIT_NOT || kind == K::INC || kind == K::DEC ||
         kind == K::KW_NOT;
}

bool is_literal(const AstNode* n) {
  return n->ast == AST_INT_ATOM || n->ast == AST_FLOAT_ATOM || n->ast == AST_STR_ATOM || n->ast == AST_BOOL_ATOM ||
         n->ast == AST_NULL;
}

// Depends on TokenKind keeping the assignment operators in one unbroken run; a kind inserted
// between these two would be parsed as an assignment.
bool is_assign_op(TokenKind kind) { return int(kind) >= int(K::COLON_ASSIGN) && int(kind) <= int(K::MOD_ASSIGN); }

}  // namespace

// assignment -> conditional [(:= | = | += | -= | *= | /= | %=) conditional]
AstNode* Parser::parseAssignment() {
  AstNode* target = parseConditional();
  if (!target || !is_assign_op(kind())) return target;
  auto* a = make<AstAssign>();
  a->target = target;
  a->op = int32_t(kind());
  advance();
  // The value is a conditional, not another assignment, so in `a = b = c` the second `=` is left
  // as the current token for the caller.
  a->value = parseConditional();
  if (!a->value) {
    error("expected expression for assignment");
    return nullptr;
  }
  return a;
}

// conditional -> binary [? conditional : conditional]
AstNode* Parser::parseConditional() {
  // Parentheses, arguments, indexes and constructor entries come back through here, so this count
  // bounds their recursion; parseBinary itself adds only a fixed number of frames. Past the bound,
  // later errors are silent and the nulls unwind the stack after one message.
  Nesting nesting(this);
  if (!nesting.ok) return nullptr;
  AstNode* cond = parseBinary(LOGICAL);
  if (!cond || !is(K::QUESTION)) return cond;
  auto* c = make<AstCondOp>();
  c->cond = cond;
  advance();
  // Both branches recurse, so `a ? b : c ? d : e` groups as `a ? b : (c ? d : e)`. After an error
  // in either, the bare condition stands in for the whole expression.
  c->then = parseConditional();
  if (!c->then) {
    error("expected expression for 'true' case");
    return cond;
  }
  if (!accept(K::COLON)) {
    error("expected ':' in ternary operator");
    return cond;
  }
  c->otherwise = parseConditional();
  if (!c->otherwise) {
    error("expected expression for 'false' case");
    return cond;
  }
  return c;
}

// binary(level) -> binary(level + 1) {op(level) binary(level + 1)}, left to right;
// at the comparison level also NOT IN and IS NOT, a negated IN or IS.
AstNode* Parser::parseBinary(int level) {
  if (level == PREFIX) return parseUnary();
  // Reading operands one level up makes tighter operators group first, and the loop groups equal
  // ones to the left. For `a - b * c - d` at ADDITIVE, left is `a`, the right operand takes `b *
  // c`, and the result becomes left for `- d`.
  AstNode* left = parseBinary(level + 1);
  while (left) {
    TokenKind op = kind();
    bool negate = false;
    // `not` has no row in the table and needs a look at the next token: `[a not b]` is an array of
    // two elements, while `[a not in b]` has one.
    if (op == K::KW_NOT && level == COMPARISON) {
      if (peekKind() != K::KW_IN) break;  // `not` starts whatever follows
      // Consumes only `not`; `in` becomes current and is consumed by the advance shared with the
      // other operators.
      advance();
      op = K::KW_IN;
      negate = true;
    } else if (binary_level(op) != level) {
      break;
    }
    auto* b = make<AstBinOp>();
    b->op = int32_t(op);
    b->left = left;
    advance();
    if (op == K::KW_IS && accept(K::KW_NOT)) negate = true;
    b->right = parseBinary(level + 1);
    if (!b->right) {
      error("expected right operand");
      return left;
    }
    // The negation wraps the finished comparison before the loop goes on, so `a not in b == c`
    // means `(not (a in b)) == c`.
    left = negate ? negated(b) : b;
  }
  return left;
}

AstNode* Parser::negated(AstNode* operand) {
  auto* u = make<AstUnary>();
  u->op = int32_t(K::KW_NOT);
  u->operand = operand;
  return u;
}

// unary -> (+ | - | ~ | ++ | -- | NOT) unary | postfix
AstNode* Parser::parseUnary() {
  // Prefix operators bind tighter than the binary levels, so `not a == b` parses as `(not a) ==
  // b`. Postfix ones bind tighter still: `-a.b` negates `a.b`.
  if (!is_prefix(kind())) return parsePostfix();
  // A chain such as `- - - a` recurses here without passing parseConditional, so it needs its own
  // count.
  Nesting nesting(this);
  if (!nesting.ok) return nullptr;
  auto* u = make<AstUnary>();
  u->op = int32_t(kind());
  advance();
  u->operand = parseUnary();
  if (!u->operand) {
    error("expected sub-expression");
    return nullptr;
  }
  return u;
}

// postfix -> literal | primary {++ | -- | . ID | ( args ) | [ expr ] | AS type}
// A literal takes no postfix operator, so in a table constructor without commas
// `y = 2 [3] = 4` is two entries rather than an index into 2.
AstNode* Parser::parsePostfix() {
  AstNode* e = parsePrimary();
  // `stop` lets a helper that has reported an error end the loop and still return a usable node; a
  // null ends it too, but drops the expression.
  bool stop = e && is_literal(e);
  while (e && !stop) {
    switch (kind()) {
      case K::INC:
      case K::DEC: {
        auto* u = make<AstUnary>();
        // Prefix and postfix forms share AstUnary, so the postfix ones need kinds of their own to
        // stay distinguishable.
        u->op = int32_t(is(K::INC) ? K::POST_INC : K::POST_DEC);
        u->operand = e;
        advance();
        e = u;
        break;
      }
      case K::DOT: e = parseMember(e, &stop); break;
      case K::LPAREN: e = parseCall(e, &stop); break;
      case K::LBRACKET: e = parseIndex(e, &stop); break;
      case K::KW_AS: {
        auto* c = make<AstCast>();
        c->operand = e;
        advance();
        c->type = parseType();
        e = c;
        break;
      }
      default: return e;
    }
  }
  return e;
}

// . (ID | CONSTRUCTOR)
AstNode* Parser::parseMember(AstNode* object, bool* stop) {
  advance();
  if (!is(K::ID) && !is(K::KW_CONSTRUCTOR)) {
    error("expected identifier after '.'");
    *stop = true;
    return object;
  }
  auto* x = make<AstIndexOp>();
  // `a.b` gets the same tree shape as `a["b"]`: an index by a string atom.
  auto* name = make<AstStrAtom>();
  name->text = tokenText();
  x->object = object;
  x->index = name;
  advance();
  return x;
}

// ( [conditional {, conditional} [,]] )
AstNode* Parser::parseCall(AstNode* callee, bool* stop) {
  auto* c = make<AstCall>();
  c->callee = callee;
  advance();
  // The closing parenthesis is tested at the top of each round, so `f()` and the trailing comma in
  // `f(a,)` both end the call without reading an argument.
  while (!accept(K::RPAREN)) {
    AstNode* arg = parseConditional();
    if (!arg) {
      error("missing argument");
      return nullptr;
    }
    c->args.append(symbols->pool, arg);
    if (!accept(K::COMMA) && !is(K::RPAREN)) {
      error("missing ) in function call");
      *stop = true;
      return c;
    }
  }
  return c;
}

// [ conditional ]
AstNode* Parser::parseIndex(AstNode* object, bool* stop) {
  auto* x = make<AstIndexOp>();
  x->object = object;
  advance();
  x->index = parseConditional();
  if (!x->index) {
    error("expected expression for the index");
    *stop = true;
    return object;
  }
  if (!accept(K::RBRACKET)) {
    error("expected ]");
    *stop = true;
  }
  return x;
}

// primary -> ID | INT | CHAR | FLOAT | STR | TRUE | FALSE | NULL | THIS | ( conditional )
//          | (@ | FUNCTION) funcrest | cast | type keyword | array | table
AstNode* Parser::parsePrimary() {
  switch (kind()) {
    case K::LPAREN: return parseParenthesised();
    case K::AT:
    case K::KW_FUNCTION: {
      auto* f = make<AstFunc>();
      advance();
      return parseFunction(f);
    }
    case K::KW_CAST: return parseCast();
    case K::LBRACKET: return parseArray();
    case K::LBRACE: return parseTable();
    default: {
      AstNode* atom = makeAtom();
      // An unrecognised token stays current and gives null with no message, so the caller can word
      // its own error and still see that token.
      if (atom) advance();
      return atom;
    }
  }
}

// The one-token primaries, made while their token is current; null for any other token.
AstNode* Parser::makeAtom() {
  if (uint32_t word = type_keyword_word(kind())) {
    auto* t = make<AstType>();
    t->type = word;
    return t;
  }
  switch (kind()) {
    case K::ID: {
      auto* n = make<AstNameRef>();
      n->name = tokenText();
      return n;
    }
    case K::INT:
    case K::CHAR: {
      auto* n = make<AstIntAtom>();
      n->value = lexer.value.i;
      return n;
    }
    case K::FLOAT: {
      auto* n = make<AstFloatAtom>();
      n->value = lexer.value.f;
      return n;
    }
    case K::STR: {
      auto* n = make<AstStrAtom>();
      // Names point into the module text, but a literal's characters lie in the lexer's buffer, so
      // the node gets a copy. The length goes along because the text may hold NUL bytes.
      n->text = symbols->copyString(lexer.buffer.data, lexer.buffer.num);
      return n;
    }
    case K::KW_TRUE:
    case K::KW_FALSE: {
      auto* n = make<AstBoolAtom>();
      n->value = is(K::KW_TRUE);
      return n;
    }
    case K::KW_NULL: return make<AstNull>();
    case K::KW_THIS: return make<AstThis>();
    default: return nullptr;
  }
}

// ( conditional )
AstNode* Parser::parseParenthesised() {
  advance();
  AstNode* e = parseConditional();
  if (!e) {
    error("expected sub-expression");
    return nullptr;
  }
  if (!accept(K::RPAREN)) error("missing )");
  return e;
}

// cast -> CAST ( conditional : type )
AstNode* Parser::parseCast() {
  auto* c = make<AstCast>();
  c->isExplicit = 1;
  advance();
  // Missing punctuation is only reported and the rule goes on with the current token; a missing
  // operand gives up the cast.
  if (!accept(K::LPAREN)) error("missing (");
  c->operand = parseConditional();
  if (!c->operand) {
    error("expected sub-expression");
    return nullptr;
  }
  if (!accept(K::COLON)) error("missing :");
  c->type = parseType();
  if (!accept(K::RPAREN)) error("missing )");
  return c;
}

// array -> [ {conditional [,]} ]
AstNode* Parser::parseArray() {
  auto* a = make<AstArrayCtor>();
  advance();
  // Chooses the message for a token that starts no element: `[1, )` gives "expected array entry
  // value", `[1 )` gives "missing ]". It starts true so that `[ )` gets the first message.
  bool afterComma = true;
  while (!accept(K::RBRACKET)) {
    AstNode* e = parseConditional();
    if (!e) {
      error(afterComma ? "expected array entry value" : "missing ]");
      return a;
    }
    a->elements.append(symbols->pool, e);
    afterComma = accept(K::COMMA);
  }
  return a;
}

// table -> { {entry [,]} }
AstNode* Parser::parseTable() {
  auto* t = make<AstTableCtor>();
  advance();
  while (!accept(K::RBRACE)) {
    if (!parseTableEntry(t)) return t;
    accept(K::COMMA);
  }
  return t;
}

// entry -> ID = conditional | [ conditional ] = conditional | FUNCTION ID funcrest
bool Parser::parseTableEntry(AstTableCtor* table) {
  auto* e = make<AstAssign>();
  e->op = int32_t(K::COLON_ASSIGN);
  if (is(K::KW_FUNCTION)) {
    auto* f = make<AstFunc>();
    advance();
    if (!is(K::ID)) {
      error("expected function name");
      return false;
    }
    f->name = tokenText();
    e->target = makeAtomName(f->name);
    advance();
    e->value = parseFunction(f);
    if (!e->value) return false;
  } else {
    if (!parseTableKey(e)) return false;
    if (!accept(K::ASSIGN)) error("expected =");
    e->value = parseConditional();
    if (!e->value) {
      error("expected table entry value");
      return false;
    }
  }
  // Reached only with both target and value set, so the table holds no half-built entries.
  table->entries.append(symbols->pool, e);
  return true;
}

bool Parser::parseTableKey(AstAssign* entry) {
  // A bare name is a string key, not a variable: `{x = 1}` has the key "x", while `{[x] = 1}`
  // takes the expression `x` as its key.
  if (is(K::ID)) {
    entry->target = makeAtomName(tokenText());
    advance();
    return true;
  }
  if (!accept(K::LBRACKET)) {
    error("expected table entry key");
    return false;
  }
  entry->target = parseConditional();
  if (!entry->target) {
    error("expected table entry key");
    return false;
  }
  if (!accept(K::RBRACKET)) {
    error("missing ]");
    return false;
  }
  return true;
}

AstStrAtom* Parser::makeAtomName(NameSlice name) {
  auto* s = make<AstStrAtom>();
  s->text = name;
  return s;
}
