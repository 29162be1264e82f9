/*
 * Turns a script's tokens into a tree of SQNode objects with a single current token as look-ahead.
 * parseScript loads the first token and gathers statements; statement chooses a construct by the
 * current token, and expressions descend from commaExpr through assignment, ternary and the binary
 * levels to unary, primary and postfix. A parsing method leaves the first token it did not use as
 * the current one for its caller. Nodes and function records belong to the arena, so the tree is
 * valid only while the arena lives. The first error throws and ends the parse.
 */
#include "sqparser.h"

#include <cstdarg>
#include <cstdio>

#include "sqtable.h"

// Limit on Guard objects alive at once, not on brackets in the source. One pair of parentheses
// adds two, from expression and unary, so 500 allows a little under 250 nested pairs.
static const SQInteger kMaxDepth = 500;

// Builds the node in memory from the VM allocator and records it in `nodes`, which is what later
// gets it destroyed. Callers link nodes with plain pointers and must not free them. A failed
// allocation throws before anything is constructed.
SQNode* SQAstArena::node(SQNodeKind k, SQInteger line) {
  void* mem = sq_vm_malloc(sizeof(SQNode));
  if (!mem) throw SQOutOfMemory();
  SQNode* n = new (mem) SQNode();
  n->kind = k;
  n->line = line;
  nodes.push_back(n);
  return n;
}

SQFuncDecl* SQAstArena::func() {
  void* mem = sq_vm_malloc(sizeof(SQFuncDecl));
  if (!mem) throw SQOutOfMemory();
  SQFuncDecl* f = new (mem) SQFuncDecl();
  funcs.push_back(f);
  return f;
}

// Placement new needs explicit destructor calls here, and sq_vm_free must be given the same size
// that was allocated. Each node is on the list once, so freeing by list rather than by walking the
// tree cannot release one twice.
SQAstArena::~SQAstArena() {
  for (SQNode* n : nodes) {
    n->~SQNode();
    sq_vm_free(n, sizeof(SQNode));
  }
  for (SQFuncDecl* f : funcs) {
    f->~SQFuncDecl();
    sq_vm_free(f, sizeof(SQFuncDecl));
  }
}

// The count goes up before the test, so the 501st live Guard raises the error and recursion stops
// there instead of running on into the end of the native stack.
SQParser::Guard::Guard(SQParser* parser) : p(parser) {
  if (++p->depth > kMaxDepth) p->error("script too deeply nested");
}

// The thrown record points into this parser's msgbuf, so the text must be read or copied while the
// parser still exists. Longer messages are cut to fit the buffer. The position is where the lexer
// stands now, which is why checks run before the offending token is passed.
void SQParser::error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msgbuf, sizeof(msgbuf), fmt, ap);
  va_end(ap);
  throw SQCompileError{msgbuf, lex._line, lex.errorColumn()};
}

// The line is saved before the lexer moves, because afterwards tokLine describes the new token.
// Lexer errors are turned into parse errors here, so the other methods need not look at lex.error.
void SQParser::next() {
  prevTokLine = lex.tokLine;
  lex.next();
  if (lex.error) error("%s", lex.error);
}

// On a mismatch nothing is consumed and error throws, so code after a call may rely on the token
// having been there and passed.
void SQParser::expect(int tok) {
  if (lex.token != tok) {
    char a[4], b[4];
    if (tok == TK_IDENTIFIER) error("expected '%s'", "IDENTIFIER");
    error("expected '%s'", SQLexer::tokenText(tok, a));
    (void)b;
  }
  next();
}

bool SQParser::accept(int tok) {
  if (lex.token != tok) return false;
  next();
  return true;
}

// `constructor` counts as a name too, so it can follow a dot or name a function. The string is
// made before next() because sval holds the text of the current token.
SQObjectPtr SQParser::expectIdent() {
  if (lex.token != TK_IDENTIFIER && lex.token != TK_CONSTRUCTOR) error("expected '%s'", "IDENTIFIER");
  SQObjectPtr s = str(lex.sval.data(), SQInteger(lex.sval.size()));
  next();
  return s;
}

// A statement may end without a semicolon when the next token is on a new line, closes a block,
// starts a switch label or is the end of input. `a = 1 b = 2` on one line is therefore an error,
// while the same text on two lines is fine.
void SQParser::optionalSemicolon() {
  if (lex.token == ';') {
    next();
    return;
  }
  if (lex.prevNewline || lex.token == '}' || lex.token == TK_EOF || lex.token == TK_CASE ||
      lex.token == TK_DEFAULT)
    return;
  error("end of statement expected (; or lf)");
}

// The whole script becomes the body of a function named `main` that takes `this` and variable
// arguments. It is pushed on funcStack first, so a `yield` outside any other function finds an
// entry to mark.
SQFuncDecl* SQParser::parseScript() {
  SQFuncDecl* f = arena.func();
  f->name = str("main");
  f->params.push_back(str("this"));
  f->varparams = true;
  funcStack.push_back(f);
  next();
  SQNode* body = node(N_BLOCK);
  while (lex.token != TK_EOF) body->list.push_back(statement());
  f->body = body;
  // The current token is already the end of input, so the line of the last token taken is used
  // instead.
  f->endLine = prevTokLine;
  funcStack.pop_back();
  return f;
}

SQNode* SQParser::block() {
  Guard g(this);
  SQNode* b = node(N_BLOCK);
  expect('{');
  while (lex.token != '}') {
    // Without this test a missing brace would be reported as a bad expression at the end of the
    // input.
    if (lex.token == TK_EOF) error("expected '}'");
    b->list.push_back(statement());
  }
  next();
  return b;
}

// stat -> one of the statements of the language, or an expression
SQNode* SQParser::statement() {
  Guard g(this);
  SQNode* n = nullptr;
  switch (lex.token) {
    case ';':
      next();
      return node(N_EMPTY);
    case TK_IF:
      return ifStatement();
    case TK_WHILE: {
      n = node(N_WHILE);
      next();
      expect('(');
      n->a = commaExpr();
      expect(')');
      n->b = statement();
      return n;
    }
    case TK_DO: {
      n = node(N_DOWHILE);
      next();
      n->a = statement();
      expect(TK_WHILE);
      expect('(');
      n->b = commaExpr();
      expect(')');
      optionalSemicolon();
      return n;
    }
    case TK_FOR:
      return forStatement();
    case TK_FOREACH:
      return foreachStatement();
    case TK_SWITCH:
      return switchStatement();
    case TK_LOCAL:
      n = localStatement();
      break;
    case TK_RETURN:
    case TK_YIELD: {
      n = node(lex.token == TK_RETURN ? N_RETURN : N_YIELD);
      // Only the innermost function being parsed turns into a generator; the functions around it
      // keep their flag.
      if (lex.token == TK_YIELD) funcStack.back()->generator = true;
      next();
      // The value must start on the same line as the keyword. `return` followed by a line break
      // and `5` gives a return without a value, and `5` becomes a statement of its own.
      if (lex.token != ';' && lex.token != '}' && lex.token != TK_EOF && !lex.prevNewline) n->a = commaExpr();
      break;
    }
    case TK_BREAK:
      n = node(N_BREAK);
      next();
      break;
    case TK_CONTINUE:
      n = node(N_CONTINUE);
      next();
      break;
    case TK_FUNCTION:
      return functionStatement();
    case TK_CLASS:
      return classStatement();
    case TK_ENUM:
      enumStatement();
      // Constants and enums take effect during parsing, so an empty node is all they leave in the
      // tree.
      return node(N_EMPTY);
    case '{':
      return block();
    case TK_TRY:
      return tryStatement();
    case TK_THROW:
      n = node(N_THROW);
      next();
      n->a = commaExpr();
      break;
    case TK_CONST:
      constStatement();
      return node(N_EMPTY);
    default:
      n = node(N_EXPRSTMT);
      n->a = commaExpr();
      break;
  }
  optionalSemicolon();
  return n;
}

// localstat -> 'local' ( 'function' id funcbody | id ['=' exp] {',' id ['=' exp]} )
SQNode* SQParser::localStatement() {
  // `list` holds the names and `list2` the initialisers at the same index, with a null pointer for
  // a name without one: `local a, b = 2` gives {a, b} and {null, 2}. The closing semicolon is left
  // to the caller, since in a `for` header it is a required part of the syntax.
  SQNode* n = node(N_LOCAL);
  next();
  if (lex.token == TK_FUNCTION) {
    next();
    SQNode* id = node(N_IDENT);
    id->value = expectIdent();
    n->list.push_back(id);
    // declared after its body is made: the body cannot see its own name
    n->list2.push_back(functionExpr(id->value, false));
    return n;
  }
  do {
    SQNode* id = node(N_IDENT);
    id->value = expectIdent();
    n->list.push_back(id);
    n->list2.push_back(accept('=') ? expression() : nullptr);
  } while (accept(','));
  return n;
}

// A nested `if` takes an `else` before the outer one can see it, so each `else` belongs to the
// nearest `if`.
SQNode* SQParser::ifStatement() {
  SQNode* n = node(N_IF);
  next();
  expect('(');
  n->a = commaExpr();
  expect(')');
  n->b = statement();
  if (lex.token == ';') {
    // `if (x) a; else b` : the separator may precede the else
    SQLexer save = lex;
    // Looking past the semicolon needs a second token, so the lexer is copied and put back when no
    // `else` follows. The semicolon is then read again as an empty statement.
    next();
    if (lex.token != TK_ELSE) {
      lex = save;
      return n;
    }
  }
  if (accept(TK_ELSE)) n->c = statement();
  return n;
}

// forstat -> 'for' '(' [local-decl | exp] ';' [exp] ';' [exp] ')' stat
SQNode* SQParser::forStatement() {
  SQNode* n = node(N_FOR);
  next();
  expect('(');
  if (lex.token == TK_LOCAL) n->a = localStatement();
  else if (lex.token != ';') {
    // An expression used as the initialiser is wrapped as a statement, so `a` is either a local
    // declaration, an expression statement or null. The condition `b` and the step `c` stay null
    // when omitted.
    n->a = node(N_EXPRSTMT);
    n->a->a = commaExpr();
  }
  expect(';');
  if (lex.token != ';') n->b = commaExpr();
  expect(';');
  if (lex.token != ')') n->c = commaExpr();
  expect(')');
  n->d = statement();
  return n;
}

// foreachstat -> 'foreach' '(' [id ','] id 'in' exp ')' stat
SQNode* SQParser::foreachStatement() {
  SQNode* n = node(N_FOREACH);
  next();
  expect('(');
  // Whether the first name is the key or the value is known only after looking for the comma. With
  // one name it is the value and `a` stays null; with two, the first goes to `a` and the second to
  // `value`.
  SQObjectPtr first = expectIdent();
  if (accept(',')) {
    n->a = node(N_IDENT);
    n->a->value = first;
    n->value = expectIdent();
  } else {
    n->value = first;
  }
  expect(TK_IN);
  n->b = commaExpr();
  expect(')');
  n->c = statement();
  return n;
}

// switchstat -> 'switch' '(' exp ')' '{' {'case' exp ':' stats} ['default' ':' stats] '}'
SQNode* SQParser::switchStatement() {
  SQNode* n = node(N_SWITCH);
  next();
  expect('(');
  n->a = commaExpr();
  expect(')');
  expect('{');
  while (lex.token == TK_CASE) {
    next();
    // The expressions in `list` and the bodies in `list2` run in parallel. A label with no
    // statements still gets an empty block, which keeps the indexes matched.
    n->list.push_back(expression());
    expect(':');
    SQNode* body = node(N_BLOCK);
    while (lex.token != TK_CASE && lex.token != TK_DEFAULT && lex.token != '}') {
      if (lex.token == TK_EOF) error("expected '}'");
      body->list.push_back(statement());
    }
    n->list2.push_back(body);
  }
  if (accept(TK_DEFAULT)) {
    expect(':');
    n->b = node(N_BLOCK);
    // Stopping at `case` makes the expect('}') below reject a label that comes after the default.
    while (lex.token != '}' && lex.token != TK_CASE) {  // `default` comes last
      if (lex.token == TK_EOF) error("expected '}'");
      n->b->list.push_back(statement());
    }
  }
  expect('}');
  return n;
}

SQNode* SQParser::tryStatement() {
  SQNode* n = node(N_TRY);
  next();
  n->a = statement();
  expect(TK_CATCH);
  expect('(');
  n->value = expectIdent();
  expect(')');
  n->b = statement();
  return n;
}

// funcstat -> 'function' id {'::' id} funcbody  (a new slot in `this` or the path)
SQNode* SQParser::functionStatement() {
  // The line is kept because node() would stamp later nodes with the line of whatever token is
  // current by then.
  SQInteger line = lex.tokLine;
  next();
  SQNode* target = node(N_IDENT);
  target->value = expectIdent();
  SQObjectPtr name = target->value;
  // Each `::` wraps the path so far in one more index node. `function A::B::f()` becomes an index
  // of (A indexed by "B") by "f", and the function itself is named only "f".
  while (accept(TK_DOUBLE_COLON)) {
    SQNode* idx = arena.node(N_INDEX, line);
    idx->a = target;
    idx->b = node(N_LITERAL);
    name = expectIdent();
    idx->b->value = name;
    target = idx;
  }
  SQNode* assign = arena.node(N_ASSIGN, line);
  // The definition is rewritten as a new-slot assignment inside an expression statement, so it
  // needs no node kind of its own.
  assign->op = TK_NEWSLOT;
  assign->a = target;
  assign->b = functionExpr(name, false);
  SQNode* n = arena.node(N_EXPRSTMT, line);
  n->a = assign;
  return n;
}

// classstat -> 'class' derefexp ['extends' exp] [attributes] '{' members '}'
SQNode* SQParser::classStatement() {
  SQInteger line = lex.tokLine;
  next();
  SQNode* target = node(N_IDENT);
  target->value = expectIdent();
  // Both separators build the same index nodes, so `class a.b` and `class a::b` give the same
  // target.
  while (lex.token == '.' || lex.token == TK_DOUBLE_COLON) {
    next();
    SQNode* idx = arena.node(N_INDEX, line);
    idx->a = target;
    idx->b = node(N_LITERAL);
    idx->b->value = expectIdent();
    target = idx;
  }
  SQNode* base = nullptr;
  // The base is read with expression(), not commaExpr, and comes before the attributes; both
  // pointers stay null when absent.
  if (accept(TK_EXTENDS)) base = expression();
  SQNode* attrs = nullptr;
  if (accept(TK_ATTR_OPEN)) attrs = tableConstructor(TK_ATTR_CLOSE);
  SQNode* assign = arena.node(N_ASSIGN, line);
  assign->op = TK_NEWSLOT;
  assign->a = target;
  assign->b = classBody(base, attrs);
  SQNode* n = arena.node(N_EXPRSTMT, line);
  n->a = assign;
  return n;
}

// Accepts a literal with an optional minus, never a computed expression, because the value is
// needed while parsing. A minus is refused before strings and booleans.
SQObjectPtr SQParser::constantValue() {
  bool neg = false;
  if (accept('-')) neg = true;
  SQObjectPtr v;
  switch (lex.token) {
    // Negating in unsigned arithmetic avoids signed overflow: the smallest integer wraps round to
    // itself.
    case TK_INTEGER: v = SQObjectPtr(neg ? SQInteger(0u - SQUnsignedInteger(lex.ival)) : lex.ival); break;
    case TK_FLOAT: v = SQObjectPtr(neg ? -lex.fval : lex.fval); break;
    case TK_STRING_LITERAL:
      if (neg) error("scalar expected : integer,float");
      v = str(lex.sval.data(), SQInteger(lex.sval.size()));
      break;
    case TK_TRUE:
    case TK_FALSE:
      if (neg) error("scalar expected : integer,float");
      v = SQObjectPtr::fromBool(lex.token == TK_TRUE);
      break;
    default:
      error("scalar expected : integer,float or string");
  }
  next();
  return v;
}

// conststat -> 'const' id '=' scalar
void SQParser::constStatement() {
  next();
  SQObjectPtr id = expectIdent();
  expect('=');
  SQObjectPtr v = constantValue();
  // The slot is made in the shared state's table as soon as the value is read, whatever block the
  // statement stands in.
  _table(ss->_consttable)->newSlot(id, v);
  optionalSemicolon();
}

// enumstat -> 'enum' id '{' {id ['=' scalar] [',']} '}'
void SQParser::enumStatement() {
  next();
  SQObjectPtr id = expectIdent();
  SQObjectPtr table(sq_newtable_object(ss));
  expect('{');
  SQInteger nextval = 0;
  while (lex.token != '}') {
    SQObjectPtr key = expectIdent();
    // Only members without a value draw on the counter, and an explicit value does not reset it:
    // `{ A, B = 10, C }` gives A = 0, B = 10 and C = 1.
    SQObjectPtr v;
    if (accept('=')) v = constantValue();
    else v = SQObjectPtr(nextval++);
    _table(table)->newSlot(key, v);
    accept(',');
  }
  next();
  _table(ss->_consttable)->newSlot(id, table);
}

// A single expression is returned as it is, without a wrapper. Argument lists, array items and
// initialisers call expression() instead, since a comma separates items there.
SQNode* SQParser::commaExpr() {
  SQNode* e = expression();
  if (lex.token != ',') return e;
  SQNode* c = node(N_COMMA);
  c->list.push_back(e);
  while (accept(',')) c->list.push_back(expression());
  return c;
}

static bool is_assign_op(int t) {
  return t == '=' || t == TK_NEWSLOT || t == TK_PLUSEQ || t == TK_MINUSEQ || t == TK_MULEQ || t == TK_DIVEQ ||
         t == TK_MODEQ;
}

// exp -> ternary [assignop exp]
SQNode* SQParser::expression() {
  Guard g(this);
  SQNode* e = ternary();
  if (is_assign_op(lex.token)) {
    SQNodeKind k = e->kind;
    // Only a name, an index or a `::name` can be a target. The test looks at the finished left
    // side, so `a + b = 1` fails because that side is a binary node.
    if (k != N_IDENT && k != N_INDEX && k != N_ROOT) error("can't assign expression");
    SQNode* n = node(N_ASSIGN);
    n->op = lex.token;
    next();
    n->a = e;
    // Recursing for the right side makes assignment group from the right: `a = b = 3` stores the
    // result of `b = 3` in a.
    n->b = expression();
    return n;
  }
  return e;
}

// Both branches are full expressions, so a chained `a ? b : c ? d : e` nests in the last branch,
// and an assignment after the colon belongs to that branch.
SQNode* SQParser::ternary() {
  SQNode* c = binary(0);
  if (lex.token != '?') return c;
  SQNode* n = node(N_TERNARY);
  next();
  n->a = c;
  n->b = expression();
  expect(':');
  n->c = expression();
  return n;
}

namespace {
// One precedence level. Unused entries are zero, and binary() skips them so that no token can
// match the padding.
struct BinLevel {
  int ops[6];
};
// Lowest precedence first; `in` sits with `&&`, `instanceof` with the comparisons.
const BinLevel kLevels[] = {
    {{TK_OR}},
    {{TK_AND, TK_IN}},
    {{'|'}},
    {{'^'}},
    {{'&'}},
    {{TK_EQ, TK_NE, TK_3WAYSCMP}},
    {{'<', TK_LE, '>', TK_GE, TK_INSTANCEOF}},
    {{TK_SHIFTL, TK_SHIFTR, TK_USHIFTR}},
    {{'+', '-'}},
    {{'*', '/', '%'}},
};
// Derived from the table, so a level added there is picked up by binary() without further change.
const int kNumLevels = int(sizeof(kLevels) / sizeof(kLevels[0]));
}  // namespace

// Each level reads its operands from the next tighter one, and past the last level come the unary
// operators. For `1 + 2 * 3`, the level of `+` takes 1 as its left side, and its right operand
// comes back from the level of `*` as the whole product.
SQNode* SQParser::binary(int level) {
  if (level == kNumLevels) return unary();
  SQNode* left = binary(level + 1);
  for (;;) {
    int tok = lex.token;
    bool match = false;
    for (int op : kLevels[level].ops)
      if (op && op == tok) match = true;
    if (!match) return left;
    SQNode* n = node(tok == TK_AND ? N_AND : tok == TK_OR ? N_OR : N_BINARY);
    n->op = tok;
    next();
    n->a = left;
    // Asking for level + 1 keeps an operator of the same level out of the right operand, and the
    // loop then takes it with the result as its left side. `10 - 3 - 2` is thus (10 - 3) - 2 = 5.
    n->b = binary(level + 1);
    left = n;
  }
}

// unary -> ('-' | '!' | '~' | typeof | clone | resume | delete | '++' | '--') unary | postfix
SQNode* SQParser::unary() {
  // The operand is read by unary() again, which ends in postfix(), so `-a.b` negates the member
  // and `!-x` applies the minus first.
  Guard g(this);
  int tok = lex.token;
  switch (tok) {
    case '-':
    case '!':
    case '~':
    case TK_TYPEOF:
    case TK_CLONE:
    case TK_RESUME:
    case TK_DELETE: {
      next();
      SQNode* operand = unary();
      // A minus on a number literal is folded by changing that literal in place, so `-5` needs no
      // operator node. Doing it in unsigned arithmetic keeps the smallest integer defined.
      if (tok == '-' && operand->kind == N_LITERAL) {
        if (operand->value._type == OT_INTEGER) {
          operand->value = SQObjectPtr(SQInteger(0u - SQUnsignedInteger(_integer(operand->value))));
          return operand;
        }
        if (operand->value._type == OT_FLOAT) {
          operand->value = SQObjectPtr(-_float(operand->value));
          return operand;
        }
      }
      if (tok == TK_DELETE && operand->kind != N_INDEX && operand->kind != N_IDENT && operand->kind != N_ROOT)
        error("can't delete an expression");
      SQNode* n = node(N_UNARY);
      n->op = tok;
      n->a = operand;
      return n;
    }
    case TK_PLUSPLUS:
    case TK_MINUSMINUS: {
      next();
      SQNode* n = node(N_INCDEC);
      n->op = tok == TK_PLUSPLUS ? '+' : '-';
      // The flag marks the prefix form; the postfix form built in postfix() leaves it unset.
      n->flag = true;
      n->a = unary();
      if (n->a->kind != N_IDENT && n->a->kind != N_INDEX && n->a->kind != N_ROOT) error("can't '++' or '--' an expression");
      return n;
    }
  }
  return postfix(primary());
}

// Wraps `e` once for each suffix, so `a.b[0](x)` ends as a call whose callee is an index into a.b.
// It stops at the first token that is not a suffix.
SQNode* SQParser::postfix(SQNode* e) {
  for (;;) {
    Guard g(this);
    switch (lex.token) {
      case '.': {
        next();
        SQNode* n = node(N_INDEX);
        n->a = e;
        n->b = node(N_LITERAL);
        n->b->value = expectIdent();
        e = n;
        break;
      }
      case '[': {
        // A bracket on a new line starts a new statement, such as an array literal, and does not
        // index the previous expression. `(` has no such test, so a call may continue on the next
        // line.
        if (lex.prevNewline) return e;
        next();
        SQNode* n = node(N_INDEX);
        n->a = e;
        n->b = commaExpr();
        expect(']');
        e = n;
        break;
      }
      case '(': {
        next();
        SQNode* n = node(N_CALL);
        n->a = e;
        while (lex.token != ')') {
          n->list.push_back(expression());
          // The comma is required between arguments, but the loop tests for `)` again after it, so
          // a trailing comma is accepted.
          if (lex.token != ')') expect(',');
        }
        next();
        e = n;
        break;
      }
      case TK_PLUSPLUS:
      case TK_MINUSMINUS: {
        if (lex.prevNewline) return e;
        if (e->kind != N_IDENT && e->kind != N_INDEX && e->kind != N_ROOT) error("can't '++' or '--' an expression");
        SQNode* n = node(N_INCDEC);
        n->op = lex.token == TK_PLUSPLUS ? '+' : '-';
        n->a = e;
        next();
        // Returning ends the chain: the result of `a++` takes no further suffix.
        return n;
      }
      default:
        return e;
    }
  }
}

SQNode* SQParser::primary() {
  SQNode* n = nullptr;
  switch (lex.token) {
    case TK_INTEGER:
      n = node(N_LITERAL);
      n->value = SQObjectPtr(lex.ival);
      next();
      return n;
    case TK_FLOAT:
      n = node(N_LITERAL);
      n->value = SQObjectPtr(lex.fval);
      next();
      return n;
    case TK_STRING_LITERAL:
      n = node(N_LITERAL);
      n->value = str(lex.sval.data(), SQInteger(lex.sval.size()));
      next();
      return n;
    case TK_TRUE:
    case TK_FALSE:
      n = node(N_LITERAL);
      n->value = SQObjectPtr::fromBool(lex.token == TK_TRUE);
      next();
      return n;
    case TK_NULL:
      // The value is left as the node was constructed, which stands for null.
      n = node(N_LITERAL);
      next();
      return n;
    case TK_LINE:
      n = node(N_LITERAL);
      // The line is fixed here as an integer literal, taken before next() moves on.
      n->value = SQObjectPtr(lex.tokLine);
      next();
      return n;
    case TK_FILE:
      n = node(N_LITERAL);
      n->value = str("");  // replaced by the code generator with the source name
      n->flag = true;
      next();
      return n;
    case TK_IDENTIFIER:
    case TK_CONSTRUCTOR:
      n = node(N_IDENT);
      n->value = expectIdent();
      return n;
    case TK_THIS:
      n = node(N_THIS);
      next();
      return n;
    case TK_BASE:
      n = node(N_BASE);
      next();
      return n;
    case TK_DOUBLE_COLON:
      n = node(N_ROOT);
      next();
      n->value = expectIdent();
      return n;
    case '(': {
      next();
      // No node records the parentheses; the grouping survives only in the shape of the tree. `(a)
      // = 1` therefore still has a plain name as its target.
      n = commaExpr();
      expect(')');
      return n;
    }
    case '{':
      next();
      return tableConstructor('}');
    case '[':
      return arrayConstructor();
    case TK_FUNCTION:
      next();
      return functionExpr(SQObjectPtr(), false);  // anonymous: no name
    case '@':
      next();
      return functionExpr(SQObjectPtr(), true);
    case TK_CLASS: {
      next();
      SQNode* base = nullptr;
      if (accept(TK_EXTENDS)) base = expression();
      SQNode* attrs = nullptr;
      if (accept(TK_ATTR_OPEN)) attrs = tableConstructor(TK_ATTR_CLOSE);
      return classBody(base, attrs);
    }
    default:
      error("expression expected");
  }
}

// table -> '{' { (id '=' exp | '[' exp ']' '=' exp | string ':' exp | funcstat) [','] } '}'
// The opening brace is already consumed; `close` ends the list ('}' or '/>').
SQNode* SQParser::tableConstructor(int close) {
  // Keys in `list` and values in `list2` share an index. Commas are optional, so `{ a = 1 b = 2 }`
  // is accepted. End of input needs no test of its own: it reaches the last branch, where
  // expectIdent raises the error.
  Guard g(this);
  SQNode* t = node(N_TABLE);
  while (lex.token != close) {
    SQNode* key = nullptr;
    SQNode* val = nullptr;
    if (lex.token == TK_FUNCTION) {
      next();
      key = node(N_LITERAL);
      key->value = expectIdent();
      val = functionExpr(key->value, false);
    } else if (lex.token == '[') {
      next();
      key = commaExpr();
      expect(']');
      expect('=');
      val = expression();
    } else if (lex.token == TK_STRING_LITERAL) {
      key = node(N_LITERAL);
      key->value = str(lex.sval.data(), SQInteger(lex.sval.size()));
      next();
      expect(':');
      val = expression();
    } else {
      key = node(N_LITERAL);
      key->value = expectIdent();
      expect('=');
      val = expression();
    }
    t->list.push_back(key);
    t->list2.push_back(val);
    accept(',');
  }
  next();
  return t;
}

SQNode* SQParser::arrayConstructor() {
  Guard g(this);
  SQNode* a = node(N_ARRAY);
  next();
  while (lex.token != ']') {
    a->list.push_back(expression());
    // Commas between items are optional, as they are in tables.
    accept(',');
  }
  next();
  return a;
}

// class body -> '{' { [attributes] ( ['static'] id '=' exp | '[' exp ']' '=' exp | funcstat |
//                                    'constructor' funcbody ) [';'] } '}'
SQNode* SQParser::classBody(SQNode* base, SQNode* attrs) {
  // Each member node holds its key in `a`, its value in `b` and its attributes, or null, in `c`;
  // the flag marks `static`. Attributes must come before `static`, as the two are tested in that
  // order.
  Guard g(this);
  SQNode* c = node(N_CLASS);
  c->a = base;
  c->b = attrs;
  expect('{');
  while (lex.token != '}') {
    SQNode* m = node(N_MEMBER);
    if (accept(TK_ATTR_OPEN)) m->c = tableConstructor(TK_ATTR_CLOSE);
    if (accept(TK_STATIC)) m->flag = true;
    if (lex.token == TK_FUNCTION) {
      next();
      m->a = node(N_LITERAL);
      m->a->value = expectIdent();
      m->b = functionExpr(m->a->value, false);
    } else if (lex.token == TK_CONSTRUCTOR) {
      m->a = node(N_LITERAL);
      m->a->value = expectIdent();
      m->b = functionExpr(m->a->value, false);
    } else if (lex.token == '[') {
      next();
      m->a = commaExpr();
      expect(']');
      expect('=');
      m->b = expression();
    } else {
      m->a = node(N_LITERAL);
      m->a->value = expectIdent();
      expect('=');
      m->b = expression();
    }
    c->list.push_back(m);
    accept(';');
    accept(',');
  }
  next();
  return c;
}

// Once one parameter has a default, all later ones need one, so `defaults` always belongs to the
// last parameters. For `(a, b = 1, c = 2)`, params holds this, a, b, c and the two defaults go
// with b and c.
void SQParser::parseParams(SQFuncDecl* f) {
  expect('(');
  while (lex.token != ')') {
    if (accept(TK_VARPARAMS)) {
      if (!f->defaults.empty()) error("function with default parameters cannot have variable number of parameters");
      f->varparams = true;
      if (lex.token != ')') error("expected ')'");
      // The `)` stays current, so the next() after the loop consumes it on both ways out.
      break;
    }
    f->params.push_back(expectIdent());
    if (accept('=')) f->defaults.push_back(expression());
    else if (!f->defaults.empty()) error("expected '='");
    if (lex.token != ')') expect(',');
  }
  next();
}

// funcbody -> '(' params ')' stat ; lambda -> '@' '(' params ')' exp
SQNode* SQParser::functionExpr(const SQObjectPtr& name, bool lambda) {
  // The caller has already taken `function` or `@` and the name, so `(` must be current.
  Guard g(this);
  SQNode* n = node(N_FUNCTION);
  SQFuncDecl* f = arena.func();
  f->name = name;
  f->line = lex.tokLine;
  f->params.push_back(str("this"));
  n->func = f;
  parseParams(f);
  // Pushed only for the body, so a `yield` there marks this function, and popped before returning
  // so that later ones mark the enclosing function again.
  funcStack.push_back(f);
  if (lambda) {
    // A lambda body is a single expression, wrapped in a return node so that it has the same form
    // as an ordinary function body.
    SQNode* ret = node(N_RETURN);
    ret->a = expression();
    f->body = ret;
  } else {
    f->body = statement();
  }
  f->endLine = prevTokLine;
  funcStack.pop_back();
  return n;
}
