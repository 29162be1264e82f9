/*
 * Runs short script texts through parse and semantic pass and checks what the pass leaves behind:
 * diagnostics with positions, folded constants, class layouts and name tables, resolved members
 * and inferred types. A test usually calls translate_source, compares short_diags with the
 * expected text, then looks symbols up with global and walks down to the node it needs. Two tests
 * skip script text and call the translator's helpers on hand-made nodes. The depth tests build
 * their sources in loops from the translator's own limits, so they follow a change of those
 * limits.
 */
#include "zell/translator.h"

#include <gtest/gtest.h>

#include <string>

#include "support/astDump.h"
#include "support/zellFiles.h"

namespace {

// Diagnostics as "L,C message" (module main.zell) or "EXTERN L,C message".
std::string short_diags(const ParsedSource& p) {
  std::string out;
  for (const std::string& line : p.diags.lines) {
    std::string l = line;
    // Trace: "2|main.zell(3,5): ERROR: bad" loses the level, then the file name, then the
    // severity, and ends as "3,5 bad". Level 1 leaves a "W " in front instead. Cutting two
    // characters assumes a level of one digit.
    if (l.compare(0, 2, "1|") == 0) l = "W " + l.substr(2);
    else l = l.substr(2);
    size_t at = l.find("main.zell(");
    if (at != std::string::npos) l.erase(at, 9);
    for (const char* cut : {"ERROR: ", "WARNING: "})
      if (size_t c = l.find(cut); c != std::string::npos) l.erase(c, strlen(cut));
    size_t close = l.find("): ");
    if (close != std::string::npos) {
      size_t open = l.rfind('(', close);
      l = l.substr(0, open) + l.substr(open + 1, close - open - 1) + " " + l.substr(close + 3);
    }
    out += (out.empty() ? "" : "\n") + l;
  }
  return out;
}

// Returns null for a name that isn't declared, which the tests use to check absence as well as
// presence.
AstNode* global(ParsedSource& p, const char* name) {
  auto r = p.symbols->globals.find(NameSlice{name, int32_t(strlen(name))});
  return r ? r.value() : nullptr;
}

// Looks at the class's own fields only; an inherited field has to be asked of the class that
// declares it.
AstField* field_of(AstClass* c, const char* name) {
  for (AstField* f : c->fields)
    if (f->name.equals(name)) return f;
  return nullptr;
}

TEST(Translator, LayoutExamples) {
  // Fields start at 12 in a root class and at the base's end in a subclass. A vec4f needs an
  // offset divisible by 16, the other types here only 4; a dynamic takes 8 bytes and a bool 4. S
  // starts at R's end, 44: the 4-byte gap before e at 48 is too small for f, so f follows at 64
  // and the size is 72.
  auto p = translate_source(
      "class R { int a = 1; vec4f b = null; any c = null; float d = 1.5 }\n"
      "class S : R { vec4f e = null; any f = 1 }\n"
      "class D { any x = 1; any y = 2; any z = 3 }\n"
      "class V { vec4f v = null }\n"
      "class M { int i = 1; any y = 2; vec4f v = null; bool b = true }\n");
  ASSERT_EQ(short_diags(*p), "");
  ASSERT_TRUE(p->ok);
  struct Expect {
    const char* cls;
    const char* field;
    int offset;
  } expects[] = {{"R", "a", 12}, {"R", "b", 16}, {"R", "c", 32}, {"R", "d", 40}, {"S", "e", 48}, {"S", "f", 64},
                 {"D", "x", 12}, {"D", "y", 20}, {"D", "z", 28}, {"V", "v", 16},
                 // from 12: y is no help (12 mod 16 is not below 9), i fills to 16
                 {"M", "i", 12}, {"M", "v", 16}, {"M", "y", 32}, {"M", "b", 40}};
  for (const Expect& e : expects) {
    auto* c = ast_cast<AstClass>(global(*p, e.cls));
    EXPECT_EQ(field_of(c, e.field)->offset, e.offset) << e.cls << "." << e.field;
  }
  struct Size {
    const char* cls;
    int size;
  } sizes[] = {{"R", 44}, {"S", 72}, {"D", 36}, {"V", 32}, {"M", 44}};
  // The size is the end of the last field, not rounded up to 16: R ends at 40 + 4 = 44 although it
  // holds a vec4f.
  for (const Size& s : sizes) EXPECT_EQ(ast_cast<AstClass>(global(*p, s.cls))->info->instanceSize, s.size) << s.cls;
}

TEST(Translator, LayoutFillsTheGapWithADynamicFirst) {
  // After a root header of 12 and one int the next field starts at 16: a subclass
  // starting at 20 (m = 4) places its dynamic at 20, then an int at 28.
  auto p = translate_source(
      "class A { int a = 1; int b = 2 }\n"
      "class B : A { vec4f v = null; int i = 3; any d = 4; int j = 5 }\n");
  ASSERT_EQ(short_diags(*p), "");
  auto* b = ast_cast<AstClass>(global(*p, "B"));
  // A ends at 20 and v can't start before 32. The 12 bytes between are filled exactly by d with 8
  // and i with 4, though both are declared after v; j finds no room and follows v at 48.
  EXPECT_EQ(field_of(b, "d")->offset, 20);
  EXPECT_EQ(field_of(b, "i")->offset, 28);
  EXPECT_EQ(field_of(b, "v")->offset, 32);
  EXPECT_EQ(field_of(b, "j")->offset, 48);
  EXPECT_EQ(b->info->instanceSize, 52);
}

TEST(Translator, ClassTablesCoverTheHierarchySorted) {
  auto p = translate_source(
      "class A { x = 1; function m() {} }\n"
      "class B : A { b = 2; function m() {} function a() {} }\n"
      "class C : B { Z = 3; function zz() {} function A() {} }\n");
  ASSERT_EQ(short_diags(*p), "");
  // Names of the whole hierarchy are gathered in the root's tables, sorted by byte value, so
  // capitals come before small letters. An overridden method such as m appears once. A slot is the
  // index in the sorted table: zz is last of four, so 3.
  ClassInfo* a = ast_cast<AstClass>(global(*p, "A"))->info;
  auto names = [](NameSlice* t, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (s.empty() ? "" : " ") + std::string(t[i].chars, size_t(t[i].length));
    return s;
  };
  EXPECT_EQ(names(a->fieldNames, a->numFieldNames), "Z b x");
  EXPECT_EQ(names(a->methodNames, a->numMethodNames), "A a m zz");
  EXPECT_EQ(a->methodSlots.find(NameSlice{"zz", 2}).value(), 3);
  EXPECT_EQ(a->fieldSlots.find(NameSlice{"x", 1}).value(), 2);
  for (const char* n : {"A", "B", "C"}) EXPECT_EQ(ast_cast<AstClass>(global(*p, n))->info->root, a) << n;
  ClassInfo* c = ast_cast<AstClass>(global(*p, "C"))->info;
  // ancestors run from the nearest base upwards; descendants count the whole tree below a class,
  // subclasses just the direct ones.
  EXPECT_EQ(c->ancestors.count(), 2);
  EXPECT_EQ(c->ancestors.at(0), global(*p, "B"));
  EXPECT_EQ(a->descendants.count(), 2);
  EXPECT_EQ(a->subclasses.count(), 1);
}

// Each constant expression and the atom it folds to.
TEST(Translator, FoldingTable) {
  // Less obvious rows: integer division cuts toward zero and its remainder keeps the dividend's
  // sign, unlike float %. A shift count of 33 acts as 1. -8 >>> 28 shifts in zeros and leaves the
  // top four bits, 15. | does not bind looser than ^, so that row gives 0xFF ^ 0xFF = 0. Zero
  // floats and empty strings are true, and "and" with a false left side gives null, not the left
  // value.
  struct Case {
    const char* expr;
    const char* folded;
  } cases[] = {
      {"1 + 2 * 3", "7"},           {"7 / 2", "3"},
      {"-7 / 2", "-3"},             {"-7 % 2", "-1"},
      {"1.5 + 1", "2.500000"},      {"1 - 0.5", "0.500000"},
      {"-5.5 % 2", "0.500000"},     {"5.5 % -2", "-0.500000"},
      {"5.5 % 2", "1.500000"},      {"-6 % 2.0", "0.000000"},
      {"1.0 / 0.0 > 1000000.0", "true"},
      {"1 << 33", "2"},             {"-8 >> 1", "-4"},
      {"-8 >>> 28", "15"},          {"0xF0 | 0x0F ^ 0xFF", "0"},
      {"6 & 3", "2"},               {"~5", "-6"},
      {"-(1.5)", "-1.500000"},      {"+3", "3"},
      {"2147483647 + 1", "-2147483648"},
      {"not 0", "true"},            {"not \"\"", "false"},
      {"\"a\" .. 1 .. true .. null", "\"a1truenull\""},
      {"1 == 1.0", "true"},         {"1 != \"1\"", "true"},
      {"null == null", "true"},     {"\"ab\" == \"ab\"", "true"},
      {"\"ab\" < \"b\"", "true"},   {"\"ab\" < \"a\"", "false"},
      {"2 >= 2.5", "false"},
      {"\"\xc3\xbf\" > \"a\"", "true"},  // bytes compare unsigned
      {"1 < 2 ? 3 : 4", "3"},       {"0.0 ? 3 : 4", "3"},
      {"0 or 5", "5"},              {"2 or 5", "2"},
      {"0 and 5", "null"},          {"1 and 5", "5"},
      {"__LINE__", "2"},            {"K * 2", "14"},
      {"true == false", "false"},   {"1 != 1", "false"},
      {"1 < 1", "false"},           {"1 <= 1", "true"},
      {"1 > 1", "false"},           {"1 >= 1", "true"},
      {"0 ? 3 : 4", "4"},           {"false ? 3 : 4", "4"},
  };
  for (const Case& c : cases) {
    auto p = translate_source(std::string("const K = 7\nconst C = ") + c.expr);
    EXPECT_EQ(short_diags(*p), "") << c.expr;
    EXPECT_EQ(ast_dump(ast_cast<AstConst>(global(*p, "C"))->value), c.folded) << c.expr;
  }
}

// Float `%` folds floored, with the sign of the divisor, as compiled code
// computes it; the quotient is floored exactly, also where it is an odd whole
// number or beyond the int32 range.
TEST(Translator, FloatRemainderIsFloored) {
  // Worked: -5.5 / 2 is -2.75, floored to -3, and -5.5 + 6 is 0.5. For 5.5 % -2 the floor is again
  // -3, and 5.5 - 6 is -0.5. The row with 1.99999988 fails if the quotient is rounded to 2 before
  // it is floored.
  struct Case {
    const char* expr;
    float folded;
  } cases[] = {
      {"-5.5 % 2", 0.5f},        {"5.5 % -2.0", -0.5f},   {"-5.5 % -2", -1.5f},     {"7.25 % 0.5", 0.25f},
      {"6.0 % 2", 0.0f},         {"-6 % 2.0", 0.0f},      {"7.0 % 2", 1.0f},        {"-7.0 % 2", 1.0f},
      {"1.99999988 % 1", 0.99999988f},                    {"1e10 % 1", 0.0f},
  };
  for (const Case& c : cases) {
    auto p = translate_source(std::string("const C = ") + c.expr);
    ASSERT_EQ(short_diags(*p), "") << c.expr;
    auto* atom = ast_cast<AstFloatAtom>(ast_cast<AstConst>(global(*p, "C"))->value);
    // Compared exactly: the dump used by the folding table would show 0.99999988 as 1.000000.
    EXPECT_EQ(atom->value, c.folded) << c.expr;
  }
}

// Trees the parser builds without recursion (operator and postfix chains) and
// chains of constants and classes: the pass stops at its bounds with one error
// instead of exhausting the stack.
TEST(Translator, DepthBounds) {
  auto chain = [](const char* head, const char* link, int n) {
    std::string s = head;
    for (int i = 0; i < n; i++) s += link;
    return s;
  };
  // n links over one leaf make a tree n + 1 levels deep, so D - 1 links are the longest chain that
  // passes and D the shortest that fails.
  const int D = Translator::MAX_EXPR_DEPTH;
  struct Case {
    std::string source;
    bool ok;
  } cases[] = {
      {chain("local a = 1\nlocal x = a", " + a", D - 1), true},
      {chain("local a = 1\nlocal x = a", " + a", D), false},
      {chain("local a = 1\nlocal x = 1", " + 1", D - 1), true},
      {chain("local a = [1]\nlocal x = a", "[0]", 100000), false},
      {chain("local a = {}\nlocal x = a", ".b", 100000), false},
      {chain("local f = null\nlocal x = f", "()", 100000), false},
      {chain("local a = 1\nlocal x = a", " .. a", 100000), false},
  };
  for (const Case& c : cases) {
    auto p = translate_source(c.source);
    EXPECT_EQ(p->ok, c.ok) << c.source.substr(0, 40);
    if (c.ok) continue;
    ASSERT_FALSE(p->diags.lines.empty());
    EXPECT_NE(p->diags.lines[0].find("ERROR: nesting too deep"), std::string::npos) << p->diags.lines[0];
    // A call whose callee was cut off still reports the callee's type (0).
    const char* more = p->diags.lines.size() > 1 ? p->diags.lines[1].c_str() : "";
    EXPECT_TRUE(!more[0] || strstr(more, "unexpected call function type 00000000")) << more;
    EXPECT_LE(p->diags.lines.size(), 2u);
  }
}

TEST(Translator, ConstantChainsDeclaredBackwards) {
  // Each constant names the next one: deciding the first follows the whole chain.
  auto backwards = [](int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "const A" + std::to_string(i) + " = A" + std::to_string(i + 1) + " + 1\n";
    return s + "const A" + std::to_string(n) + " = 1\n";
  };
  // A0 is A1 + 1 and so on down to An = 1, so A0 folds to n + 1.
  auto ok = translate_source(backwards(Translator::MAX_EXPR_DEPTH / 4));
  ASSERT_EQ(short_diags(*ok), "");
  EXPECT_EQ(ast_dump(ast_cast<AstConst>(global(*ok, "A0"))->value), std::to_string(Translator::MAX_EXPR_DEPTH / 4 + 1));
  // Too long a chain folds only from its end; the rest is reported, nothing crashes.
  auto deep = translate_source(backwards(4 * Translator::MAX_EXPR_DEPTH));
  EXPECT_FALSE(deep->ok);
  for (const std::string& line : deep->diags.lines)
    ASSERT_NE(line.find("ERROR: non-constant expression is used for the constant A"), std::string::npos) << line;
  // With n = 4D the constant A(3D) has D links below it and folds to D + 1, which shows that the
  // tail of the chain still folds after earlier constants have failed.
  std::string last = "A" + std::to_string(3 * Translator::MAX_EXPR_DEPTH);
  EXPECT_EQ(ast_dump(ast_cast<AstConst>(global(*deep, last.c_str()))->value),
            std::to_string(Translator::MAX_EXPR_DEPTH + 1));
}

TEST(Translator, ClassHierarchyDepth) {
  auto hierarchy = [](int n) {
    std::string s = "class C0 { int x = 1 }\n";
    for (int i = 1; i < n; i++) s += "class C" + std::to_string(i) + " : C" + std::to_string(i - 1) + " {}\n";
    return s;
  };
  // C(i) sits on line i + 1 and has i ancestors. D + 1 classes end at C(D) with exactly D
  // ancestors, which is allowed. D + 3 classes add C(D+1) and C(D+2), on lines D + 2 and D + 3,
  // and both are reported.
  const int D = Translator::MAX_CLASS_DEPTH;
  auto ok = translate_source(hierarchy(D + 1));
  EXPECT_EQ(short_diags(*ok), "");
  EXPECT_EQ(ast_cast<AstClass>(global(*ok, ("C" + std::to_string(D)).c_str()))->info->ancestors.count(), D);
  auto deep = translate_source(hierarchy(D + 3));
  EXPECT_EQ(short_diags(*deep), std::to_string(D + 2) + ",6 class hierarchy too deep\n" + std::to_string(D + 3) +
                                    ",6 class hierarchy too deep");
}

TEST(Translator, LineConstantHoldsItsOwnLine) {
  auto p = translate_source("\n\nconst L = __LINE__\nfunction f() : int { return L + __LINE__ }\n");
  ASSERT_EQ(short_diags(*p), "");
  auto* f = ast_cast<AstFunc>(global(*p, "f"));
  auto* ret = ast_cast<AstReturn>(ast_cast<AstSeq>(ast_cast<AstScope>(f->body)->body)->items.at(0));
  EXPECT_EQ(ast_dump(ret->value), "7");
}

TEST(Translator, ConstTruth) {
  ZellPool pool;
  auto* i0 = new_node<AstIntAtom>(pool, {});
  auto* f0 = new_node<AstFloatAtom>(pool, {});
  auto* s0 = new_node<AstStrAtom>(pool, {});
  auto* b1 = new_node<AstBoolAtom>(pool, {});
  b1->value = 1;
  auto* n = new_node<AstNull>(pool, {});
  auto* t = new_node<AstTableCtor>(pool, {});
  auto* a = new_node<AstArrayCtor>(pool, {});
  auto* f = new_node<AstFunc>(pool, {});
  auto* r = new_node<AstNameRef>(pool, {});
  // The result is 1 for true, 0 for false and -1 when the node alone doesn't decide it, as with a
  // name or no node at all. A caller has to test for -1 apart, as it would pass as true in a plain
  // condition.
  EXPECT_EQ(Translator::constTruth(i0), 0);
  i0->value = -3;
  EXPECT_EQ(Translator::constTruth(i0), 1);
  EXPECT_EQ(Translator::constTruth(f0), 1);
  EXPECT_EQ(Translator::constTruth(s0), 1);
  EXPECT_EQ(Translator::constTruth(b1), 1);
  EXPECT_EQ(Translator::constTruth(n), 0);
  EXPECT_EQ(Translator::constTruth(t), 1);
  EXPECT_EQ(Translator::constTruth(a), 1);
  EXPECT_EQ(Translator::constTruth(f), 1);
  EXPECT_EQ(Translator::constTruth(r), -1);
  EXPECT_EQ(Translator::constTruth(nullptr), -1);
}

TEST(Translator, JoinTypes) {
  ZellPool pool;
  auto* c1 = new_node<AstClass>(pool, {});
  auto* c2 = new_node<AstClass>(pool, {});
  // Number types widen, int to float to vec4f. Two different classes fall back to the general
  // instance or class word, while the same class stays as it is. The other mixes here become
  // dynamic, also null with a string.
  struct Case {
    uint32_t a, b, joined;
  } cases[] = {
      {RST_INT, RST_INT, RST_INT},         {RST_INT, RST_FLOAT, RST_FLOAT},
      {RST_FLOAT, RST_VEC4F, RST_VEC4F},   {RST_INT, RST_STRING, RST_DYNAMIC},
      {RST_DYNAMIC, RST_INT, RST_DYNAMIC}, {RST_NULL, RST_STRING, RST_DYNAMIC},
      {instance_type_word(c1), instance_type_word(c2), RST_INSTANCE},
      {class_value_type_word(c1), class_value_type_word(c2), RST_CLASS},
      {instance_type_word(c1), instance_type_word(c1), instance_type_word(c1)},
      {instance_type_word(c1), class_value_type_word(c1), RST_DYNAMIC},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joinTypes(c.a, c.b), c.joined) << c.a << " " << c.b;
    // The join has to give the same result both ways round, or an inferred type would depend on
    // the order of the returns.
    EXPECT_EQ(joinTypes(c.b, c.a), c.joined) << c.a << " " << c.b;
  }
}

TEST(Translator, ConditionalCompilation) {
  // The condition is decided during the pass and only the chosen branch declares its function.
  // LATER stands after the if and is still found, so constants are folded on demand. 0.0 and ""
  // pick the first branch because they count as true; 1 > 2 or null ends in null and picks the
  // second.
  struct Case {
    const char* cond;
    const char* declared;
  } cases[] = {{"0", "g"}, {"0.0", "f"}, {"\"\"", "f"}, {"LATER", "g"}, {"1 > 2 or null", "g"}};
  for (const Case& c : cases) {
    auto p = translate_source(std::string("if (") + c.cond +
                              ") { function f() {} } else { function g() {} }\nconst LATER = false\n");
    EXPECT_EQ(short_diags(*p), "") << c.cond;
    EXPECT_NE(global(*p, c.declared), nullptr) << c.cond;
    EXPECT_EQ(global(*p, c.declared[0] == 'f' ? "g" : "f"), nullptr) << c.cond;
  }
}

TEST(Translator, FunctionDeclaredLaterIsAnyFunctionWithAWarning) {
  // Functions are translated in source order. When a calls b, b's return type isn't inferred yet,
  // so a becomes dynamic with a warning, which leaves ok set. c comes after b and gets its int.
  auto p = translate_source("function a() { return b() }\nfunction b() { return 1 }\nfunction c() { return b() }");
  EXPECT_EQ(short_diags(*p), "W 1,24 function type is not known yet");
  EXPECT_TRUE(p->ok);
  EXPECT_EQ(ast_cast<AstFunc>(global(*p, "a"))->returnType, RST_DYNAMIC);
  EXPECT_EQ(ast_cast<AstFunc>(global(*p, "b"))->returnType, RST_INT);
  EXPECT_EQ(ast_cast<AstFunc>(global(*p, "c"))->returnType, RST_INT);
}

// Every diagnostic of the pass that source text can reach, with its position.
TEST(Translator, Diagnostics) {
  // Positions and repeats are part of the expected text: the division rows report the same error
  // three times and the second global y its pair twice, so a change in how often a node is visited
  // shows up here. A condition that isn't constant, as in if (x), makes an ordinary block in which
  // declarations are refused. An inner block may reuse a local's name, but the function's top
  // block may not reuse a parameter's.
  struct Case {
    // 0 - 2147483647 - 1 builds the smallest int32; divided by -1 it would be 2147483648, one more
    // than an int32 holds, so folding has to refuse it before C++ does the division.
    const char* source;
    const char* diags;
  } cases[] = {
      {"function f(a) { local a = 1 }",
       "1,25 local variable a is already declared\n1,13 see previous declaration of a"},
      {"function f() { local x = 1; local x = 2 }",
       "1,37 local variable x is already declared\n1,24 see previous declaration of x"},
      {"function f() { local x = 1; { local x = 2 } }",
       ""},
      {"class A { x = 1; x = 2 }",
       "1,19 member x is already declared\n1,12 see previous declaration of x"},
      {"class A { function m() {} x = 2 }",
       ""},
      {"x = 1\nglobal y = 1\nglobal y = 2",
       "3,10 global y is already declared\n2,10 see previous declaration of y\n3,10 global y is already declared\n2,10 see previous declaration of y"},
      {"function f() { function g() {} }",
       "1,24 global declarations are only allowed in the module scope"},
      {"function f() { const C = 1 }",
       "1,21 global declarations are only allowed in the module scope"},
      {"function f() { class K {} }",
       "1,21 global declarations are only allowed in the module scope"},
      {"function f() { global g = 1 }",
       "1,25 global declarations are only allowed in the module scope"},
      {"if (x) { function f() {} }\nx = 1",
       "1,6 reference to undefined symbol 'x'\n1,18 global declarations are only allowed in the module scope\n2,3 reference to undefined symbol 'x'"},
      {"class A : Nope {}",
       "1,6 unknown base class 'Nope'"},
      {"const K = 1\nclass A : K {}",
       "2,6 K is not a class\n1,6 see declaration of K"},
      {"function k() {}\nclass A : k {}",
       "2,6 k is not a class\n1,9 see declaration of k"},
      {"class A : B {}\nclass B : A {}",
       "1,6 class hierarchy has a loop\n2,6 class hierarchy has a loop"},
      {"class A { x = 1 }\nclass B : A { x = 2 }",
       "2,16 can't override member 'x' with a field\n1,12 see declaration of superclass member 'x'"},
      {"class A { function x() {} }\nclass B : A { x = 2 }",
       "2,16 can't override member 'x' with a field\n1,19 see declaration of superclass member 'x'"},
      {"class A { x = 1 }\nclass B : A { function x() {} }",
       "2,23 can't override field 'x'\n1,12 see declaration of superclass field 'x'"},
      {"class A { function m() {} }\nclass B : A { function m() {} }",
       ""},
      {"x = y",
       "1,3 reference to undefined symbol 'x'\n1,6 reference to undefined symbol 'y'"},
      {"f()",
       "1,2 reference to undefined symbol 'f'\n1,3 internal: unexpected call function type 00000000"},
      {"Nope n = null",
       "1,7 reference to undefined type 'Nope'"},
      {"const K = 1\nK k = null",
       "2,4 expected class name\n1,6 see declaration of 'K'"},
      {"x = this",
       "1,3 reference to undefined symbol 'x'\n1,9 'this' outside of class"},
      {"class A { x = 1 }\nfunction f(A a) { return a.y }",
       "2,29 no member 'y' in class 'A' or its base classes"},
      {"x = \"a\" + \"b\"",
       "1,3 reference to undefined symbol 'x'\n1,8 invalid left expression type for '+'\n1,14 invalid right expression type for '+'"},
      {"x = 1.5 | 2",
       "1,3 reference to undefined symbol 'x'\n1,8 invalid left expression type for '|'"},
      {"x = ~1.5",
       "1,3 reference to undefined symbol 'x'\n1,6 invalid type for binary not operation"},
      {"function f() { if (1 > 2) return 1; return }",
       "1,43 not all return statements have values"},
      {"function f() : int { return }",
       "1,28 not all return statements have values"},
      {"function f() { return 1 }\nfunction g() { return f() + \"s\" }",
       "2,32 invalid right expression type for '+'"},
      {"const D = 1 / 0",
       "1,16 division by zero\n1,16 division by zero\n1,16 division by zero\n1,14 non-constant expression is used for the constant D"},
      {"const D = 5 % (2 - 2)",
       "1,19 division by zero\n1,19 division by zero\n1,19 division by zero\n1,14 non-constant expression is used for the constant D"},
      {"const D = (0 - 2147483647 - 1) / -1",
       "1,35 integer overflow in division\n1,35 integer overflow in division\n1,35 integer overflow in division\n1,33 non-constant expression is used for the constant D"},
      {"const M = (0 - 2147483647 - 1) % -1",
       "1,35 integer overflow in division\n1,35 integer overflow in division\n1,35 integer overflow in division\n1,33 non-constant expression is used for the constant M"},
      {"const S = \"a\" .. 1.5",
       "1,17 non-constant expression is used for the constant S"},
      {"const A = A + 1",
       "1,14 non-constant expression is used for the constant A"},
      {"local v = 1\nconst V = v",
       "2,12 non-constant expression is used for the constant V"},
  };
  for (const Case& c : cases) {
    auto p = translate_source(c.source);
    EXPECT_EQ(short_diags(*p), c.diags) << c.source;
    // A row expects success exactly when its diagnostics are empty. That holds because no row
    // expects a warning, which wouldn't fail the source.
    EXPECT_EQ(p->ok, c.diags[0] == 0) << c.source;
  }
}

TEST(Translator, HostDeclarations) {
  // The address is given as the code of scale and as the storage of speed. A source translated
  // with it must not be run, as no function lives there.
  static float speed;
  auto natives = [](ZellSymbols& s) {
    s.addBoolConst("IN_VIEWER", false);
    AstFunc* f = s.addFunction("scale", RST_FLOAT, reinterpret_cast<void*>(&speed), false, false);
    s.addParam(f, "x", RST_FLOAT);
    s.addGlobal("speed", RST_FLOAT, &speed);
    AstClass* n = s.addClass("Native", nullptr, nullptr);
    s.addField(n, "w", RST_INT, 4, 0);
    s.addClass("NativeSub", nullptr, nullptr, "Native");
  };
  auto p = translate_source(
      "if (IN_VIEWER) { function view() {} }\n"
      "x := scale(speed) + 1\n"
      "function f(Native n) { return n.w }\n",
      natives);
  EXPECT_EQ(short_diags(*p), "2,3 reference to undefined symbol 'x'");
  auto q = translate_source("function f(Native n) { return n.w + scale(speed) }\nfunction g() { view() }", natives);
  EXPECT_EQ(short_diags(*q), "2,20 reference to undefined symbol 'view'\n2,21 internal: unexpected call function type 00000000");
  auto ok = translate_source("function f(Native n) : float { return n.w + scale(speed) }", natives);
  EXPECT_EQ(short_diags(*ok), "");
  auto* native = ast_cast<AstClass>(global(*ok, "Native"));
  EXPECT_EQ(native->info->instanceSize, 16);
  EXPECT_EQ(ast_cast<AstClass>(global(*ok, "NativeSub"))->info->instanceSize, 16);
  // w keeps the offset 4 given by the host, which lies below the 12 where script fields begin; the
  // layout step doesn't move native fields.
  EXPECT_EQ(field_of(native, "w")->offset, 4);
  FuncType* scale = ast_cast<AstFunc>(global(*ok, "scale"))->info->ftype;
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->returnType, RST_FLOAT);
  EXPECT_EQ(scale->needVM, 0);
  auto sub = translate_source("class Mine : Native {}", natives);
  EXPECT_EQ(short_diags(*sub), "1,6 can't subclass a native class in script");
}

// A field's class type is resolved where the field is first used, which may
// be in the initial value of a field of a class resolved before its own.
TEST(Translator, FieldClassTypesAreResolvedAtTheirFirstUse) {
  // The same classes in two orders each, with the user of the field first and last. Both orders
  // have to give the same member and type.
  const char* sources[] = {
      "class A { int y = B().z.w }\nclass B { C z = null }\nclass C { int w = 1 }\n",
      "class C { int w = 1 }\nclass B { C z = null }\nclass A { int y = B().z.w }\n",
      "class Q : P { int k = x.w }\nclass P { C x = null }\nclass C { int w = 1 }\n",
      "class P { C x = null }\nclass C { int w = 1 }\nclass Q : P { int k = x.w }\n",
  };
  for (const char* src : sources) {
    auto p = translate_source(src);
    EXPECT_EQ(short_diags(*p), "") << src;
    auto* c = ast_cast<AstClass>(global(*p, "C"));
    for (const char* cls : {"A", "Q"}) {
      auto* k = ast_as<AstClass>(global(*p, cls));
      // A source declares either A or Q, so the lookup of the other gives null and is skipped.
      if (!k) continue;
      auto* use = ast_cast<AstIndexOp>(k->fields.at(0)->init);
      EXPECT_EQ(use->member, field_of(c, "w")) << src;
      EXPECT_EQ(use->type, RST_INT) << src;
    }
  }
}

TEST(Translator, BareMembersBecomeMembersOfThis) {
  auto p = translate_source(
      "class A { x = 1; function get() : int { return x } }\n"
      "class B : A { function twice() { return get() + x } }\n");
  ASSERT_EQ(short_diags(*p), "");
  auto* b = ast_cast<AstClass>(global(*p, "B"));
  AstFunc* twice = b->methods.at(0);
  auto* ret = ast_cast<AstReturn>(ast_cast<AstSeq>(ast_cast<AstScope>(twice->body)->body)->items.at(0));
  EXPECT_EQ(ast_dump(ret->value), "(+ (call (idx this \"get\")) (idx this \"x\"))");
  auto* sum = ast_cast<AstBinOp>(ret->value);
  auto* x = ast_cast<AstIndexOp>(sum->right);
  // The member found is A's field node, while the object keeps the type of B: lookup climbs to the
  // base, but this stays an instance of the class being translated.
  EXPECT_EQ(x->member, field_of(ast_cast<AstClass>(global(*p, "A")), "x"));
  EXPECT_EQ(x->type, RST_INT);
  EXPECT_EQ(expr_type(x->object), instance_type_word(b));
  EXPECT_EQ(twice->returnType, RST_INT);
}

TEST(Translator, InferredReturnTypes) {
  auto p = translate_source(
      "local base = 1\n"
      "function mk(int k) { return @(v) v + k + base }\n"
      "function mixed(c) { if (c) return 1; return 1.5 }\n"
      "function odd(c) { if (c) return 1; return \"s\" }\n"
      "function andf(float f, int i) { return i and f }\n"
      "function andi(float f, int i) { return f and i }\n"
      "function none() {}\n");
  ASSERT_EQ(short_diags(*p), "");
  struct Case {
    const char* fn;
    uint32_t ret;
  } cases[] = {{"mixed", RST_FLOAT}, {"odd", RST_DYNAMIC}, {"andf", RST_DYNAMIC}, {"andi", RST_INT}, {"none", RST_VOID}};
  // The "and" rows differ by their left side. i may be 0, then the result is null, so null and
  // float join to dynamic. A float is true whatever its value, so f and i is plain int.
  for (const Case& c : cases) EXPECT_EQ(ast_cast<AstFunc>(global(*p, c.fn))->returnType, c.ret) << c.fn;
  auto* mk = ast_cast<AstFunc>(global(*p, "mk"));
  auto* ret = ast_cast<AstReturn>(ast_cast<AstSeq>(ast_cast<AstScope>(mk->body)->body)->items.at(0));
  auto* lambda = ast_cast<AstFunc>(ret->value);
  EXPECT_EQ(RST_PTYPE(mk->returnType), RSTP_FUNCTION);
  EXPECT_EQ(lambda->info->parent, mk->info);
  // The lambda captures k and base in the order of their first use; v is its own parameter. A
  // local of the module body is captured like the others, with the module's function as owner.
  ASSERT_EQ(lambda->info->outers.count(), 2);
  EXPECT_EQ(lambda->info->outers.at(0), mk->params.at(0));
  EXPECT_EQ(ast_cast<AstFuncParam>(mk->params.at(0))->owner, mk->info);
  auto* base = ast_cast<AstVarDecl>(lambda->info->outers.at(1));
  EXPECT_TRUE(base->name.equals("base"));
  EXPECT_EQ(base->owner, p->symbols->module(1).func);
  EXPECT_EQ(lambda->info->ftype->outers.count(), 2);
  EXPECT_EQ(lambda->info->ftype->returnType, RST_DYNAMIC);
}

// Every expression of a translated tree carries a type the lowering can use.
void expect_typed(AstNode* n, int* count);

void expect_typed_list(const ParserList<AstNode*>& l, int* count) {
  for (AstNode* n : l) expect_typed(n, count);
}

void expect_typed(AstNode* n, int* count) {
  if (!n) return;
  // Statement cases return; expression cases break and reach the type check below, after their
  // children were checked. Kinds without a case are not descended into, so what lies inside a
  // conditional or a table constructor isn't checked here.
  switch (n->ast) {
    case AST_SCOPE: return expect_typed(static_cast<AstScope*>(n)->body, count);
    case AST_SEQ: return expect_typed_list(static_cast<AstSeq*>(n)->items, count);
    case AST_VARDECL: {
      auto* v = static_cast<AstVarDecl*>(n);
      EXPECT_NE(v->type, RST_UNKNOWN);
      return expect_typed(v->init, count);
    }
    case AST_RETURN: return expect_typed(static_cast<AstReturn*>(n)->value, count);
    case AST_ASSIGN:
      expect_typed(static_cast<AstAssign*>(n)->target, count);
      return expect_typed(static_cast<AstAssign*>(n)->value, count);
    case AST_FUNC: {
      auto* f = static_cast<AstFunc*>(n);
      ASSERT_NE(f->info, nullptr);
      EXPECT_NE(f->info->ftype, nullptr);
      EXPECT_NE(f->returnType, RST_UNKNOWN);
      (*count)++;
      return expect_typed(f->body, count);
    }
    case AST_CLASS:
      for (AstFunc* m : static_cast<AstClass*>(n)->methods) expect_typed(m, count);
      return;
    case AST_BINOP:
      expect_typed(static_cast<AstBinOp*>(n)->left, count);
      expect_typed(static_cast<AstBinOp*>(n)->right, count);
      break;
    case AST_CALL:
      expect_typed(static_cast<AstCall*>(n)->callee, count);
      expect_typed_list(static_cast<AstCall*>(n)->args, count);
      break;
    case AST_INDEXOP: expect_typed(static_cast<AstIndexOp*>(n)->object, count); break;
    default: break;
  }
  // The range relies on the order of the node kinds in the enum: a new expression kind has to lie
  // between AST_NAMEREF and AST_CALL to be checked.
  if (n->ast >= AST_NAMEREF && n->ast <= AST_CALL) {
    EXPECT_NE(expr_type(n), RST_VOID) << ast_dump(n);
    EXPECT_NE(expr_type(n), RST_UNKNOWN) << ast_dump(n);
    if (auto* r = ast_as<AstNameRef>(n)) {
      EXPECT_NE(r->decl, nullptr);
    }
    (*count)++;
  }
}

TEST(Translator, APassingSourceIsFullyTyped) {
  auto p = translate_source(
      "class P { float x = 0.0; function len() : float { return x * x } }\n"
      "function area(P p, float k) : float { return p.len() * k }\n"
      "local arr = [1, 2.5, \"s\"]\n"
      "local t = {a = 1, [2] = area(P(), 2.0)}\n"
      "local n = arr.len() + (t.a as int)\n"
      "local s = \"n=\" .. n\n"
      "local q = n > 2 ? 1.5 : 2\n"
      "local twice = @(float v) v * 2\n"
      "local r = twice(q)\n");
  ASSERT_EQ(short_diags(*p), "");
  int count = 0;
  expect_typed(p->symbols->module(1).func->func, &count);
  // Guards against a walk that ends early and so passes with nothing checked.
  EXPECT_GT(count, 20);
  auto* seq = ast_cast<AstSeq>(p->symbols->module(1).body);
  // item counts top-level statements from 0, with the class and area first. q joins 1.5 and 2 to
  // float, and r is float because the lambda doubles a float parameter.
  struct Case {
    int item;
    uint32_t type;
  } decls[] = {{2, RST_ARRAY}, {3, RST_TABLE}, {4, RST_DYNAMIC}, {5, RST_STRING}, {6, RST_FLOAT}, {8, RST_FLOAT}};
  for (const Case& c : decls) EXPECT_EQ(ast_cast<AstVarDecl>(seq->items.at(c.item))->type, c.type) << c.item;
}

}  // namespace
