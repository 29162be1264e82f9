// The Zell lexer: one module text in, one token per call out.
//
// The text is UTF-8 with a known length and no terminator. Tokens are scanned on
// request with the longest match; identifiers and keywords point into the text
// (nothing is copied), literals decode into `buffer`, which keeps its storage
// across tokens and modules. Every lexical fault is a token of kind ERROR that
// carries a static message: the scan never throws and never stops, and at the
// end of the text it returns END for ever. One token can be pushed back.
//
// Positions are 1-based. `line`/`column` describe `cursor` and are advanced over a
// token only once it has been recognised without error; after an error token they
// still give where it began, which is where the diagnostic belongs.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "zell/tokens.h"

// The nine messages of ERROR tokens, word for word.
#define ZELL_LEX_ERRORS(X)                                        \
  X(LEX_UNEXPECTED_CHAR, "unexpected character")                  \
  X(LEX_INVALID_UTF8, "invalid UTF-8 character")                  \
  X(LEX_NUMBER_SUFFIX, "unexpected number constant suffix")       \
  X(LEX_OPEN_COMMENT, "missing */ in the comment")                \
  X(LEX_NEWLINE_IN_STRING, "newline in a string")                 \
  X(LEX_BAD_ESCAPE, "unrecognized escaped character")             \
  X(LEX_UNFINISHED_STRING, "unfinished string")                   \
  X(LEX_EMPTY_CHAR, "empty character constant")                   \
  X(LEX_CHAR_TOO_LONG, "character constant too long")

#define ZELL_LEX_ERROR_DECL(e, s) constexpr const char* e = s;
ZELL_LEX_ERRORS(ZELL_LEX_ERROR_DECL)
#undef ZELL_LEX_ERROR_DECL

// The message of the token a lexer holds before its first scan.
constexpr const char* LEX_NOT_STARTED = "not started";

// One token's value; which member is meaningful follows from the kind.
union TokenValue {
  int32_t i;           // INT; CHAR (the byte, 0..255)
  float f;             // FLOAT
  const char* text;    // ID, keywords and punctuation: the first byte in the module text
  const char* message; // ERROR: static message text
};

class Lexer {
 public:
  const char* text = "";
  const char* textEnd = text;       // one past the last byte
  const char* cursor = text;        // next byte to scan
  const char* tokenStart = text;
  const char* prevTokenStart = text;  // for ungetToken
  int32_t tokenLine = 1, tokenColumn = 1;
  int32_t line = 1, column = 1;
  TokenKind kind = TokenKind::ERROR;
  TokenValue value = {};
  int32_t length = 0;      // bytes of an identifier, keyword or punctuation token
  DynArray<char> buffer;   // STR and CHAR bytes (no terminator); FLOAT text with its NUL

  Lexer();
  void init(const char* moduleText, int32_t textLength);
  void scanToken();
  void ungetToken();
  // The kind of the identifier at value.text/length: a keyword kind or ID.
  TokenKind matchKeyword() const;

 private:
  enum class Skip { NOTHING, SKIPPED, FAILED };

  Skip skipBlank();
  Skip skipComment();
  Skip skipLineComment();
  Skip skipBlockComment();
  void scanPunctuation();
  void scanIdentifier();
  void scanNumber();
  void scanHexPrefixed();
  void scanFraction(const char* dot);
  void scanQuoted(char quote);
  bool scanEscape(const char** p, const char** message);
  void finishCharLiteral(const char* message);
  void finishNumber(const char* end, TokenKind numberKind);
  void finishFloat(const char* end);
  void finishToken(TokenKind tokenKind);
  void finishPunctuation(TokenKind tokenKind, int bytes);
  void setError(const char* message);
  bool advancePosition();
  // The byte `offset` places after the cursor, or -1 past the end of the text.
  int peek(int offset = 0) const { return offset < textEnd - cursor ? (unsigned char)cursor[offset] : -1; }
};
