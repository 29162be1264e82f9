/*
 * Feeds short sources to parse_source and checks three things on the result: the syntax tree, the
 * diagnostics, and the ok and failed() flags. Trees are compared as text, with ast_dump printing
 * each top-level item and items_of joining them, so a test row is one source string beside its
 * expected dump. Sources that must parse without complaint go through expect_shapes. The error
 * tests compare the exact message and position instead, and the last test pushes nesting to its
 * limit. Every source is parsed on its own, so rows share no state.
 */
#include "zell/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "support/astDump.h"
#include "support/zellFiles.h"

namespace {

// The module's top-level items, dumped and joined by " ; ".
std::string items_of(const ParsedSource& p) {
  std::string out;
  // The separator goes in only once something has been written, so a module without items gives an
  // empty string. EdgeCases relies on that for sources whose first statement fails.
  for (AstNode* n : p.body->items) out += (out.empty() ? "" : " ; ") + ast_dump(n);
  return out;
}

// The tree covers the whole module, so a source that splits into two statements shows both, as in
// "a ; (not b)".
struct ShapeCase {
  const char* source;
  const char* tree;
};

// The array arrives as a pointer, so the caller has to pass its length. The checks are non-fatal
// and print the source, so one bad row does not hide the rows after it.
void expect_shapes(const ShapeCase* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    auto p = parse_source(cases[i].source);
    // Diagnostics are compared as text against the empty string, so a failure prints the messages
    // themselves rather than a bare false.
    EXPECT_EQ(p->diags.joined(), "") << cases[i].source;
    EXPECT_EQ(items_of(*p), cases[i].tree) << cases[i].source;
    EXPECT_TRUE(p->ok);
  }
}

// The levels differ from C. Bitwise operators bind tighter than +, so "x | y + z" groups as (x |
// y) + z. Comparisons and equality share one left-associative level: "a <= b != c" compares the
// result of a <= b with c. The words and/or also share one level, so "a or b and c" becomes (a or
// b) and c. The ternary groups to the right, and postfix operators apply before prefix ones, as
// "++a--" shows. A member name turns into an index by a string, and casts print the type as a
// number, 16 for int.
TEST(Parser, Precedence) {
  const ShapeCase cases[] = {
      {"x | y + z", "(+ (| x y) z)"},
      {"a & b * c", "(* (& a b) c)"},
      {"a ^ b << c", "(^ a (<< b c))"},
      {"a .. b + c", "(+ (.. a b) c)"},
      {"a + b * c", "(+ a (* b c))"},
      {"a - b - c", "(- (- a b) c)"},
      {"a >>> b >> c % d / e", "(/ (% (>> (>>> a b) c) d) e)"},
      {"a < b < c", "(< (< a b) c)"},
      {"a == b + c", "(== a (+ b c))"},
      {"a <= b != c >= d > e", "(> (>= (!= (<= a b) c) d) e)"},
      {"a or b and c", "(and (or a b) c)"},
      {"a && b || c", "(or (and a b) c)"},
      {"a and b == c", "(and a (== b c))"},
      {"a ? b : c ? d : e", "(? a b (? c d e))"},
      {"a or b ? c : d", "(? (or a b) c d)"},
      {"-a * b", "(* (- a) b)"},
      {"not a == b", "(== (not a) b)"},
      {"!~+-x", "(not (~ (+ (- x))))"},
      {"++a--", "(++ (post-- a))"},
      {"a.b(c, d,)[e]++", "(post++ (idx (call (idx a \"b\") c d) e))"},
      {"a.constructor()", "(call (idx a \"constructor\"))"},
      {"x as int + 1", "(+ (as x 16) 1)"},
      {"cast(x : Foo) * 2", "(* (cast x Foo) 2)"},
      {"(a + b) * c", "(* (+ a b) c)"},
      {"f()", "(call f)"},
  };
  expect_shapes(cases, std::size(cases));
}

// The two-word operators have no node of their own: they become a not around the plain in or is.
// That not covers just its own pair, so "a not in t == b" compares the negated result with b
// instead of negating the comparison.
TEST(Parser, NotInAndIsNot) {
  const ShapeCase cases[] = {
      {"a in t", "(in a t)"},
      {"a not in t", "(not (in a t))"},
      {"a is T", "(is a T)"},
      {"a is not T", "(not (is a T))"},
      {"a not in t == b", "(== (not (in a t)) b)"},
      // `not` before anything but `in` ends the comparison and starts a statement.
      {"a not b", "a ; (not b)"},
  };
  expect_shapes(cases, std::size(cases));
}

// Literals are dumped by value: 'a' is the integer 97, 0x10 is 16, and 1.5 prints with six
// decimals. Array elements may be separated by a comma or by nothing, and a trailing comma adds no
// element. The short form @(a) a + 1 gets the same kind of func node as the long form, its
// expression wrapped in a return. The two spaces after func come from the empty name.
TEST(Parser, Atoms) {
  const ShapeCase cases[] = {
      {"x = 'a' + 0x10 + 1.5 + \"s\\n\" + true + false + null + this",
       "(= x (+ (+ (+ (+ (+ (+ (+ 97 16) 1.500000) \"s\n\") true) false) null) this))"},
      {"x <- int", "(:= x type:16)"},
      {"a += 1; a -= 1; a *= 1; a /= 1; a %= 1", "(+= a 1) ; (-= a 1) ; (*= a 1) ; (/= a 1) ; (%= a 1)"},
      {"x = [1 2, 3,]", "(= x [array 1 2 3])"},
      {"x = []", "(= x [array])"},
      {"x = {}", "(= x {table})"},
      {"x = @(a) a + 1", "(= x (func  a:65532 : 8388608 (return (+ a 1))))"},
      {"x = function(int a) : int { return a }",
       "(= x (func  a:16 : 16 {(seq (return a))}))"},
  };
  expect_shapes(cases, std::size(cases));
}

// An entry ends where its value's expression ends, so the next key needs no comma before it. A
// bare name becomes a string key, [3] keeps its value as the key, and a function entry is stored
// under its own name. The "= 5" body turns into a return.
TEST(Parser, TableConstructorWithoutCommas) {
  auto p = parse_source("t = {x = 1 y = 2 [3] = 4, function f() = 5,}");
  EXPECT_EQ(p->diags.joined(), "");
  EXPECT_EQ(items_of(*p), "(= t {table (:= \"x\" 1) (:= \"y\" 2) (:= 3 4) (:= \"f\" (func f : 8388608 (return 5)))})");
}

// Several spellings must give one tree: "return 1" and a bare 1 as a function body, or ":" and
// "extends" before a base class. A declaration list is wrapped in seq only when it has more than
// one name, and a trailing comma adds nothing. Missing parts print as "-", such as the condition
// and step of "for (;;)". In "foreach (Foo k, v in a)" the written type goes to the value v, while
// the key k keeps 8388608, the number also printed for a local without a type. Untyped parameters
// print 65532 instead.
TEST(Parser, Statements) {
  const ShapeCase cases[] = {
      {"if (a) b() else c()", "(if a (call b) (call c))"},
      {"while (a) { b(); break; continue }", "(while a {(seq (call b) break continue)})"},
      {"do a(); while (b)", "(do b (call a))"},
      {"for (local i = 0; i < n; i++, j--) {}",
       "(for (local i 8388608 0) (< i n) (seq (post++ i) (post-- j)) {(seq)})"},
      {"for (;;) ;", "(for (seq) - - nop)"},
      {"for (i = 0, j = 1; ; ) x()", "(for (seq (= i 0) (= j 1)) - - (call x))"},
      {"foreach (k, v in t) {}", "(foreach (local k 8388608) (local v 8388608) t {(seq)})"},
      {"foreach (float v in a) {}", "(foreach - (local v 64) a {(seq)})"},
      {"foreach (Foo k, v in a) {}", "(foreach (local k 8388608) (local v Foo) a {(seq)})"},
      {"switch (x) { case 1: a() case 2: default: b() }",
       "(switch x (case 1) (call a) (case 2) default (call b) |3)"},
      {"yield 1; return", "(yield 1) ; (return -)"},
      {"const C = 2 * 3", "(const C (* 2 3))"},
      {"global x = 1, y", "(seq (global x 8388608 1) (global y 8388608))"},
      {"int a = 1, b = 2,", "(seq (local a 16 1) (local b 16 2))"},
      {"Foo f = g()", "(local f Foo (call g))"},
      {"any a", "(local a 65532)"},
      {"function f(a, Foo b, float c = 1, ...) : Foo {}", "(func f a:65532 b:Foo c:64=1 ... : Foo {(seq)})"},
      {"function f() return 1", "(func f : 8388608 (return 1))"},
      {"function f() 1", "(func f : 8388608 (return 1))"},
      {"class A : B { x = 1; persistent int y = 2 function m() {} constructor(a) {} }",
       "(class A : B (field x 8388608 1) (persistent y 16 2) (func m : 8388608 {(seq)}) "
       "(func constructor a:65532 : 8388608 {(seq)}))"},
      {"class A extends B {}", "(class A : B)"},
  };
  expect_shapes(cases, std::size(cases));
}

// The dump does not show the links from members back to their class, so they are checked on the
// nodes. The field's offset is still -1 after parsing, and inferReturn is 1 for a method that
// declares no return type.
TEST(Parser, MethodsAndFieldsKnowTheirClass) {
  auto p = parse_source("class A { x = 1 function m() {} }");
  auto* c = ast_cast<AstClass>(p->body->items.at(0));
  EXPECT_EQ(c->fields.at(0)->cls, c);
  EXPECT_EQ(c->fields.at(0)->offset, -1);
  EXPECT_EQ(c->methods.at(0)->cls, c);
  EXPECT_EQ(c->methods.at(0)->inferReturn, 1);
}

// These rows pin down what survives an error and where a statement ends. Assignment is not an
// expression, so "a = b = c" keeps (= a b) and fails at the second "=" in column 7. Nothing after
// a return is reported, not even "$", while the same character after "f();" is an error. A
// semicolon after a local declaration becomes a nop of its own, yet one after an assignment or a
// call does not. A default-value error does not stop the parse: the function stays in the tree,
// and the column is that of the token after the parameter.
TEST(Parser, EdgeCases) {
  struct Case {
    const char* source;
    const char* tree;
    const char* diags;
  } cases[] = {
      {"a = b = c", "(= a b)", "2|main.zell(1,7): ERROR: invalid statement"},
      {"local function g() {}", "(local g 8388608 (func g : 8388608 {(seq)}))", ""},
      {"int function g() {}", "", "2|main.zell(1,5): ERROR: expected variable name"},
      {"{ import \"x\" }", "", "2|main.zell(1,3): ERROR: invalid statement"},
      {"local x = 1;", "(local x 8388608 1) ; nop", ""},
      {"return 1; x = y; $ )", "(return 1)", ""},
      {"typeof x", "", "2|main.zell(1,1): ERROR: invalid statement"},
      {"auto x = 1", "", "2|main.zell(1,1): ERROR: invalid statement"},
      {"function f(a, b = 1, c) {}", "(func f a:65532 b:65532=1 c:65532 : 8388608 {(seq)})",
       "2|main.zell(1,23): ERROR: parameters with default values must be the last ones"},
      {"x = 1 y = 2", "(= x 1) ; (= y 2)", ""},
      {"f(); $", "(call f)",
       "2|main.zell(1,6): ERROR: syntax error: unexpected character"},
  };
  for (const Case& c : cases) {
    auto p = parse_source(c.source);
    EXPECT_EQ(p->diags.joined(), c.diags) << c.source;
    EXPECT_EQ(items_of(*p), c.tree) << c.source;
    // An empty expected string starts with its terminator, so diags[0] == 0 means that no errors
    // are expected.
    EXPECT_EQ(p->ok, c.diags[0] == 0) << c.source;
    EXPECT_EQ(p->failed(), c.diags[0] != 0) << c.source;
  }
}

// Every parse error the parser reports, where it reports it, and what follows it.
TEST(Parser, ErrorMessagesAndPositions) {
  // One mistake can give several lines, innermost first, as each caller adds its own complaint: "x
  // = -" lacks a sub-expression, therefore a value to assign, therefore a valid statement. An
  // error at the end of the source is placed one column past the last character, so "x = 1 +" with
  // its 7 characters reports column 8. Changing how a failure is passed up changes these lists
  // even if the first message stays the same.
  struct Case {
    const char* source;
    const char* diags;  // "line,column message" lines
  } cases[] = {
      {"x = $",
       "1,5 syntax error: unexpected character\n1,5 expected expression for assignment\n"
       "1,5 syntax error: unexpected character\n1,5 invalid statement\n1,5 syntax error: unexpected character"},
      {"import 5", "1,8 expected filename string"},
      {"import directory", "1,17 expected filename string"},
      {"x = 1 +", "1,8 expected right operand"},
      {"x = a ? : b", "1,9 expected expression for 'true' case\n1,9 invalid statement"},
      {"x = a ? b c", "1,11 expected ':' in ternary operator"},
      {"x = a ? b :", "1,12 expected expression for 'false' case"},
      {"x =", "1,4 expected expression for assignment\n1,4 invalid statement"},
      {"f(,)", "1,3 missing argument\n1,3 invalid statement"},
      {"x = -", "1,6 expected sub-expression\n1,6 expected expression for assignment\n1,6 invalid statement"},
      {"x = ()", "1,6 expected sub-expression\n1,6 expected expression for assignment\n1,6 invalid statement"},
      {"a.5", "1,3 expected identifier after '.'"},
      {"a[]", "1,3 expected expression for the index\n1,3 invalid statement"},
      {"f(1 2)", "1,5 missing ) in function call\n1,6 invalid statement"},
      {"a[1 2", "1,5 expected ]"},
      {"x = (1", "1,7 missing )"},
      {"x = cast 1 : int)", "1,10 missing ("},
      {"x = cast(1 int)", "1,12 missing :"},
      {"x = [1, ,", "1,9 expected array entry value\n1,9 invalid statement"},
      {"x = [1", "1,7 missing ]"},
      {"x = {a = }", "1,10 expected table entry value\n1,10 invalid statement"},
      {"x = {function 1}", "1,15 expected function name\n1,16 invalid statement"},
      {"x = {1}", "1,6 expected table entry key\n1,7 invalid statement"},
      {"x = {[1 = 2}", "1,9 missing ]\n1,9 invalid statement"},
      {"x = {a 1}", "1,8 expected ="},
      {"const c 1", "1,9 expected ="},
      {"class C { x 1 }", "1,13 expected ="},
      {"x = y as 5", "1,10 expected type name"},
      {"function f {}", "1,12 expected ( for function parameters"},
      {"function f(a = ) {}", "1,16 expected default value for parameter 'a'\n1,16 invalid statement"},
      {"function f(1)", "1,12 expected ) after function parameters\n1,13 invalid statement"},
      {"function f() =", "1,15 expected expression for function return value"},
      {"function f(a = 1 b) {}",
       "1,18 expected ',' between function parameters\n1,19 parameters with default values must be the last ones"},
      {"if x y()", "1,4 expected ( after 'if'"},
      {"if", "1,3 expected ( after 'if'\n1,3 expected expression for the condition in 'if'"},
      {"if (x)", "1,7 invalid statement\n1,7 expected statement after 'if (...)'"},
      {"if (x) y(); else", "1,17 invalid statement\n1,17 expected statement after 'else'"},
      {"while x {}", "1,7 expected ( after 'while'"},
      {"while ()", "1,8 expected sub-expression\n1,8 expected expression for the condition in 'while'"},
      {"do x(); y", "1,9 expected 'while' for 'do ... while'"},
      {"switch x {}", "1,8 expected ( after 'switch'"},
      {"switch", "1,7 expected ( after 'switch'\n1,7 expected expression for 'switch'"},
      {"switch (x) case", "1,12 expected {"},
      {"switch (x) { default: case 1: }", "1,23 'default' must be the last one in 'switch'"},
      {"switch (x) { case 1 }", "1,21 expected ':'"},
      {"switch (x) { case : }", "1,19 expected case value"},
      {"yield;", "1,6 yield without value"},
      {"local x = ;", "1,11 expected initial value for the local variable"},
      {"for x", "1,5 expected ("},
      {"for (x y", "1,8 expected ';'"},
      {"for (;; ,) {}", "1,9 expected expression or assignment"},
      {"for (;;", "1,8 expected expression or assignment"},
      {"for (;; i++", "1,12 expected )"},
      {"foreach x", "1,9 expected ("},
      {"foreach (1", "1,10 expected iteration variable name"},
      {"foreach (x, 1", "1,13 expected iteration variable name"},
      {"foreach (x of y)", "1,15 expected 'in'"},
      {"foreach (x in)", "1,14 expected expression for a container or a generator"},
      {"foreach (x in y", "1,16 expected )"},
      {"function 1", "1,10 expected function name"},
      {"local function 2", "1,16 expected function name"},
      {"const 1", "1,7 expected constant name"},
      {"const c =", "1,10 expected constant value"},
      {"class {", "1,7 expected class name"},
      {"class C : {", "1,11 expected base class name"},
      {"class C (", "1,9 expected {"},
      {"class C { function 1", "1,20 expected method name"},
      {"class C { x = }", "1,15 expected initial value for the class field"},
      {"class C { 1 }", "1,11 expected class member declaration"},
      {"class C { persistent }", "1,22 expected class member declaration"},
      {"int 5", "1,5 expected variable name"},
      {")", "1,1 invalid statement"},
      {"x = 1\n  )", "2,3 invalid statement"},
  };
  for (const Case& c : cases) {
    auto p = parse_source(c.source);
    std::string got;
    for (const std::string& line : p->diags.lines) {
      // "2|main.zell(L,C): ERROR: msg" -> "L,C msg"
      size_t open = line.find('('), close = line.find("): ERROR: ");
      // The slicing below depends on this 12-character prefix, so a mismatch ends the test at
      // once. Messages may contain parentheses themselves, but the search from the left finds the
      // one in the prefix first.
      ASSERT_EQ(line.compare(0, 12, "2|main.zell("), 0) << line;
      // The 10 skips "): ERROR: ". For "2|main.zell(1,8): ERROR: expected right operand" open is
      // 11 and close is 15, which gives "1,8" and then the message.
      got += (got.empty() ? "" : "\n") + line.substr(open + 1, close - open - 1) + " " + line.substr(close + 10);
    }
    EXPECT_EQ(got, c.diags) << c.source;
    EXPECT_FALSE(p->ok) << c.source;
    EXPECT_TRUE(p->failed()) << c.source;
  }
}

// Each source nests through a different construct: parentheses, unary operators, blocks, arrays,
// tables, if bodies and function literals. Unlike the errors above, this one must stay a single
// line, with no follow-up from the callers being unwound.
TEST(Parser, NestingTooDeepIsOneErrorAndNoCrash) {
  const std::string sources[] = {
      "x = " + std::string(100000, '('),
      "x = " + std::string(100000, '-') + "1",
      std::string(50000, '{'),
      "x = " + std::string(30000, '[') ,
      [] {
        // Every table sits in the entry value of the one around it.
        std::string s = "x = ";
        for (int i = 0; i < 5000; i++) s += "{a=";
        return s;
      }(),
      [] {
        // Here the depth comes from statements, with no brackets left open.
        std::string s;
        for (int i = 0; i < 5000; i++) s += "if (x) ";
        return s;
      }(),
      [] {
        // Calls and function literals alternate, so the depth has to carry on into a nested
        // function's body instead of starting again there.
        std::string s = "x = ";
        for (int i = 0; i < 5000; i++) s += "f(@() ";
        return s;
      }(),
  };
  for (const std::string& src : sources) {
    auto p = parse_source(src);
    // Fatal, because the next check reads lines[0].
    ASSERT_EQ(p->diags.lines.size(), 1u) << src.substr(0, 20) << "\n" << p->diags.joined();
    EXPECT_NE(p->diags.lines[0].find("ERROR: nesting too deep"), std::string::npos) << p->diags.lines[0];
    EXPECT_TRUE(p->failed());
  }
  // The statement and the value take two levels: 198 parentheses fit, 199 do not.
  auto ok = parse_source("x = " + std::string(198, '(') + "1" + std::string(198, ')'));
  EXPECT_EQ(ok->diags.joined(), "");
  // 199 parentheses plus the two outer levels make 201, one over the limit of 200. The last
  // parenthesis is in column 4 + 199 = 203, so the error is placed on the "1" in column 204.
  auto deep = parse_source("x = " + std::string(199, '(') + "1" + std::string(199, ')'));
  EXPECT_EQ(deep->diags.joined(), "2|main.zell(1,204): ERROR: nesting too deep");
}

}  // namespace
