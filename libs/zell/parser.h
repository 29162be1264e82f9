// The Zell parser: recursive descent with one token of lookahead.
//
// It parses every module of a compile context in one loop, including the ones
// that `import` adds while the loop runs, and appends each top-level item to its
// module's SEQ. There is no resynchronisation: after an error a rule either goes
// on with the current token or gives up with no node, and no node ends the
// module at the next top-level boundary. Nodes take the lexer's position at the
// moment they are made (just after the token being looked at); diagnostics the
// start of the token where the parser stopped.
//
// Contract: requires a context with its modules added; produces syntax trees
// only (no names resolved, no types checked) and marks failed every module in
// which an error was reported.
#pragma once

#include <cstdint>

#include "zell/ast.h"
#include "zell/lexer.h"
#include "zell/symbols.h"

class Parser {
 public:
  // Nesting of statements and expressions beyond which a module is given up
  // ("nesting too deep"), so hostile text cannot exhaust the stack.
  static constexpr int MAX_NESTING = 200;

  // True when the context's error count is 0 afterwards.
  bool parse(ZellSymbols* symbols);
  void parseModule(int index);
  // Where a node made now belongs.
  AstPos position() const { return {int16_t(module), uint16_t(lexer.line), uint16_t(lexer.column)}; }

 private:
  // One level of nesting for its scope; not ok once the bound is passed.
  struct Nesting {
    Parser* parser;
    bool ok;
    explicit Nesting(Parser* p) : parser(p), ok(p->enter()) {}
    ~Nesting() { parser->depth--; }
  };

  ZellSymbols* symbols = nullptr;
  Lexer lexer;
  int module = -1;
  int depth = 0;
  bool abandoned = false;  // nesting too deep: the module is being unwound

  template <class N>
  N* make() {
    return symbols->make<N>();
  }
  TokenKind kind() const { return lexer.kind; }
  bool is(TokenKind k) const { return lexer.kind == k; }
  // Consumes the token when it is of kind k.
  bool accept(TokenKind k);
  void advance();
  void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The kind of the token after the current one, which stays current.
  TokenKind peekKind();
  bool startsClassTypedDecl();
  NameSlice tokenText() const { return {lexer.value.text, lexer.length}; }
  bool enter();

  // Statements (parserStatements.cpp).
  bool parseTopLevel(AstSeq* body);
  bool parseImport();
  AstNode* parseStatement();
  AstNode* parseStatementForm();
  AstNode* parseBlock();
  AstNode* parseJump(AstNode* node);
  AstNode* parseReturn();
  AstNode* parseYield();
  AstNode* parseConst();
  AstNode* parseIf();
  AstNode* parseWhile();
  AstNode* parseDoWhile();
  AstNode* parseWhileCondition();
  AstNode* parseFor();
  AstNode* parseForInit();
  AstSeq* parseExprList(AstSeq* seq);
  AstVarDecl* newVar(NameSlice name, uint32_t type, uint8_t local);
  AstNode* parseForeach();
  AstNode* parseSwitch();
  bool parseSwitchItem(AstSwitch* sw, bool* sawDefault);
  AstNode* parseNamedFunction();
  AstNode* parseClass();
  bool parseClassMember(AstClass* cls);
  AstField* parseField(AstClass* cls);
  AstNode* parseVarDecl();
  AstNode* parseFunctionVar(uint8_t local);
  AstNode* parseExprStatement();
  AstFunc* parseFunction(AstFunc* f);
  bool parseParams(AstFunc* f);
  bool parseParam(AstFunc* f, bool* sawDefault);
  bool parseFunctionBody(AstFunc* f);
  uint32_t parseType();
  uint32_t parseOptionalType();

  // Expressions (parserExpressions.cpp).
  AstNode* parseAssignment();
  AstNode* parseConditional();
  AstNode* parseBinary(int level);
  AstNode* negated(AstNode* operand);
  AstNode* parseUnary();
  AstNode* parsePostfix();
  AstNode* parseMember(AstNode* object, bool* stop);
  AstNode* parseCall(AstNode* callee, bool* stop);
  AstNode* parseIndex(AstNode* object, bool* stop);
  AstNode* parsePrimary();
  AstNode* makeAtom();
  AstStrAtom* makeAtomName(NameSlice name);
  AstNode* parseParenthesised();
  AstNode* parseCast();
  AstNode* parseArray();
  AstNode* parseTable();
  bool parseTableEntry(AstTableCtor* table);
  bool parseTableKey(AstAssign* entry);
};

// The type keywords that start a declaration ("any", "array", "bool", "class",
// "EntityId", "float", "instance", "int", "string", "table", "vec4f").
bool isTypeKeyword(TokenKind kind);
// The static type word of a type keyword; 0 for any other kind.
uint32_t type_keyword_word(TokenKind kind);
