// Statements, declarations, functions and classes. The grammar rule of each
// function is written above it; "+;" marks forms that swallow one ';'.
#include <cstring>

#include "zell/parser.h"

using K = TokenKind;

// toplevel -> import | statement
bool Parser::parseTopLevel(AstSeq* body) {
  // An import adds nothing to body: it only registers a source file or directory with symbols.
  // False means stop, either after a failed item or after a top-level return, which has been
  // appended by then.
  if (is(K::KW_IMPORT)) return parseImport();
  AstNode* item = parseStatement();
  if (!item) return false;
  body->items.append(symbols->pool, item);
  // Whatever follows a top-level return is not part of the module.
  return item->ast != AST_RETURN;
}

// import -> IMPORT STR [;] | IMPORT directory STR [;]
bool Parser::parseImport() {
  advance();
  // `directory` is an ordinary identifier, not a keyword, so it is recognised by its text and only
  // in this position.
  bool folder = is(K::ID) && tokenText().equals("directory");
  if (folder) advance();
  if (!is(K::STR)) {
    error("expected filename string");
    return false;
  }
  // The string token's text sits in lexer.buffer, so both branches copy it into the pool before
  // the advance() below moves to the next token.
  const DynArray<char>& text = lexer.buffer;
  if (folder) {
    NameSlice name = symbols->copyString(text.data, text.num);
    // addSourceDir gets a bare char pointer without a length, so a directory name with a NUL byte
    // inside would be cut short there. Such a name is skipped silently, while an empty one is
    // passed on as "".
    if (!name.chars || !memchr(name.chars, 0, size_t(name.length)))
      symbols->addSourceDir(name.chars ? name.chars : "", module);
  } else {
    // The extra 6 bytes are the five characters of ".zell" and the NUL that memcpy brings along.
    // For "ab" that makes 8 bytes, and the slice below has length 7, leaving the NUL out.
    char* path = static_cast<char*>(symbols->pool.alloc(size_t(text.num) + 6, 1));
    if (text.num) memcpy(path, text.data, size_t(text.num));
    memcpy(path + text.num, ".zell", 6);
    symbols->addImport(module, symbols->addSourceFile(NameSlice{path, text.num + 5}));
  }
  advance();
  accept(K::SEMICOLON);
  return true;
}

// Nested statements come back through here, so the guard object stays alive for the whole inner
// parse and covers the recursion. When it is not ok the result is null, and the callers unwind as
// for any failed statement.
AstNode* Parser::parseStatement() {
  Nesting nesting(this);
  if (!nesting.ok) return nullptr;
  return parseStatementForm();
}

// Dispatches on the current token without consuming it; each form advances past its own keyword.
// An identifier may begin either a class-typed declaration or an expression, so
// startsClassTypedDecl() must be asked before falling back to an expression statement.
AstNode* Parser::parseStatementForm() {
  switch (kind()) {
    case K::SEMICOLON: {
      AstNode* nop = make<AstNop>();
      advance();
      return nop;
    }
    case K::LBRACE: return parseBlock();
    case K::KW_BREAK: return parseJump(make<AstBreak>());
    case K::KW_CONTINUE: return parseJump(make<AstContinue>());
    case K::KW_RETURN: return parseReturn();
    case K::KW_YIELD: return parseYield();
    case K::KW_CONST: return parseConst();
    case K::KW_IF: return parseIf();
    case K::KW_WHILE: return parseWhile();
    case K::KW_DO: return parseDoWhile();
    case K::KW_FOR: return parseFor();
    case K::KW_FOREACH: return parseForeach();
    case K::KW_SWITCH: return parseSwitch();
    case K::KW_FUNCTION: return parseNamedFunction();
    case K::KW_CLASS: return parseClass();
    case K::KW_GLOBAL:
    case K::KW_LOCAL: return parseVarDecl();
    default:
      if (isTypeKeyword(kind()) || startsClassTypedDecl()) return parseVarDecl();
      return parseExprStatement();
  }
}

// block -> { statement* }
AstNode* Parser::parseBlock() {
  auto* scope = make<AstScope>();
  auto* seq = make<AstSeq>();
  scope->body = seq;
  advance();
  // Only a closing brace ends the loop normally. A failed statement drops the whole block; the
  // nodes built so far stay in the pool until it is destroyed.
  while (!accept(K::RBRACE)) {
    AstNode* s = parseStatement();
    if (!s) return nullptr;
    seq->items.append(symbols->pool, s);
  }
  return scope;
}

// jump -> BREAK | CONTINUE   +;
AstNode* Parser::parseJump(AstNode* node) {
  advance();
  accept(K::SEMICOLON);
  return node;
}

// return -> RETURN [expr]   +;
AstNode* Parser::parseReturn() {
  auto* r = make<AstReturn>();
  advance();
  // A null value is legal here and stands for a bare return, unlike in parseYield, where it is
  // reported.
  r->value = parseConditional();
  accept(K::SEMICOLON);
  return r;
}

// yield -> YIELD expr   +;
AstNode* Parser::parseYield() {
  auto* y = make<AstYield>();
  advance();
  y->value = parseConditional();
  // The fault is reported but the node is still returned, so the enclosing block goes on parsing.
  if (!y->value) error("yield without value");
  accept(K::SEMICOLON);
  return y;
}

// const -> CONST ID = expr
AstNode* Parser::parseConst() {
  auto* c = make<AstConst>();
  advance();
  if (!is(K::ID)) {
    error("expected constant name");
    return nullptr;
  }
  c->name = tokenText();
  advance();
  if (!accept(K::ASSIGN)) {
    error("expected =");
    return nullptr;
  }
  // No ';' is consumed after the value. In `const A = 1;` the semicolon is left for the next
  // parseStatement, which turns it into an AstNop.
  c->value = parseConditional();
  if (!c->value) {
    error("expected constant value");
    return nullptr;
  }
  return c;
}

// if -> IF ( expr ) statement [ELSE statement]; the parentheses belong to the expression
AstNode* Parser::parseIf() {
  auto* n = make<AstIf>();
  advance();
  // The parenthesis is only checked, not consumed: parseConditional must still see it to read the
  // condition as a parenthesised expression.
  if (!is(K::LPAREN)) error("expected ( after 'if'");
  n->cond = parseConditional();
  if (!n->cond) {
    error("expected expression for the condition in 'if'");
    return nullptr;
  }
  n->then = parseStatement();
  if (!n->then) {
    error("expected statement after 'if (...)'");
    return nullptr;
  }
  // A nested `if` reaches this test before the outer one does, so an ELSE belongs to the nearest
  // `if`. A missing statement after it is reported, but the node is kept with no else branch.
  if (accept(K::KW_ELSE)) {
    n->otherwise = parseStatement();
    if (!n->otherwise) error("expected statement after 'else'");
  }
  return n;
}

// while -> WHILE ( expr ) statement
AstNode* Parser::parseWhile() {
  auto* n = make<AstWhile>();
  advance();
  // Both loop forms arrive here with WHILE already consumed and '(' as the current token, which is
  // what parseWhileCondition checks for.
  n->cond = parseWhileCondition();
  if (!n->cond) return nullptr;
  n->body = parseStatement();
  return n->body ? n : nullptr;
}

// dowhile -> DO statement WHILE ( expr )
AstNode* Parser::parseDoWhile() {
  auto* n = make<AstWhile>();
  // Both loop forms share AstWhile; this flag alone marks that the body comes before the
  // condition.
  n->isDo = 1;
  advance();
  n->body = parseStatement();
  if (!n->body) return nullptr;
  if (!accept(K::KW_WHILE)) {
    error("expected 'while' for 'do ... while'");
    // Without WHILE there is no condition to build a loop from, so the body is returned as a plain
    // statement and the caller does not see a failure.
    return n->body;
  }
  n->cond = parseWhileCondition();
  return n->cond ? n : nullptr;
}

// ( expr ) after WHILE; null once what is missing has been reported
AstNode* Parser::parseWhileCondition() {
  if (!is(K::LPAREN)) {
    error("expected ( after 'while'");
    return nullptr;
  }
  AstNode* cond = parseConditional();
  if (!cond) error("expected expression for the condition in 'while'");
  return cond;
}

// for -> FOR ( init ; [expr] ; [exprlist] ) statement
AstNode* Parser::parseFor() {
  auto* n = make<AstFor>();
  advance();
  // Here the parenthesis is consumed, unlike in parseIf, because what follows is a three-part
  // header and not one expression.
  if (!accept(K::LPAREN)) {
    error("expected (");
    return nullptr;
  }
  // An empty init still yields a node, so null can only mean failure. For `for (;;)` init is an
  // empty AstSeq, while cond and step stay null.
  n->init = parseForInit();
  if (!n->init) return nullptr;
  if (!accept(K::SEMICOLON)) {
    error("expected ';'");
    return nullptr;
  }
  if (!is(K::SEMICOLON)) n->cond = parseConditional();
  if (!accept(K::SEMICOLON)) {
    error("expected ';'");
    return nullptr;
  }
  if (!is(K::RPAREN)) {
    n->step = parseExprList(make<AstSeq>());
    if (!n->step) return nullptr;
  }
  if (!accept(K::RPAREN)) {
    error("expected )");
    return nullptr;
  }
  n->body = parseStatement();
  return n->body ? n : nullptr;
}

// init -> vardecl (after LOCAL or a type keyword) | [exprlist]
AstNode* Parser::parseForInit() {
  // parseVarDecl leaves the ';' in place, and parseFor relies on that to find its first separator.
  if (is(K::KW_LOCAL) || isTypeKeyword(kind())) return parseVarDecl();
  auto* seq = make<AstSeq>();
  if (is(K::SEMICOLON)) return seq;
  return parseExprList(seq);
}

// exprlist -> assignment {, assignment}
AstSeq* Parser::parseExprList(AstSeq* seq) {
  // Each comma must be followed by another expression, so a trailing comma is an error here,
  // whereas parseVarDecl lets one end its list.
  do {
    AstNode* e = parseAssignment();
    if (!e) {
      error("expected expression or assignment");
      return nullptr;
    }
    seq->items.append(symbols->pool, e);
  } while (accept(K::COMMA));
  return seq;
}

// local is 1 for a local and 0 for a global. The initial value is left to the caller.
AstVarDecl* Parser::newVar(NameSlice name, uint32_t type, uint8_t local) {
  auto* v = make<AstVarDecl>();
  v->name = name;
  v->type = type;
  v->local = local;
  return v;
}

// foreach -> FOREACH ( [type] ID [, ID] IN expr ) statement
AstNode* Parser::parseForeach() {
  auto* n = make<AstForeach>();
  advance();
  if (!accept(K::LPAREN)) {
    error("expected (");
    return nullptr;
  }
  uint32_t type = parseOptionalType();
  if (!is(K::ID)) {
    error("expected iteration variable name");
    return nullptr;
  }
  // The first name is taken as the value until a comma shows that it was the key. Loop variables
  // are declared as locals.
  n->valueVar = newVar(tokenText(), type, 1);
  advance();
  if (accept(K::COMMA)) {
    if (!is(K::ID)) {
      error("expected iteration variable name");
      return nullptr;
    }
    // The written type belongs to the value, so it moves when a second name appears: in `foreach
    // (int k, v in c)` k ends up as RST_UNKNOWN and v gets int.
    n->keyVar = n->valueVar;
    n->keyVar->type = RST_UNKNOWN;
    n->valueVar = newVar(tokenText(), type, 1);
    advance();
  }
  if (!accept(K::KW_IN)) {
    error("expected 'in'");
    return nullptr;
  }
  n->container = parseConditional();
  if (!n->container) {
    error("expected expression for a container or a generator");
    return nullptr;
  }
  if (!accept(K::RPAREN)) {
    error("expected )");
    return nullptr;
  }
  n->body = parseStatement();
  return n->body ? n : nullptr;
}

// switch -> SWITCH ( expr ) { {CASE expr : | DEFAULT : | statement} }
AstNode* Parser::parseSwitch() {
  auto* n = make<AstSwitch>();
  advance();
  if (!is(K::LPAREN)) error("expected ( after 'switch'");
  n->value = parseConditional();
  if (!n->value) {
    error("expected expression for 'switch'");
    return nullptr;
  }
  if (!accept(K::LBRACE)) {
    error("expected {");
    return nullptr;
  }
  // Lives outside parseSwitchItem because the order check spans all items of this switch.
  bool sawDefault = false;
  while (!accept(K::RBRACE))
    if (!parseSwitchItem(n, &sawDefault)) return nullptr;
  return n;
}

// Labels and statements are siblings in items, in source order, so the statements of a case are
// not children of its AstCase. `case 1: a(); default: b();` gives items [case 1, a(), default,
// b()] and cases [case 1, default]. False means the item failed and the switch is abandoned.
bool Parser::parseSwitchItem(AstSwitch* sw, bool* sawDefault) {
  ZellPool& pool = symbols->pool;
  if (!is(K::KW_CASE) && !is(K::KW_DEFAULT)) {
    AstNode* s = parseStatement();
    if (s) sw->items.append(pool, s);
    return s != nullptr;
  }
  bool isDefault = is(K::KW_DEFAULT);
  // A case after the default is reported but still parsed and added.
  if (!isDefault && *sawDefault) error("'default' must be the last one in 'switch'");
  auto* c = make<AstCase>();
  advance();
  if (isDefault) {
    *sawDefault = true;
  } else {
    // Only a default label keeps a null value, which is how the two kinds of AstCase differ.
    c->value = parseConditional();
    if (!c->value) {
      error("expected case value");
      return false;
    }
  }
  if (!accept(K::COLON)) error("expected ':'");
  sw->items.append(pool, c);
  // The same node goes into both lists: items gives its position among the statements, cases gives
  // the labels without a scan.
  sw->cases.append(pool, c);
  return true;
}

// function -> FUNCTION ID funcrest
AstNode* Parser::parseNamedFunction() {
  auto* f = make<AstFunc>();
  advance();
  if (!is(K::ID)) {
    error("expected function name");
    return nullptr;
  }
  // The name must be read before advance(), since tokenText() refers to the current token.
  // parseFunction then expects to start at '('.
  f->name = tokenText();
  advance();
  return parseFunction(f);
}

// funcrest -> ( params ) [: type] ( block | = expr | RETURN expr | expr )
// Null only when a block body failed; other faults leave the FUNC as built so far.
AstFunc* Parser::parseFunction(AstFunc* f) {
  // The return type stays unknown unless one is written after a colon; only then is inferReturn
  // cleared too.
  f->returnType = RST_UNKNOWN;
  if (!accept(K::LPAREN)) {
    error("expected ( for function parameters");
    return f;
  }
  // Faulty parameters skip the return type and the body, so the returned function has no body set
  // here.
  if (!parseParams(f)) return f;
  if (accept(K::COLON)) {
    f->returnType = parseType();
    f->inferReturn = 0;
  }
  return parseFunctionBody(f) ? f : nullptr;
}

// params -> [param {, param}] [...]
bool Parser::parseParams(AstFunc* f) {
  bool sawDefault = false;
  while (!is(K::RPAREN)) {
    // An ellipsis ends the list. One comma may follow it, but then the closing parenthesis must
    // come.
    if (accept(K::ELLIPSIS)) {
      f->varargs = 1;
      accept(K::COMMA);
      break;
    }
    // A token that cannot start a parameter just leaves the loop; the check for ')' below reports
    // it.
    if (!is(K::ID) && !isTypeKeyword(kind())) break;
    if (!parseParam(f, &sawDefault)) return false;
    // A missing comma is reported without stopping, so `(a b)` still gives two parameters. A comma
    // right before ')' is accepted, as the loop condition then ends the list.
    if (!accept(K::COMMA) && !is(K::RPAREN)) error("expected ',' between function parameters");
  }
  if (!accept(K::RPAREN)) {
    error("expected ) after function parameters");
    return false;
  }
  return true;
}

// param -> [type] ID [= expr]; a bare name is of the dynamic type
bool Parser::parseParam(AstFunc* f, bool* sawDefault) {
  uint32_t type = RST_DYNAMIC;
  // In `(Foo x)` both tokens are identifiers, so the lookahead decides whether the first one is a
  // type or the parameter's own name.
  if (isTypeKeyword(kind()) || startsClassTypedDecl()) type = parseType();
  if (!is(K::ID)) {
    error("expected ) after function parameters");
    return false;
  }
  auto* p = make<AstFuncParam>();
  p->name = tokenText();
  p->type = type;
  advance();
  // Appended before the default value is parsed, so a parameter whose default is faulty still
  // counts in params, with a null defaultValue.
  f->params.append(symbols->pool, p);
  if (accept(K::ASSIGN)) {
    p->defaultValue = parseConditional();
    if (!p->defaultValue) {
      error("expected default value for parameter '%.*s'", p->name.length, p->name.chars);
      return false;
    }
    *sawDefault = true;
  } else if (*sawDefault) {
    error("parameters with default values must be the last ones");
  }
  return true;
}

// False only when a block body failed.
bool Parser::parseFunctionBody(AstFunc* f) {
  if (is(K::LBRACE)) {
    f->body = parseBlock();
    return f->body != nullptr;
  }
  // The introducer is optional and at most one is taken: `= x`, `return x` and a bare `x` all
  // become a body of one AstReturn, but after '=' a RETURN is not skipped.
  if (!accept(K::ASSIGN)) accept(K::KW_RETURN);
  auto* r = make<AstReturn>();
  r->value = parseConditional();
  if (!r->value) {
    error("expected expression for function return value");
    // True despite the error: the function is kept without a body, and parseFunction returns it
    // instead of null.
    return true;
  }
  f->body = r;
  return true;
}

// class -> CLASS ID [(: | EXTENDS) ID] { member* }
AstNode* Parser::parseClass() {
  auto* c = make<AstClass>();
  advance();
  if (!is(K::ID)) {
    error("expected class name");
    return nullptr;
  }
  c->name = tokenText();
  advance();
  // The base class is recorded by name only, and baseName is left untouched when no base is
  // written.
  if (accept(K::COLON) || accept(K::KW_EXTENDS)) {
    if (!is(K::ID)) {
      error("expected base class name");
      return nullptr;
    }
    c->baseName = tokenText();
    advance();
  }
  if (!accept(K::LBRACE)) {
    error("expected {");
    return nullptr;
  }
  while (!accept(K::RBRACE))
    if (!parseClassMember(c)) return nullptr;
  return c;
}

// member -> FUNCTION ID funcrest | CONSTRUCTOR funcrest | field
bool Parser::parseClassMember(AstClass* cls) {
  // Whatever is neither a method nor a constructor is tried as a field, so parseField reports the
  // stray tokens of a class body.
  if (!is(K::KW_FUNCTION) && !is(K::KW_CONSTRUCTOR)) {
    AstField* field = parseField(cls);
    if (field) cls->fields.append(symbols->pool, field);
    return field != nullptr;
  }
  auto* f = make<AstFunc>();
  f->cls = cls;
  // accept() consumes FUNCTION, after which a name must follow. For a constructor it fails and the
  // condition stops there, leaving CONSTRUCTOR current, so tokenText() below gives the keyword's
  // own text as the method name.
  if (accept(K::KW_FUNCTION) && !is(K::ID)) {
    error("expected method name");
    return false;
  }
  f->name = tokenText();
  advance();
  if (!parseFunction(f)) return false;
  cls->methods.append(symbols->pool, f);
  return true;
}

// field -> [PERSISTENT] [type] ID = expr [;]
AstField* Parser::parseField(AstClass* cls) {
  bool persistent = accept(K::KW_PERSISTENT);
  // An identifier may be a class type or the field name itself; parseOptionalType sorts that out,
  // and the second check confirms that a name is left.
  if (!is(K::ID) && !isTypeKeyword(kind())) {
    error("expected class member declaration");
    return nullptr;
  }
  auto* f = make<AstField>();
  f->cls = cls;
  f->flags = persistent ? 1 : 0;
  f->type = parseOptionalType();
  if (!is(K::ID)) {
    error("expected class member declaration");
    return nullptr;
  }
  f->name = tokenText();
  advance();
  // A field must have an initial value, even when its type is written: `int x;` fails here.
  if (!accept(K::ASSIGN)) {
    error("expected =");
    return nullptr;
  }
  f->init = parseConditional();
  if (!f->init) {
    error("expected initial value for the class field");
    return nullptr;
  }
  accept(K::SEMICOLON);
  return f;
}

// vardecl -> [GLOBAL | LOCAL] [type] ID [= expr] {, ID [= expr]}
//          | (GLOBAL | LOCAL) FUNCTION ID funcrest
AstNode* Parser::parseVarDecl() {
  // Local is the default, which also covers declarations that begin directly with a type. One type
  // applies to all names in the list.
  uint8_t local = 1;
  if (is(K::KW_GLOBAL)) {
    local = 0;
    advance();
  } else {
    accept(K::KW_LOCAL);
  }
  uint32_t type = parseOptionalType();
  // A written type rules out the function form: FUNCTION after a type falls through to the name
  // check and is reported there.
  if (type == RST_UNKNOWN && is(K::KW_FUNCTION)) return parseFunctionVar(local);
  AstNode* first = nullptr;
  AstSeq* seq = nullptr;
  for (;;) {
    if (!is(K::ID)) {
      error("expected variable name");
      return nullptr;
    }
    AstVarDecl* v = newVar(tokenText(), type, local);
    advance();
    if (accept(K::ASSIGN)) {
      v->init = parseConditional();
      // The variable is kept without an initial value, so later names in the list are still
      // parsed.
      if (!v->init) error("expected initial value for the local variable");
    }
    // The sequence is made only when a second name turns up. `local a = 1` returns the bare
    // AstVarDecl; for `local a = 1, b` the second pass creates the list, moves a into it and then
    // adds b.
    if (first && !seq) {
      seq = make<AstSeq>();
      seq->items.append(symbols->pool, first);
    }
    if (seq) seq->items.append(symbols->pool, v);
    if (!first) first = v;
    // The list ends quietly at a comma that no name follows.
    if (!accept(K::COMMA) || !is(K::ID)) break;
  }
  return seq ? seq : first;
}

// A variable initialised with the function of its name.
AstNode* Parser::parseFunctionVar(uint8_t local) {
  auto* f = make<AstFunc>();
  advance();
  if (!is(K::ID)) {
    error("expected function name");
    return nullptr;
  }
  f->name = tokenText();
  AstVarDecl* v = newVar(f->name, RST_UNKNOWN, local);
  advance();
  v->init = parseFunction(f);
  return v->init ? v : nullptr;
}

// exprstat -> assignment   +;
AstNode* Parser::parseExprStatement() {
  // Last resort of parseStatementForm, so a token that can begin no statement at all ends up
  // reported here.
  AstNode* e = parseAssignment();
  if (!e) {
    error("invalid statement");
    return nullptr;
  }
  accept(K::SEMICOLON);
  return e;
}
