// The parser's module loop and the operations every rule uses: advancing,
// reporting, one token of lookahead, the nesting bound and types.
#include "zell/parser.h"

#include <cstdarg>

#include "zell/diagnostics.h"

namespace {

struct TypeKeyword {
  TokenKind kind;
  uint32_t type;
};

constexpr TypeKeyword TYPE_KEYWORDS[] = {
    {TokenKind::KW_ANY, RST_DYNAMIC},     {TokenKind::KW_ARRAY, RST_ARRAY},     {TokenKind::KW_BOOL, RST_BOOL},
    {TokenKind::KW_CLASS, RST_CLASS},     {TokenKind::KW_ENTITYID, RST_ENTITYID}, {TokenKind::KW_FLOAT, RST_FLOAT},
    {TokenKind::KW_INSTANCE, RST_INSTANCE}, {TokenKind::KW_INT, RST_INT},       {TokenKind::KW_STRING, RST_STRING},
    {TokenKind::KW_TABLE, RST_TABLE},     {TokenKind::KW_VEC4F, RST_VEC4F},
};
static_assert(sizeof(TYPE_KEYWORDS) / sizeof(TYPE_KEYWORDS[0]) == 11);

}  // namespace

uint32_t type_keyword_word(TokenKind kind) {
  for (const TypeKeyword& t : TYPE_KEYWORDS)
    if (t.kind == kind) return t.type;
  return 0;
}

bool isTypeKeyword(TokenKind kind) { return type_keyword_word(kind) != 0; }

bool Parser::parse(ZellSymbols* s) {
  symbols = s;
  s->parser = this;
  // Imports append modules while the loop runs; they are parsed in this loop too.
  for (int i = 1; i < s->modules.count(); i++) parseModule(i);
  s->parser = nullptr;
  symbols = nullptr;
  return s->errorCount == 0;
}

void Parser::parseModule(int index) {
  if (!symbols->loadModule(index)) return;
  ZellModule& m = symbols->module(index);
  if (m.failed) return;
  int errorsBefore = symbols->errorCount;
  module = index;
  depth = 0;
  abandoned = false;
  lexer.init(m.text, m.textLength);
  debug("parsing %.*s", m.path.length, m.path.chars);
  advance();
  while (!is(TokenKind::END) && !is(TokenKind::ERROR))
    if (!parseTopLevel(m.body)) break;
  if (symbols->errorCount != errorsBefore) m.failed = 1;
  module = -1;
}

void Parser::advance() {
  lexer.scanToken();
  if (is(TokenKind::ERROR) && !abandoned)
    report_at(*symbols, DIAG_ERROR, module, lexer.line, lexer.column, "syntax error: %s", lexer.value.message);
}

bool Parser::accept(TokenKind k) {
  if (!is(k)) return false;
  advance();
  return true;
}

// Reported where the current token starts; an ERROR token is reported again
// when it is scanned anew.
void Parser::error(const char* format, ...) {
  if (abandoned) return;
  lexer.ungetToken();
  va_list args;
  va_start(args, format);
  print_diagnostic(*symbols, DIAG_ERROR, module, lexer.line, lexer.column, format, args);
  va_end(args);
  advance();
}

TokenKind Parser::peekKind() {
  lexer.scanToken();
  TokenKind next = lexer.kind;
  lexer.ungetToken();
  return next;
}

// An identifier followed by an identifier: a declaration typed by a class name.
bool Parser::startsClassTypedDecl() { return is(TokenKind::ID) && peekKind() == TokenKind::ID; }

bool Parser::enter() {
  depth++;
  if (abandoned) return false;
  if (depth <= MAX_NESTING) return true;
  error("nesting too deep");
  abandoned = true;
  return false;
}

// type -> any | array | bool | class | EntityId | float | instance | int | string | table | vec4f | ID
uint32_t Parser::parseType() {
  if (uint32_t word = type_keyword_word(kind())) {
    advance();
    return word;
  }
  if (is(TokenKind::ID)) {
    auto* ref = make<AstNameRef>();
    ref->name = tokenText();
    advance();
    return instance_type_word(ref);
  }
  error("expected type name");
  return RST_VOID;
}

// The type in front of a declared name, or "not known yet" when none is written.
uint32_t Parser::parseOptionalType() {
  if (isTypeKeyword(kind()) || startsClassTypedDecl()) return parseType();
  return RST_UNKNOWN;
}
