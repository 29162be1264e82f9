// The scanner is hand-written: the first byte of a token picks its rule, each rule
// takes the longest match, and no rule reads at or beyond `textEnd` (a missing
// byte is treated like one that does not fit). Byte classes are plain ASCII
// tests; UTF-8 is only accepted inside comments and literals.
#include "zell/lexer.h"

#include <cstdlib>
#include <cstring>

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_start(int c) { return is_alpha(c) || c == '_'; }
bool is_ident_char(int c) { return is_ident_start(c) || is_digit(c); }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

const char* skip_while(const char* p, const char* end, bool (*pred)(int)) {
  while (p < end && pred((unsigned char)*p)) p++;
  return p;
}

int byte_at(const char* p, const char* end) { return p < end ? (unsigned char)*p : -1; }

bool in_range(int c, int lo, int hi) { return c >= lo && c <= hi; }

// Length of the valid UTF-8 character at p (1 for ASCII), 0 when the bytes there
// are not one: overlong forms, surrogates and code points above U+10FFFF fail.
int utf8_length(const char* p, const char* end) {
  int c = byte_at(p, end);
  if (c < 0x80) return c < 0 ? 0 : 1;
  int lo = 0x80, hi = 0xBF, n;
  if (in_range(c, 0xC2, 0xDF)) {
    n = 2;
  } else if (in_range(c, 0xE0, 0xEF)) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
  } else if (in_range(c, 0xF0, 0xF4)) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (!in_range(byte_at(p + 1, end), lo, hi)) return 0;
  for (int i = 2; i < n; i++)
    if (!in_range(byte_at(p + i, end), 0x80, 0xBF)) return 0;
  return n;
}

// The byte an escape letter stands for, or -1 when the letter is no escape.
int escape_byte(int c) {
  switch (c) {
    case '"': return 34;
    case '\'': return 39;
    case '0': return 0;
    case '\\': return 92;
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return -1;
  }
}

// Keywords grouped by their first byte, so a lookup compares at most a handful
// of candidates of the same first letter, by length first.
struct KeywordIndex {
  static constexpr int MAX_PER_LETTER = 8;
  const char* spelling[LAST_KEYWORD + 1] = {};
  int length[LAST_KEYWORD + 1] = {};
  int8_t kinds[128][MAX_PER_LETTER] = {};
  int8_t count[128] = {};

  constexpr KeywordIndex() {
    int k = FIRST_KEYWORD;
#define ZELL_KEYWORD_INDEX(e, s) add(k++, s);
    ZELL_KEYWORDS(ZELL_KEYWORD_INDEX)
#undef ZELL_KEYWORD_INDEX
  }
  constexpr void add(int kind, const char* s) {
    int n = 0;
    while (s[n]) n++;
    spelling[kind] = s;
    length[kind] = n;
    int first = s[0];
    if (count[first] >= MAX_PER_LETTER) throw "too many keywords share a first letter";
    kinds[first][count[first]++] = int8_t(kind);
  }
};

constexpr KeywordIndex KEYWORDS;

}  // namespace

Lexer::Lexer() {
  buffer.reserve(500);
  value.message = LEX_NOT_STARTED;
}

void Lexer::init(const char* moduleText, int32_t textLength) {
  ASSERT(textLength>=0);
  ASSERT(moduleText || textLength==0);
  text = moduleText ? moduleText : "";
  textEnd = text + textLength;
  cursor = tokenStart = prevTokenStart = text;
  line = column = tokenLine = tokenColumn = 1;
  kind = TokenKind::ERROR;
  value.message = LEX_NOT_STARTED;
  length = 0;
  buffer.eraseAll();
}

void Lexer::scanToken() {
  prevTokenStart = tokenStart;
  for (;;) {
    tokenStart = cursor;
    tokenLine = line;
    tokenColumn = column;
    if (cursor >= textEnd) {
      kind = TokenKind::END;
      value.i = 0;
      length = 0;
      return;
    }
    Skip s = skipBlank();
    if (s == Skip::NOTHING) s = skipComment();
    if (s == Skip::FAILED) return;
    if (s == Skip::NOTHING) break;
  }
  int c = peek();
  if (is_ident_start(c))
    scanIdentifier();
  else if (is_digit(c))
    scanNumber();
  else if (c == '"' || c == '\'')
    scanQuoted(char(c));
  else
    scanPunctuation();
}

void Lexer::ungetToken() {
  const char* start = tokenStart;
  int32_t startLine = tokenLine, startColumn = tokenColumn;
  cursor = prevTokenStart;
  scanToken();
  cursor = start;
  line = startLine;
  column = startColumn;
}

TokenKind Lexer::matchKeyword() const {
  int first = length > 0 ? (unsigned char)value.text[0] : 0;
  if (first >= 128) return TokenKind::ID;
  for (int i = 0; i < KEYWORDS.count[first]; i++) {
    int k = KEYWORDS.kinds[first][i];
    if (KEYWORDS.length[k] == length && memcmp(KEYWORDS.spelling[k], value.text, size_t(length)) == 0)
      return TokenKind(k);
  }
  return TokenKind::ID;
}

Lexer::Skip Lexer::skipBlank() {
  switch (peek()) {
    case '\t':
    case 0x0B:
    case '\r':
    case ' ':
      cursor++;
      column++;
      return Skip::SKIPPED;
    case '\n':
      cursor++;
      line++;
      column = 1;
      return Skip::SKIPPED;
    case 0xEF:
      if (peek(1) != 0xBB || peek(2) != 0xBF) return Skip::NOTHING;
      cursor += 3;
      column++;
      return Skip::SKIPPED;
    default:
      return Skip::NOTHING;
  }
}

Lexer::Skip Lexer::skipComment() {
  if (peek() != '/') return Skip::NOTHING;
  if (peek(1) == '/') return skipLineComment();
  if (peek(1) == '*') return skipBlockComment();
  return Skip::NOTHING;
}

// A bad byte ends a line comment just before it, so it is reported as a token.
Lexer::Skip Lexer::skipLineComment() {
  const char* p = cursor + 2;
  while (p < textEnd && *p != '\n') {
    int n = utf8_length(p, textEnd);
    if (!n) break;
    p += n;
  }
  cursor = p;
  return advancePosition() ? Skip::SKIPPED : Skip::FAILED;
}

Lexer::Skip Lexer::skipBlockComment() {
  const char* p = cursor + 2;
  for (;;) {
    if (p >= textEnd) break;
    if (*p == '*' && byte_at(p + 1, textEnd) == '/') {
      cursor = p + 2;
      return advancePosition() ? Skip::SKIPPED : Skip::FAILED;
    }
    int n = utf8_length(p, textEnd);
    if (!n) break;
    p += n;
  }
  cursor = p;
  setError(LEX_OPEN_COMMENT);
  return Skip::FAILED;
}

void Lexer::scanPunctuation() {
  using K = TokenKind;
  int c = peek(), d = peek(1);
  switch (c) {
    case '!': return d == '=' ? finishPunctuation(K::NE, 2) : finishPunctuation(K::KW_NOT, 1);
    case '&': return d == '&' ? finishPunctuation(K::KW_AND, 2) : finishPunctuation(K::BIT_AND, 1);
    case '|': return d == '|' ? finishPunctuation(K::KW_OR, 2) : finishPunctuation(K::BIT_OR, 1);
    case '<':
      if (d == '=') return finishPunctuation(K::LE, 2);
      if (d == '<') return finishPunctuation(K::SHL, 2);
      if (d == '-') return finishPunctuation(K::COLON_ASSIGN, 2);
      return finishPunctuation(K::LT, 1);
    case '>':
      if (d == '>') return peek(2) == '>' ? finishPunctuation(K::USHR, 3) : finishPunctuation(K::SHR, 2);
      return d == '=' ? finishPunctuation(K::GE, 2) : finishPunctuation(K::GT, 1);
    case '=': return d == '=' ? finishPunctuation(K::EQ, 2) : finishPunctuation(K::ASSIGN, 1);
    case ':': return d == '=' ? finishPunctuation(K::COLON_ASSIGN, 2) : finishPunctuation(K::COLON, 1);
    case '+':
      if (d == '+') return finishPunctuation(K::INC, 2);
      return d == '=' ? finishPunctuation(K::ADD_ASSIGN, 2) : finishPunctuation(K::PLUS, 1);
    case '-':
      if (d == '-') return finishPunctuation(K::DEC, 2);
      return d == '=' ? finishPunctuation(K::SUB_ASSIGN, 2) : finishPunctuation(K::MINUS, 1);
    case '*': return d == '=' ? finishPunctuation(K::MUL_ASSIGN, 2) : finishPunctuation(K::MUL, 1);
    case '/': return d == '=' ? finishPunctuation(K::DIV_ASSIGN, 2) : finishPunctuation(K::DIV, 1);
    case '%': return d == '=' ? finishPunctuation(K::MOD_ASSIGN, 2) : finishPunctuation(K::MOD, 1);
    case '.':
      if (d != '.') return finishPunctuation(K::DOT, 1);
      return peek(2) == '.' ? finishPunctuation(K::ELLIPSIS, 3) : finishPunctuation(K::DOTDOT, 2);
    case '?': return finishPunctuation(K::QUESTION, 1);
    case '@': return finishPunctuation(K::AT, 1);
    case ',': return finishPunctuation(K::COMMA, 1);
    case ';': return finishPunctuation(K::SEMICOLON, 1);
    case '(': return finishPunctuation(K::LPAREN, 1);
    case ')': return finishPunctuation(K::RPAREN, 1);
    case '[': return finishPunctuation(K::LBRACKET, 1);
    case ']': return finishPunctuation(K::RBRACKET, 1);
    case '{': return finishPunctuation(K::LBRACE, 1);
    case '}': return finishPunctuation(K::RBRACE, 1);
    case '^': return finishPunctuation(K::BIT_XOR, 1);
    case '~': return finishPunctuation(K::BIT_NOT, 1);
    default:
      cursor++;
      setError(LEX_UNEXPECTED_CHAR);
  }
}

// Like keywords, punctuation points into the text, so "&&" can be printed as written.
void Lexer::finishPunctuation(TokenKind tokenKind, int bytes) {
  cursor += bytes;
  value.text = tokenStart;
  length = bytes;
  finishToken(tokenKind);
}

void Lexer::scanIdentifier() {
  cursor = skip_while(cursor, textEnd, is_ident_char);
  value.text = tokenStart;
  length = int32_t(cursor - tokenStart);
  finishToken(matchKeyword());
}

// Decimal "31", hexadecimal "0x1F" and "1Fh", floats "1.", "1.5e-3" and "2e8".
// A run of hex digits is read first: a trailing h makes it hexadecimal, so "1eh"
// is 30 while "1e5" is a float and "12ab" is a bad suffix.
void Lexer::scanNumber() {
  if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) return scanHexPrefixed();
  const char* decEnd = skip_while(cursor, textEnd, is_digit);
  const char* hexEnd = skip_while(decEnd, textEnd, is_hex_digit);
  int after = byte_at(hexEnd, textEnd);
  if (after == 'h' || after == 'H') {
    uint32_t v = 0;
    for (const char* p = cursor; p < hexEnd; p++) v = v * 16 + uint32_t(hex_value((unsigned char)*p));
    value.i = int32_t(v);
    return finishNumber(hexEnd + 1, TokenKind::INT);
  }
  int next = byte_at(decEnd, textEnd);
  if (next == '.') return scanFraction(decEnd);
  if (next == 'e' || next == 'E') return scanFraction(nullptr);
  if (hexEnd != decEnd) {
    cursor = decEnd + 1;
    return setError(LEX_NUMBER_SUFFIX);
  }
  uint32_t v = 0;
  for (const char* p = cursor; p < decEnd; p++) v = v * 10 + uint32_t(*p - '0');
  value.i = int32_t(v);
  finishNumber(decEnd, TokenKind::INT);
}

void Lexer::scanHexPrefixed() {
  const char* digits = cursor + 2;
  const char* end = skip_while(digits, textEnd, is_hex_digit);
  if (end == digits) {
    cursor = digits;
    return setError(LEX_NUMBER_SUFFIX);
  }
  uint32_t v = 0;
  for (const char* p = digits; p < end; p++) v = v * 16 + uint32_t(hex_value((unsigned char)*p));
  value.i = int32_t(v);
  finishNumber(end, TokenKind::INT);
}

// The digits before `dot` are already known; `dot` is null when an exponent
// follows the digits directly.
void Lexer::scanFraction(const char* dot) {
  const char* p = skip_while(cursor, textEnd, is_digit);
  if (dot) p = skip_while(dot + 1, textEnd, is_digit);
  int e = byte_at(p, textEnd);
  if (e == 'e' || e == 'E') {
    const char* q = p + 1;
    int sign = byte_at(q, textEnd);
    if (sign == '+' || sign == '-') q++;
    if (!is_digit(byte_at(q, textEnd))) {
      cursor = q;
      return setError(LEX_NUMBER_SUFFIX);
    }
    p = skip_while(q, textEnd, is_digit);
  }
  finishFloat(p);
}

void Lexer::finishFloat(const char* end) {
  int n = int(end - cursor);
  buffer.eraseAll();
  buffer.append(n, cursor);
  buffer.push(0);
  value.f = float(strtod(buffer.data, nullptr));
  finishNumber(end, TokenKind::FLOAT);
}

void Lexer::finishNumber(const char* end, TokenKind numberKind) {
  cursor = end;
  length = 0;
  if (is_ident_start(peek())) {
    cursor++;
    return setError(LEX_NUMBER_SUFFIX);
  }
  finishToken(numberKind);
}

// Strings and character literals share one scan; the other quote is an ordinary
// character inside. Recoverable faults are remembered and reported once the
// literal closes, so the scan resumes after it; the others stop it at once.
void Lexer::scanQuoted(char quote) {
  buffer.eraseAll();
  const char* message = nullptr;
  const char* p = cursor + 1;
  for (;;) {
    int c = byte_at(p, textEnd);
    if (c <= 0) {
      cursor = p;
      return setError(LEX_UNFINISHED_STRING);
    }
    if (c == quote) break;
    if (c == '\\') {
      if (!scanEscape(&p, &message)) return;
      continue;
    }
    if (c == '\n') message = LEX_NEWLINE_IN_STRING;
    int n = utf8_length(p, textEnd);
    if (!n) {
      cursor = p;
      return setError(LEX_UNEXPECTED_CHAR);
    }
    buffer.append(n, p);
    p += n;
  }
  cursor = p + 1;
  if (quote == '\'') return finishCharLiteral(message);
  if (message) return setError(message);
  value.i = 0;
  length = 0;
  finishToken(TokenKind::STR);
}

// Decodes the escape at *p (the backslash); false when it ended the literal.
bool Lexer::scanEscape(const char** p, const char** message) {
  const char* e = *p + 1;
  int c = byte_at(e, textEnd);
  if (c <= 0) {
    cursor = e;
    setError(LEX_UNFINISHED_STRING);
    return false;
  }
  int b = escape_byte(c);
  if (b >= 0) {
    buffer.push(char(b));
    *p = e + 1;
    return true;
  }
  int n = c == '\n' ? 0 : utf8_length(e, textEnd);
  if (!n) {
    cursor = e;
    setError(LEX_UNEXPECTED_CHAR);
    return false;
  }
  *message = LEX_BAD_ESCAPE;
  buffer.append(n, e);
  *p = e + n;
  return true;
}

void Lexer::finishCharLiteral(const char* message) {
  if (message) return setError(message);
  if (buffer.num == 0) return setError(LEX_EMPTY_CHAR);
  if (buffer.num > 1) return setError(LEX_CHAR_TOO_LONG);
  value.i = (unsigned char)buffer[0];
  length = 0;
  finishToken(TokenKind::CHAR);
}

void Lexer::finishToken(TokenKind tokenKind) {
  kind = tokenKind;
  if (!advancePosition()) setError(LEX_INVALID_UTF8);
}

void Lexer::setError(const char* message) {
  kind = TokenKind::ERROR;
  value.message = message;
  length = 0;
}

// Walks the recognised text once: a line feed starts a line, any other
// character (one ASCII byte or one whole UTF-8 sequence) is one column. Nothing
// moves when the text is not valid UTF-8.
bool Lexer::advancePosition() {
  int32_t l = line, c = column;
  for (const char* p = tokenStart; p < cursor;) {
    if (*p == '\n') {
      l++;
      c = 1;
      p++;
      continue;
    }
    int n = utf8_length(p, cursor);
    if (!n) return false;
    c++;
    p += n;
  }
  line = l;
  column = c;
  return true;
}
