/*
 * Tests the Lexer by turning scanned tokens into short text and comparing it with tables. scan_all
 * copies a text, scans it to END and joins what describe_token says of each token, optionally
 * collecting line and column positions too. Further tests use the Lexer directly for its state
 * before the first scan, for pointers into the source and for pushing a token back. The rest pin
 * the numbering behind token_name and its refusal of unknown kinds.
 */
#include "zell/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ExitedWithCode;

// One line per token: "ID a", "INT 31", "FLOAT 1.5", "STR ab", "CHAR 97",
// "ERROR <message>", or the token's printed name; tokens joined by " | ".
std::string describe_token(const Lexer& lx) {
  char num[64];
  switch (lx.kind) {
    case TokenKind::ID: return "ID " + std::string(lx.value.text, size_t(lx.length));
    case TokenKind::INT: return "INT " + std::to_string(lx.value.i);
    case TokenKind::CHAR: return "CHAR " + std::to_string(lx.value.i);
    // The comma operator formats into num first and then yields it. %g shortens the value, which
    // is why the table has 100000 for 1e5 but 2e+08 for 2e8.
    case TokenKind::FLOAT: return snprintf(num, sizeof num, "FLOAT %g", double(lx.value.f)), num;
    case TokenKind::ERROR: return std::string("ERROR ") + lx.value.message;
    case TokenKind::STR: {
      std::string s = "STR ";
      // Walks the buffer by its length, so a zero byte made by an escape is shown and does not end
      // the text. A backslash is printed as \x5C, which keeps it apart from the escapes written
      // here.
      for (char c : lx.buffer) {
        if ((unsigned char)c >= 0x20 && c != '\\') {
          s += c;
        } else {
          snprintf(num, sizeof num, "\\x%02X", (unsigned char)c);
          s += num;
        }
      }
      return s;
    }
    default: return token_name(lx.kind);
  }
}

// Scans to END (checking that END repeats) and describes every token. The text
// is copied to a block of its exact size, so a read past its end trips ASan.
std::string scan_all(const std::string& text, std::string* positions = nullptr) {
  std::vector<char> exact(text.begin(), text.end());
  Lexer lx;
  lx.init(exact.data(), int32_t(exact.size()));
  std::string out, pos;
  // The bound keeps a scanner that stops advancing from hanging the test: the loop ends and the
  // END checks below fail. A table text must therefore have fewer than 100 tokens.
  for (int i = 0; i < 100; i++) {
    lx.scanToken();
    if (lx.kind == TokenKind::END) break;
    out += (out.empty() ? "" : " | ") + describe_token(lx);
    // Uses the token's start, not the cursor, which has already moved past the token.
    pos += (pos.empty() ? "" : " ") + std::to_string(lx.tokenLine) + ":" + std::to_string(lx.tokenColumn);
  }
  for (int i = 0; i < 3; i++) {
    lx.scanToken();
    EXPECT_EQ(lx.kind, TokenKind::END) << text;
  }
  if (positions) *positions = pos;
  return out;
}

// The second text is the expected result of scan_all: the token descriptions in TokenTable, the
// line:column pairs in Positions.
struct LexCase {
  const char* text;
  const char* tokens;
};

// Longest match wins: four dots are "..." and ".", while "<<=" is "<<" and "=" because no such
// token exists. After an error scanning goes on, so a row also fixes where it resumes: "12ab"
// fails and leaves b as an identifier, and a string with a bad escape is skipped through its
// closing quote.
TEST(Lexer, TokenTable) {
  // Integers keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 0xFFFFFFFF1 keeps
  // 0xFFFFFFF1, which is -15. A trailing h makes the digits hexadecimal even where they look like
  // an exponent: 1e5h is 0x1e5, or 485. A dot after digits belongs to the number, so "1..5" is the
  // float 1, a dot and the int 5, but a leading dot does not start one.
  const LexCase cases[] = {
      {"", ""},
      {"  \t\r\v\n ", ""},
      {"a<-b", "ID a | := | ID b"},
      {"x!y", "ID x | not | ID y"},
      {"a&&b||c", "ID a | and | ID b | or | ID c"},
      {"a&b|c^d~e", "ID a | & | ID b | | | ID c | ^ | ID d | ~ | ID e"},
      {"!= ! == = := : <= << < >= >>> >> >", "!= | not | == | = | := | : | <= | << | < | >= | >>> | >> | >"},
      {"++ += + -- -= - *= * /= / %= %", "++ | += | + | -- | -= | - | *= | * | /= | / | %= | %"},
      {"? @ , ; ( ) [ ] { }", "? | @ | , | ; | ( | ) | [ | ] | { | }"},
      {"**", "* | *"},
      {"<<=", "<< | ="},
      {"&=", "& | ="},
      {"1..5", "FLOAT 1 | . | INT 5"},
      {"..", ".."},
      {"...", "..."},
      {"....", "... | ."},
      {".5", ". | INT 5"},
      {"0x1F 1Fh 31 0X1f 0ffh 1Ah 12h 007", "INT 31 | INT 31 | INT 31 | INT 31 | INT 255 | INT 26 | INT 18 | INT 7"},
      {"0X ", "ERROR unexpected number constant suffix"},
      {"12ab", "ERROR unexpected number constant suffix | ID b"},
      {"4294967297", "INT 1"},
      {"4294967295", "INT -1"},
      {"0xFFFFFFFF1", "INT -15"},
      {"1e5 1.5e-3 2e8 1. 1.5 2E+2", "FLOAT 100000 | FLOAT 0.0015 | FLOAT 2e+08 | FLOAT 1 | FLOAT 1.5 | FLOAT 200"},
      {"1e ", "ERROR unexpected number constant suffix"},
      {"1e+", "ERROR unexpected number constant suffix"},
      {"1eh", "INT 30"},
      {"1e5h", "INT 485"},
      {"1.5f", "ERROR unexpected number constant suffix"},
      {"1_", "ERROR unexpected number constant suffix"},
      {"1Fh2", "INT 31 | INT 2"},
      {"1e99", "FLOAT inf"},
      {"'a' '\\n' '\"' '\\''", "CHAR 97 | CHAR 10 | CHAR 34 | CHAR 39"},
      {"'\xC3\xA9'", "ERROR character constant too long"},
      {"''", "ERROR empty character constant"},
      {"'ab'", "ERROR character constant too long"},
      {"'\xFF'", "ERROR unexpected character | ERROR unexpected character | ERROR unfinished string"},
      {"\"ab'c\" \"\\\"\\0\\\\\\a\\b\\f\\n\\r\\t\\v\"", "STR ab'c | STR \"\\x00\\x5C\\x07\\x08\\x0C\\x0A\\x0D\\x09\\x0B"},
      {"\"\\q\" x", "ERROR unrecognized escaped character | ID x"},
      {"\"a\nb\" x", "ERROR newline in a string | ID x"},
      {"\"abc", "ERROR unfinished string"},
      {"\"\\", "ERROR unfinished string"},
      {"\"\\\n\"", "ERROR unexpected character | ERROR unfinished string"},
      {"\"\xC3\xA9\"", "STR \xC3\xA9"},
      {"\xC3\xA9", "ERROR unexpected character | ERROR unexpected character"},
      {"# $ ` \\ \x7F \f", "ERROR unexpected character | ERROR unexpected character | ERROR unexpected character | "
                           "ERROR unexpected character | ERROR unexpected character | ERROR unexpected character"},
      {"\xEF\xBB\xBFx", "ID x"},
      {"\xEF\xBB x", "ERROR unexpected character | ERROR unexpected character | ID x"},
      {"a // c \xC3\xA9\nb", "ID a | ID b"},
      {"a // c \xFF\nb", "ID a | ERROR unexpected character | ID b"},
      {"a /* \xC3\xA9 */ b", "ID a | ID b"},
      {"a /* b", "ID a | ERROR missing */ in the comment"},
      {"a /* \xFF */", "ID a | ERROR missing */ in the comment | ERROR unexpected character | * | /"},
      {"/*/ x */y", "ID y"},
      {"and any array as auto bool break case cast class const constructor continue default do else",
       "and | any | array | as | auto | bool | break | case | cast | class | const | constructor | continue | default | "
       "do | else"},
      {"EntityId extends false float for foreach function global if import in instance int is local not null",
       "EntityId | extends | false | float | for | foreach | function | global | if | import | in | instance | int | "
       "is | local | not | null"},
      {"or persistent return string switch table this true typeof vec4f while yield",
       "or | persistent | return | string | switch | table | this | true | typeof | vec4f | while | yield"},
      {"entityid Int an ands _x x_1 directory", "ID entityid | ID Int | ID an | ID ands | ID _x | ID x_1 | ID directory"},
  };
  for (const LexCase& c : cases) EXPECT_EQ(scan_all(c.text), c.tokens) << "text: " << c.text;
}

// The NUL case above is cut by c_str(); scan it with its real length.
TEST(Lexer, NulInsideAndOutsideLiterals) {
  // The explicit length keeps the zero byte in the std::string. The string literal breaks off at
  // that byte, which is then an error of its own, b is an identifier, and the closing quote opens
  // a second string that never ends.
  EXPECT_EQ(scan_all(std::string("\"a\0b\"", 5)), "ERROR unfinished string | ERROR unexpected character | ID b | "
                                                  "ERROR unfinished string");
  EXPECT_EQ(scan_all(std::string("x\0y", 3)), "ID x | ERROR unexpected character | ID y");
}

TEST(Lexer, Positions) {
  const LexCase cases[] = {
      {"a b\n  c", "1:1 1:3 2:3"},
      {"\xEF\xBB\xBFx y", "1:2 1:4"},
      {"/* \xC3\xA9\n\xC3\xA9 */ x", "2:6"},
      {"\"\xC3\xA9\xC3\xA9\" x", "1:1 1:6"},
      {"\"a\nb\" x y", "1:1 1:2 1:4"},  // an error leaves the position at its start
      {"#x", "1:1 1:1"},
      {"\"\\q\"x", "1:1 1:1"},
      {"a\n\n\tb // c\n d", "1:1 3:2 4:2"},
      {"x /* a\nb */ y", "1:1 2:6"},
  };
  for (const LexCase& c : cases) {
    std::string positions;
    // Only the positions matter here; the returned descriptions are dropped.
    scan_all(c.text, &positions);
    EXPECT_EQ(positions, c.tokens) << "text: " << c.text;
  }
}

TEST(Lexer, NewLexerHoldsNotStarted) {
  Lexer lx;
  EXPECT_EQ(lx.kind, TokenKind::ERROR);
  EXPECT_STREQ(lx.value.message, "not started");
  EXPECT_EQ(lx.line, 1);
  EXPECT_EQ(lx.column, 1);
  EXPECT_GE(lx.buffer.cap, 500);
  // A Lexer that was never given a text acts as if the text were empty.
  lx.scanToken();
  EXPECT_EQ(lx.kind, TokenKind::END);

  const char text[] = "abc";
  // After END, init must bring back the initial state and not leave the old token. The length 3
  // leaves out the terminator.
  lx.init(text, 3);
  EXPECT_EQ(lx.kind, TokenKind::ERROR);
  EXPECT_STREQ(lx.value.message, "not started");
}

TEST(Lexer, IdentifiersPointIntoText) {
  const char text[] = "  alpha while";
  Lexer lx;
  lx.init(text, int32_t(sizeof text - 1));
  lx.scanToken();
  EXPECT_EQ(lx.kind, TokenKind::ID);
  // The token points into the caller's text and holds no copy, so the text must outlive it.
  // Keywords carry the same pointer and length, as the second token shows.
  EXPECT_EQ(lx.value.text, text + 2);
  EXPECT_EQ(lx.length, 5);
  lx.scanToken();
  EXPECT_EQ(lx.kind, TokenKind::KW_WHILE);
  EXPECT_EQ(lx.value.text, text + 8);
  EXPECT_EQ(lx.length, 5);
}

TEST(Lexer, TextWithoutTerminatorIsNotOverRead) {
  // Each text is cut short of its last byte; the cut byte must not be seen.
  const char* texts[] = {"12x", "1ex", "0xz", "\"ab\"", "/*a*/", "'a'", "a<=", ">>>", "..."};
  const char* expect[] = {"INT 12", "ERROR unexpected number constant suffix", "ERROR unexpected number constant suffix",
                          "ERROR unfinished string", "ERROR missing */ in the comment", "ERROR unfinished string",
                          "ID a | <", ">>", ".."};
  for (int i = 0; i < 9; i++) {
    // Removes the last character, and scan_all then copies exactly what is left. For "a<=" the
    // lexer gets "a<" and must report "<" without looking for the missing "=".
    std::string cut(texts[i], strlen(texts[i]) - 1);
    EXPECT_EQ(scan_all(cut), expect[i]) << texts[i];
  }
}

TEST(Lexer, UngetRescansPreviousToken) {
  const char text[] = "first  1.5\n second";
  Lexer lx;
  lx.init(text, int32_t(sizeof text - 1));
  lx.scanToken();
  lx.scanToken();
  EXPECT_EQ(lx.kind, TokenKind::FLOAT);
  lx.scanToken();
  EXPECT_EQ(lx.kind, TokenKind::ID);
  // Pushing back brings the previous token's kind, value and buffer text into view again, while
  // the cursor position returns to the start of the token that was pushed back. The next scan
  // delivers that token anew.
  lx.ungetToken();
  EXPECT_EQ(lx.kind, TokenKind::FLOAT);
  EXPECT_EQ(lx.value.f, 1.5f);
  EXPECT_STREQ(lx.buffer.data, "1.5");
  EXPECT_EQ(lx.line, 2);    // the start of the pushed-back token
  EXPECT_EQ(lx.column, 2);
  lx.scanToken();
  EXPECT_EQ(lx.kind, TokenKind::ID);
  EXPECT_EQ(std::string(lx.value.text, size_t(lx.length)), "second");
  EXPECT_EQ(lx.tokenLine, 2);
  EXPECT_EQ(lx.tokenColumn, 2);
  lx.scanToken();
  EXPECT_EQ(lx.kind, TokenKind::END);
}

// Kinds are given as plain numbers, so inserting or reordering enumerators fails here. Kinds 29
// and 30 are separate from the "++" and "--" the scanner returns in TokenTable.
TEST(Lexer, TokenNames) {
  const struct {
    int kind;
    const char* name;
  } cases[] = {{0, "END"}, {1, "ERROR"}, {6, "CHAR"}, {17, "|"}, {29, "post++"}, {30, "post--"}, {43, ":="},
               {49, "%="}, {51, "and"}, {67, "EntityId"}, {82, "not"}, {84, "or"}, {95, "yield"}};
  for (const auto& c : cases) EXPECT_STREQ(token_name(c.kind), c.name);
}

TEST(LexerDeathTest, TokenNameRefusesUnlistedKinds) {
  // 50 is a gap between "%=" at 49 and "and" at 51; 96 and -1 lie just outside the two ends. Each
  // call runs in a child process, because the failed assertion exits with code 100.
  EXPECT_EXIT(token_name(50), ExitedWithCode(100), "failed ASSERT\\(name\\)");
  EXPECT_EXIT(token_name(96), ExitedWithCode(100), "failed ASSERT\\(name\\)");
  EXPECT_EXIT(token_name(-1), ExitedWithCode(100), "failed ASSERT\\(name\\)");
}

}  // namespace
