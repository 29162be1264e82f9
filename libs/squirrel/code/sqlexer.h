// Tokenizer for Squirrel source. Tokens carry line and column; a newline before a
// token is remembered because it may end a statement.
#pragma once
#include <string>

#include "sqobject.h"

#define SQ_KEYWORDS(X)                                                                           \
  X(BASE, "base") X(BREAK, "break") X(CASE, "case") X(CATCH, "catch") X(CLASS, "class")           \
  X(CLONE, "clone") X(CONTINUE, "continue") X(CONST, "const") X(DEFAULT, "default")               \
  X(DELETE, "delete") X(DO, "do") X(ELSE, "else") X(ENUM, "enum") X(EXTENDS, "extends") X(FOR, "for")         \
  X(FOREACH, "foreach") X(FUNCTION, "function") X(IF, "if") X(IN, "in") X(LOCAL, "local")         \
  X(NULL, "null") X(RESUME, "resume") X(RETURN, "return") X(SWITCH, "switch") X(THIS, "this")     \
  X(THROW, "throw") X(TRY, "try") X(TYPEOF, "typeof") X(WHILE, "while") X(YIELD, "yield")        \
  X(CONSTRUCTOR, "constructor") X(INSTANCEOF, "instanceof") X(TRUE, "true") X(FALSE, "false")   \
  X(STATIC, "static") X(LINE, "__LINE__") X(FILE, "__FILE__")

enum SQToken : int {
  TK_EOF = 0,
  // single characters use their own code (< 256)
  TK_IDENTIFIER = 256,
  TK_STRING_LITERAL,
  TK_INTEGER,
  TK_FLOAT,
  TK_EQ,           // ==
  TK_NE,           // !=
  TK_LE,           // <=
  TK_GE,           // >=
  TK_3WAYSCMP,     // <=>
  TK_AND,          // &&
  TK_OR,           // ||
  TK_NEWSLOT,      // <-
  TK_PLUSEQ,
  TK_MINUSEQ,
  TK_MULEQ,
  TK_DIVEQ,
  TK_MODEQ,
  TK_PLUSPLUS,
  TK_MINUSMINUS,
  TK_SHIFTL,
  TK_SHIFTR,
  TK_USHIFTR,
  TK_DOUBLE_COLON,
  TK_VARPARAMS,    // ...
  TK_ATTR_OPEN,    // </
  TK_ATTR_CLOSE,   // />
#define SQ_KW_ENUM(id, text) TK_##id,
  SQ_KEYWORDS(SQ_KW_ENUM)
#undef SQ_KW_ENUM
};

struct SQLexer {
  const SQChar* _src;
  SQInteger _len;
  SQInteger _pos = 0;
  SQInteger _line = 1;
  SQInteger _col = 1;

  int token = TK_EOF;
  SQInteger tokLine = 1;
  bool prevNewline = false;  // a newline separates this token from the previous one
  std::basic_string<SQChar, std::char_traits<SQChar>, SqAlloc<SQChar>> sval;
  SQInteger ival = 0;
  SQFloat fval = 0;
  const char* error = nullptr;  // set on a lexical error; token is TK_EOF then
  char errbuf[96];

  SQLexer(const SQChar* src, SQInteger len) : _src(src), _len(len) {}
  int next();
  static const char* tokenText(int tok, char* buf);
  // Where errors are reported: just past the current token, counted from 0 on
  // the first line and from 1 on the others, as the scripts' authors know it.
  SQInteger errorColumn() const { return _line == 1 ? _col - 1 : _col; }

 private:
  int cur() const { return _pos < _len ? uint8_t(_src[_pos]) : -1; }
  int peek(SQInteger n = 1) const { return _pos + n < _len ? uint8_t(_src[_pos + n]) : -1; }
  void advance();
  int fail(const char* msg);
  bool skipSpace();
  int readNumber();
  int readString(int delim, bool verbatim);
  int readIdentifier();
  bool readEscape();
};
