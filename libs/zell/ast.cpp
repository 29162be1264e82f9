/*
 * Turns a node kind into its printed name, using a table expanded from the enum's own macro list.
 */
#include "zell/ast.h"

namespace {

constexpr const char* AST_KIND_NAMES[] = {
#define ZELL_AST_NAME(e, s, n) n,
    ZELL_AST_KINDS(ZELL_AST_NAME)
#undef ZELL_AST_NAME
};
static_assert(sizeof(AST_KIND_NAMES) / sizeof(AST_KIND_NAMES[0]) == AST_KIND_COUNT);

}  // namespace

const char* ast_kind_name(int kind) {
  ASSERT(kind>=0 && kind<AST_KIND_COUNT);
  return AST_KIND_NAMES[kind];
}
