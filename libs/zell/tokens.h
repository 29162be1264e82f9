// Token kinds of the Zell lexer.
//
// The kinds double as the operator codes stored in the syntax tree, so their
// numbers are fixed: each row below carries its number, and token_name turns a
// kind back into the text the compiler's messages print.
#pragma once

#include <cstdint>

// X(enumerator, number, name printed by token_name)
#define ZELL_TOKENS(X)                \
  X(END, 0, "END")                    \
  X(ERROR, 1, "ERROR")                \
  X(ID, 2, "ID")                      \
  X(INT, 3, "INT")                    \
  X(FLOAT, 4, "FLOAT")                \
  X(STR, 5, "STR")                    \
  X(CHAR, 6, "CHAR")                  \
  X(QUESTION, 7, "?")                 \
  X(COLON, 8, ":")                    \
  X(EQ, 9, "==")                      \
  X(NE, 10, "!=")                     \
  X(LE, 11, "<=")                     \
  X(GE, 12, ">=")                     \
  X(LT, 13, "<")                      \
  X(GT, 14, ">")                      \
  X(PLUS, 15, "+")                    \
  X(MINUS, 16, "-")                   \
  X(BIT_OR, 17, "|")                  \
  X(BIT_XOR, 18, "^")                 \
  X(MUL, 19, "*")                     \
  X(DIV, 20, "/")                     \
  X(MOD, 21, "%")                     \
  X(SHL, 22, "<<")                    \
  X(SHR, 23, ">>")                    \
  X(USHR, 24, ">>>")                  \
  X(BIT_AND, 25, "&")                 \
  X(BIT_NOT, 26, "~")                 \
  X(INC, 27, "++")                    \
  X(DEC, 28, "--")                    \
  X(POST_INC, 29, "post++")           \
  X(POST_DEC, 30, "post--")           \
  X(DOT, 31, ".")                     \
  X(COMMA, 32, ",")                   \
  X(SEMICOLON, 33, ";")               \
  X(AT, 34, "@")                      \
  X(DOTDOT, 35, "..")                 \
  X(ELLIPSIS, 36, "...")              \
  X(LPAREN, 37, "(")                  \
  X(RPAREN, 38, ")")                  \
  X(LBRACKET, 39, "[")                \
  X(RBRACKET, 40, "]")                \
  X(LBRACE, 41, "{")                  \
  X(RBRACE, 42, "}")                  \
  X(COLON_ASSIGN, 43, ":=")           \
  X(ASSIGN, 44, "=")                  \
  X(ADD_ASSIGN, 45, "+=")             \
  X(SUB_ASSIGN, 46, "-=")             \
  X(MUL_ASSIGN, 47, "*=")             \
  X(DIV_ASSIGN, 48, "/=")             \
  X(MOD_ASSIGN, 49, "%=")

// The 45 reserved words, kinds 51 to 95 in this order; the name is the spelling.
// X(enumerator, spelling)
#define ZELL_KEYWORDS(X)                                                                              \
  X(KW_AND, "and") X(KW_ANY, "any") X(KW_ARRAY, "array") X(KW_AS, "as") X(KW_AUTO, "auto")            \
  X(KW_BOOL, "bool") X(KW_BREAK, "break") X(KW_CASE, "case") X(KW_CAST, "cast")                       \
  X(KW_CLASS, "class") X(KW_CONST, "const") X(KW_CONSTRUCTOR, "constructor")                          \
  X(KW_CONTINUE, "continue") X(KW_DEFAULT, "default") X(KW_DO, "do") X(KW_ELSE, "else")               \
  X(KW_ENTITYID, "EntityId") X(KW_EXTENDS, "extends") X(KW_FALSE, "false") X(KW_FLOAT, "float")       \
  X(KW_FOR, "for") X(KW_FOREACH, "foreach") X(KW_FUNCTION, "function") X(KW_GLOBAL, "global")         \
  X(KW_IF, "if") X(KW_IMPORT, "import") X(KW_IN, "in") X(KW_INSTANCE, "instance") X(KW_INT, "int")    \
  X(KW_IS, "is") X(KW_LOCAL, "local") X(KW_NOT, "not") X(KW_NULL, "null") X(KW_OR, "or")              \
  X(KW_PERSISTENT, "persistent") X(KW_RETURN, "return") X(KW_STRING, "string")                        \
  X(KW_SWITCH, "switch") X(KW_TABLE, "table") X(KW_THIS, "this") X(KW_TRUE, "true")                   \
  X(KW_TYPEOF, "typeof") X(KW_VEC4F, "vec4f") X(KW_WHILE, "while") X(KW_YIELD, "yield")

enum class TokenKind : int32_t {
#define ZELL_TOKEN_ENUM(e, n, s) e = n,
  ZELL_TOKENS(ZELL_TOKEN_ENUM)
#undef ZELL_TOKEN_ENUM
  NONE_50 = 50,  // no token: token_name refuses it
#define ZELL_KEYWORD_ENUM(e, s) e,
  ZELL_KEYWORDS(ZELL_KEYWORD_ENUM)
#undef ZELL_KEYWORD_ENUM
};
static_assert(int(TokenKind::MOD_ASSIGN) == 49 && int(TokenKind::KW_AND) == 51 && int(TokenKind::KW_YIELD) == 95);

constexpr int FIRST_KEYWORD = int(TokenKind::KW_AND);
constexpr int LAST_KEYWORD = int(TokenKind::KW_YIELD);

// The printed name of a kind; 50 and kinds outside 0..95 are a broken invariant.
const char* token_name(int kind);
inline const char* token_name(TokenKind kind) { return token_name(int(kind)); }
