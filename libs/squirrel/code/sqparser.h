// Recursive-descent parser from tokens to the syntax tree. Constants and enums are
// entered into the const table as they are parsed, as the language asks.
#pragma once
#include "sqast.h"
#include "sqlexer.h"
#include "sqstate.h"

// Thrown by value, but `msg` is only a borrowed pointer into the parser's message buffer.
struct SQCompileError {
  const char* msg;
  SQInteger line;
  SQInteger col;
};

struct SQParser {
  SQLexer lex;
  // Held by reference: the arena must outlive the parser, and the finished tree outlives the
  // parser with it.
  SQAstArena& arena;
  SQSharedState* ss;
  SQInteger depth = 0;
  // Functions whose bodies are being parsed, innermost last.
  SqVec<SQFuncDecl*> funcStack;
  SQInteger prevTokLine = 1;  // line of the last token taken
  char msgbuf[256];

  SQParser(SQSharedState* s, SQAstArena& a, const SQChar* src, SQInteger len) : lex(src, len), arena(a), ss(s) {}
  SQFuncDecl* parseScript();

 private:
  [[noreturn]] void error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void next();
  void expect(int tok);
  bool accept(int tok);
  SQObjectPtr expectIdent();
  void optionalSemicolon();
  // Stamps the current token's line, so a node meant to carry the line of its keyword must be made
  // before next().
  SQNode* node(SQNodeKind k) { return arena.node(k, lex.tokLine); }
  SQObjectPtr str(const SQChar* s, SQInteger len = -1) { return SQObjectPtr(ss->newString(s, len)); }
  // Counts one level of recursion for as long as it is in scope, so early returns give the level
  // back as well.
  struct Guard {
    SQParser* p;
    explicit Guard(SQParser* parser);
    ~Guard() { p->depth--; }
  };

  SQNode* statement();
  SQNode* block();
  SQNode* localStatement();
  SQNode* ifStatement();
  SQNode* forStatement();
  SQNode* foreachStatement();
  SQNode* switchStatement();
  SQNode* tryStatement();
  SQNode* functionStatement();
  SQNode* classStatement();
  void constStatement();
  void enumStatement();
  SQObjectPtr constantValue();

  SQNode* commaExpr();
  SQNode* expression();
  SQNode* ternary();
  SQNode* binary(int level);
  SQNode* unary();
  // Takes an operand that is already parsed and returns it unchanged when no suffix follows.
  SQNode* postfix(SQNode* e);
  SQNode* primary();
  // Expects the opening token to be consumed already, unlike arrayConstructor and classBody, which
  // take their own.
  SQNode* tableConstructor(int close);
  SQNode* arrayConstructor();
  SQNode* classBody(SQNode* base, SQNode* attrs);
  SQNode* functionExpr(const SQObjectPtr& name, bool lambda);
  void parseParams(SQFuncDecl* f);
};
