/*
 * Turns Squirrel source text into tokens, one for each call of next(). That call skips blanks and
 * comments, notes the line, then picks a reader by the first character; the reader leaves its
 * value in sval, ival or fval and returns the token code. The whole text is read through cur() and
 * peek(), which give -1 past the end, and consumed through advance(), which keeps line and column
 * in step. The first error ends the stream, since next() gives TK_EOF from then on.
 */
#include "sqlexer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

void SQLexer::advance() {
  if (_pos >= _len) return;
  if (_src[_pos] == '\n') {
    _line++;
    _col = 1;
  } else {
    _col++;
  }
  _pos++;
}

// Stores the pointer and not a copy, so msg must outlive the lexer; the callers here pass
// literals. Returning TK_EOF lets a reader fail in one statement, and next() then puts the same
// value in token.
int SQLexer::fail(const char* msg) {
  error = msg;
  token = TK_EOF;
  return TK_EOF;
}

// Skips blanks and comments; false when a block comment never ends.
bool SQLexer::skipSpace() {
  for (;;) {
    int c = cur();
    // A line comment stops in front of its newline, so the newline is still met here and sets
    // prevNewline.
    if (c == '\n') {
      prevNewline = true;
      advance();
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      advance();
    } else if (c == '#' || (c == '/' && peek() == '/')) {
      while (cur() != -1 && cur() != '\n') advance();
    } else if (c == '/' && peek() == '*') {
      advance();
      advance();
      while (!(cur() == '*' && peek() == '/')) {
        if (cur() == -1) return false;
        if (cur() == '\n') prevNewline = true;
        advance();
      }
      advance();
      advance();
    } else {
      return true;
    }
  }
}

int SQLexer::next() {
  prevNewline = false;
  if (error) return TK_EOF;
  if (!skipSpace()) return fail("missing \"*/\" in comment");
  // Taken after the blanks and before the token is read, so a verbatim string spanning several
  // lines carries the line it starts on.
  tokLine = _line;
  int c = cur();
  if (c == -1) return token = TK_EOF;
  if (isdigit(c)) return token = readNumber();
  if (isalpha(c) || c == '_') return token = readIdentifier();
  // A three-character token calls advance() once before this, so that three characters are
  // consumed in total.
  auto two = [&](int t) {
    advance();
    advance();
    return token = t;
  };
  auto one = [&](int t) {
    advance();
    return token = t;
  };
  int n = peek();
  switch (c) {
    case '"':
    case '\'':
      return token = readString(c, false);
    case '@':
      if (n == '"') {
        // Steps over the @ only, because readString expects to stand on the opening quote.
        advance();
        return token = readString('"', true);
      }
      return one('@');
    case '=': return n == '=' ? two(TK_EQ) : one('=');
    case '!': return n == '=' ? two(TK_NE) : one('!');
    case '<':
      // Longer operators are tried first, or "<=>" would come out as "<=" and ">". The same greed
      // makes "a<-1" a TK_NEWSLOT followed by 1, not a comparison with -1.
      if (n == '=' && peek(2) == '>') {
        advance();
        return two(TK_3WAYSCMP);
      }
      if (n == '=') return two(TK_LE);
      if (n == '-') return two(TK_NEWSLOT);
      if (n == '<') return two(TK_SHIFTL);
      if (n == '/') return two(TK_ATTR_OPEN);
      return one('<');
    case '>':
      if (n == '=') return two(TK_GE);
      if (n == '>') {
        if (peek(2) == '>') {
          advance();
          return two(TK_USHIFTR);
        }
        return two(TK_SHIFTR);
      }
      return one('>');
    case '&': return n == '&' ? two(TK_AND) : one('&');
    case '|': return n == '|' ? two(TK_OR) : one('|');
    case '+':
      if (n == '=') return two(TK_PLUSEQ);
      if (n == '+') return two(TK_PLUSPLUS);
      return one('+');
    case '-':
      if (n == '=') return two(TK_MINUSEQ);
      if (n == '-') return two(TK_MINUSMINUS);
      return one('-');
    case '*': return n == '=' ? two(TK_MULEQ) : one('*');
    case '/':
      if (n == '=') return two(TK_DIVEQ);
      if (n == '>') return two(TK_ATTR_CLOSE);
      return one('/');
    case '%': return n == '=' ? two(TK_MODEQ) : one('%');
    case ':': return n == ':' ? two(TK_DOUBLE_COLON) : one(':');
    case '.':
      // Two dots alone are no token of their own: ".." gives '.' twice.
      if (n == '.' && peek(2) == '.') {
        advance();
        return two(TK_VARPARAMS);
      }
      return one('.');
    case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',': case '?':
    case '^': case '~':
      return one(c);
  }
  return fail("unexpected character");
}

int SQLexer::readIdentifier() {
  SQInteger start = _pos;
  while (cur() != -1 && (isalnum(cur()) || cur() == '_')) advance();
  sval.assign(_src + start, size_t(_pos - start));
  static const struct {
    const char* text;
    int tok;
  } keywords[] = {
#define SQ_KW_ROW(id, text) {text, TK_##id},
      SQ_KEYWORDS(SQ_KW_ROW)
#undef SQ_KW_ROW
  };
  // The whole word is compared, case included, so "classy" stays an identifier. sval holds the
  // text for keywords too.
  for (auto& k : keywords)
    if (sval == k.text) return k.tok;
  return TK_IDENTIFIER;
}

int SQLexer::readNumber() {
  SQInteger start = _pos;
  if (cur() == '0' && (peek() == 'x' || peek() == 'X')) {
    advance();
    advance();
    uint32_t v = 0;
    int digits = 0;
    while (cur() != -1 && isxdigit(cur())) {
      int c = cur();
      // For 0x1F, v goes from 1 to 1 * 16 + 15 = 31.
      v = v * 16 + uint32_t(isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10));
      digits++;
      advance();
    }
    // Leading zeros count as digits, so nine digits fail even when the value would fit. Eight
    // digits fill all 32 bits: 0xFFFFFFFF becomes -1.
    if (digits > 8) return fail("too many digits for an Hex number");
    ival = SQInteger(v);
    return TK_INTEGER;
  }
  // a 0 before an octal digit starts an octal number; "08" is decimal
  if (cur() == '0' && peek() >= '0' && peek() <= '7') {
    advance();
    uint64_t v = 0;
    while (cur() >= '0' && cur() <= '7') {
      // The mask keeps v from overflowing on long input; it spares the low 32 bits, the only ones
      // used below. For 017, v is 1, then 1 * 8 + 7 = 15.
      v = (v * 8 + uint64_t(cur() - '0')) & 0xFFFFFFFFFFull;
      advance();
    }
    // Catches numbers that begin as octal and then meet an 8 or 9, such as 018.
    if (cur() != -1 && isdigit(cur())) return fail("invalid octal number");
    ival = SQInteger(uint32_t(v));
    return TK_INTEGER;
  }
  bool isfloat = false;
  while (cur() != -1 && isdigit(cur())) advance();
  // A second dot means the first belongs to the next token: "1..." is the integer 1 and
  // TK_VARPARAMS, while "1." is a float.
  if (cur() == '.' && peek() != '.') {
    isfloat = true;
    advance();
    while (cur() != -1 && isdigit(cur())) advance();
  }
  if (cur() == 'e' || cur() == 'E') {
    isfloat = true;
    advance();
    if (cur() == '+' || cur() == '-') advance();
    if (cur() == -1 || !isdigit(cur())) return fail("exponent expected");
    while (cur() != -1 && isdigit(cur())) advance();
  }
  // strtod needs a terminating zero, which a slice of the source doesn't have.
  std::string text(_src + start, size_t(_pos - start));
  if (isfloat) {
    fval = SQFloat(strtod(text.c_str(), nullptr));
    return TK_FLOAT;
  }
  uint64_t v = 0;
  // Decimal integers wrap to 32 bits without an error: 4294967297 is 2^32 + 1 and gives 1.
  for (char ch : text) v = (v * 10 + uint64_t(ch - '0')) & 0xFFFFFFFFFFull;
  ival = SQInteger(uint32_t(v));
  return TK_INTEGER;
}

// Enters on the backslash and, on success, leaves the position just past the escape. On failure
// the error is already recorded and the caller only has to stop.
bool SQLexer::readEscape() {
  advance();
  int c = cur();
  switch (c) {
    case 't': sval += '\t'; break;
    case 'a': sval += '\a'; break;
    case 'b': sval += '\b'; break;
    case 'n': sval += '\n'; break;
    case 'r': sval += '\r'; break;
    case 'v': sval += '\v'; break;
    case 'f': sval += '\f'; break;
    case '0': sval += '\0'; break;
    case '\\': sval += '\\'; break;
    case '"': sval += '"'; break;
    case '\'': sval += '\''; break;
    case 'x': {
      advance();
      unsigned v = 0;
      int n = 0;
      // Takes two digits at most, so \x414 is the character 0x41 followed by a plain 4.
      while (n < 2 && cur() != -1 && isxdigit(cur())) {
        int d = cur();
        v = v * 16 + unsigned(isdigit(d) ? d - '0' : tolower(d) - 'a' + 10);
        n++;
        advance();
      }
      if (!n) {
        fail("hexadecimal number expected");
        return false;
      }
      sval += char(v);
      // Returns directly because the loop has already passed the digits; the shared advance()
      // below would swallow the next character.
      return true;
    }
    default:
      fail("unrecognised escaper char");
      return false;
  }
  advance();
  return true;
}

// Expects the current character to be the opening delimiter.
int SQLexer::readString(int delim, bool verbatim) {
  advance();
  sval.clear();
  for (;;) {
    int c = cur();
    if (c == -1) return fail("unfinished string");
    if (c == '\n' && !verbatim) return fail("newline in a constant");
    if (c == delim) {
      advance();
      // In a verbatim string a doubled quote stands for one quote: @"a""b" holds a"b. A single one
      // ends the string.
      if (verbatim && cur() == delim) {
        sval += char(delim);
        advance();
        continue;
      }
      break;
    }
    if (c == '\\' && !verbatim) {
      if (!readEscape()) return TK_EOF;
      continue;
    }
    sval += char(c);
    advance();
  }
  // Single quotes make an integer from one character, 'A' giving 65. The length is checked after
  // escapes are decoded, so '\n' counts as one.
  if (delim == '\'') {
    if (sval.empty()) return fail("empty constant");
    if (sval.size() > 1) return fail("constant too long");
    ival = SQInteger(sval[0]);
    return TK_INTEGER;
  }
  return TK_STRING_LITERAL;
}

// buf needs room for two characters and is written only for single-character tokens; otherwise the
// result is a static string.
const char* SQLexer::tokenText(int tok, char* buf) {
  if (tok == TK_EOF) return "end of script";
  if (tok < 256) {
    buf[0] = char(tok);
    buf[1] = 0;
    return buf;
  }
  // Must follow the order of SQToken from TK_IDENTIFIER on: TK_EQ is 260, so index 4 has to be
  // "==". Keywords stay aligned because both lists expand SQ_KEYWORDS.
  static const char* texts[] = {"IDENTIFIER", "STRING_LITERAL", "INTEGER", "FLOAT", "==", "!=", "<=", ">=",
                                "<=>", "&&", "||", "<-", "+=", "-=", "*=", "/=", "%=", "++", "--", "<<",
                                ">>", ">>>", "::", "...", "</", "/>",
#define SQ_KW_TEXT(id, text) text,
                                SQ_KEYWORDS(SQ_KW_TEXT)
#undef SQ_KW_TEXT
  };
  SQInteger i = tok - TK_IDENTIFIER;
  if (i >= 0 && i < SQInteger(sizeof(texts) / sizeof(texts[0]))) return texts[i];
  return "?";
}
