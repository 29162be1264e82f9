// Test support: a syntax tree as one line of text, for comparing shapes.
//   BINOP "(+ a b)", UNARY "(- a)" (postfix "(post++ a)"), CONDOP "(? c a b)",
//   CALL "(call f a b)", INDEXOP "(idx o i)", ASSIGN "(= t v)", CAST "(as e 16)" /
//   "(cast e 16)", atoms as written (strings quoted), NAMEREF its name,
//   declarations and statements by kind name with their parts.
#pragma once

#include <string>

#include "zell/ast.h"

std::string ast_dump(const AstNode* node);
