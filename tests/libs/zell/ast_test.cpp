/*
 * Checks the syntax tree's node support: the kind names, what a freshly made node holds, and the
 * casts from a node to its concrete type. Tests that build nodes take them from new_node on a
 * ZellPool of their own. A failed assertion ends the process with code 100, so those cases are
 * checked with EXPECT_EXIT.
 */
#include "zell/ast.h"

#include <gtest/gtest.h>

#include "misc/qy_heap.h"

namespace {

using ::testing::ExitedWithCode;

TEST(Ast, KindNames) {
  const char* names[] = {"NONE",        "NOP",        "SCOPE",      "SEQ",      "ASSIGN",    "CONST",
                         "NAMEREF",     "FLOAT_ATOM", "INT_ATOM",   "STR_ATOM", "BOOL_ATOM", "NULL",
                         "THIS",        "TYPE",       "CAST",       "TABLE_CTOR", "ARRAY_CTOR", "CONDOP",
                         "BINOP",       "UNARY",      "INDEXOP",    "CALL",     "VARDECL",   "FUNC",
                         "FUNCPARAM",   "CLASS",      "FIELD",      "RETURN",   "YIELD",     "IF",
                         "SWITCH",      "CASE",       "WHILE",      "FOR",      "FOREACH",   "BREAK",
                         "CONTINUE",    "EXTERN_CODE"};
  // The position in the list is the kind number, so a new kind needs its name at the matching
  // place. The count 38 is also the loop's limit and the first invalid kind in the death test
  // below.
  static_assert(sizeof(names) / sizeof(names[0]) == 38);
  for (int k = 0; k < 38; k++) EXPECT_STREQ(ast_kind_name(k), names[k]) << k;
}

TEST(AstDeathTest, KindOutsideTheTreeIsFatal) {
  EXPECT_EXIT(ast_kind_name(38), ExitedWithCode(100), "failed ASSERT");
  EXPECT_EXIT(ast_kind_name(-1), ExitedWithCode(100), "failed ASSERT");
}

TEST(Ast, NewNodesAreZeroedWithTheirDefaults) {
  ZellPool pool;
  AstPos pos{3, 7, 12};
  auto* f = new_node<AstFunc>(pool, pos);
  EXPECT_EQ(f->ast, AST_FUNC);
  EXPECT_EQ(f->file, 3);
  EXPECT_EQ(f->line, 7);
  EXPECT_EQ(f->column, 12);
  EXPECT_EQ(f->inferReturn, 1);
  EXPECT_EQ(f->returnType, 0u);
  EXPECT_TRUE(f->params.empty());
  EXPECT_EQ(f->body, nullptr);
  EXPECT_EQ(f->name.chars, nullptr);
  EXPECT_EQ(f->info, nullptr);
  EXPECT_TRUE(is_low_address(f));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % alignof(AstFunc), 0u);

  // An empty position is not all zeros: the file comes out as -1, the line as 0.
  auto* p = new_node<AstFuncParam>(pool, {});
  EXPECT_EQ(p->type, RST_DYNAMIC);
  EXPECT_EQ(p->file, -1);
  EXPECT_EQ(p->line, 0);
  auto* fld = new_node<AstField>(pool, pos);
  EXPECT_EQ(fld->type, RST_DYNAMIC);
  EXPECT_EQ(fld->offset, -1);
  EXPECT_EQ(fld->flags, 0);
  auto* n = new_node<AstNameRef>(pool, f->pos());
  EXPECT_EQ(n->decl, nullptr);
  EXPECT_EQ(n->type, 0u);
  EXPECT_EQ(n->pos().line, 7);
}

// On a kind mismatch ast_as returns null while ast_cast asserts; a null pointer given to ast_cast
// comes back as null.
TEST(Ast, CastsCheckTheKind) {
  ZellPool pool;
  AstNode* n = new_node<AstIntAtom>(pool, {});
  EXPECT_EQ(ast_cast<AstIntAtom>(n), n);
  EXPECT_EQ(ast_as<AstIntAtom>(n), n);
  EXPECT_EQ(ast_as<AstFloatAtom>(n), nullptr);
  EXPECT_EQ(ast_cast<AstFloatAtom>(nullptr), nullptr);
  EXPECT_EXIT(ast_cast<AstFloatAtom>(n), ExitedWithCode(100), "failed ASSERT\\(n->ast==N::KIND\\)");
}

}  // namespace
