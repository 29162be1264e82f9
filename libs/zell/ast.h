// The Zell syntax tree.
//
// Every node starts with the header AstNode {kind, line, file, column} and is a
// plain struct in the compile context's pool, made zeroed by new_node with the
// defaults noted below. Nodes are never changed after parsing except for the
// semantic pass's annotation fields (types, resolved declarations, `info`),
// `returnType`, `type`, `offset` and the SCOPE wrapped around function bodies.
// Operators are token kinds (zell/tokens.h); types are static type words
// (zell/staticType.h). Names are slices into the module text or pool copies.
#pragma once

#include <cstdint>

#include "misc/qy_fatal.h"
#include "zell/nameSlice.h"
#include "zell/parserList.h"
#include "zell/pool.h"
#include "zell/staticType.h"

struct FuncInfo;   // the semantic pass's record of a function
struct ClassInfo;  // the semantic pass's record of a class

// X(enumerator, struct, printed name)
#define ZELL_AST_KINDS(X)                          \
  X(AST_NONE, AstNone, "NONE")                     \
  X(AST_NOP, AstNop, "NOP")                        \
  X(AST_SCOPE, AstScope, "SCOPE")                  \
  X(AST_SEQ, AstSeq, "SEQ")                        \
  X(AST_ASSIGN, AstAssign, "ASSIGN")               \
  X(AST_CONST, AstConst, "CONST")                  \
  X(AST_NAMEREF, AstNameRef, "NAMEREF")            \
  X(AST_FLOAT_ATOM, AstFloatAtom, "FLOAT_ATOM")    \
  X(AST_INT_ATOM, AstIntAtom, "INT_ATOM")          \
  X(AST_STR_ATOM, AstStrAtom, "STR_ATOM")          \
  X(AST_BOOL_ATOM, AstBoolAtom, "BOOL_ATOM")       \
  X(AST_NULL, AstNull, "NULL")                     \
  X(AST_THIS, AstThis, "THIS")                     \
  X(AST_TYPE, AstType, "TYPE")                     \
  X(AST_CAST, AstCast, "CAST")                     \
  X(AST_TABLE_CTOR, AstTableCtor, "TABLE_CTOR")    \
  X(AST_ARRAY_CTOR, AstArrayCtor, "ARRAY_CTOR")    \
  X(AST_CONDOP, AstCondOp, "CONDOP")               \
  X(AST_BINOP, AstBinOp, "BINOP")                  \
  X(AST_UNARY, AstUnary, "UNARY")                  \
  X(AST_INDEXOP, AstIndexOp, "INDEXOP")            \
  X(AST_CALL, AstCall, "CALL")                     \
  X(AST_VARDECL, AstVarDecl, "VARDECL")            \
  X(AST_FUNC, AstFunc, "FUNC")                     \
  X(AST_FUNCPARAM, AstFuncParam, "FUNCPARAM")      \
  X(AST_CLASS, AstClass, "CLASS")                  \
  X(AST_FIELD, AstField, "FIELD")                  \
  X(AST_RETURN, AstReturn, "RETURN")               \
  X(AST_YIELD, AstYield, "YIELD")                  \
  X(AST_IF, AstIf, "IF")                           \
  X(AST_SWITCH, AstSwitch, "SWITCH")               \
  X(AST_CASE, AstCase, "CASE")                     \
  X(AST_WHILE, AstWhile, "WHILE")                  \
  X(AST_FOR, AstFor, "FOR")                        \
  X(AST_FOREACH, AstForeach, "FOREACH")            \
  X(AST_BREAK, AstBreak, "BREAK")                  \
  X(AST_CONTINUE, AstContinue, "CONTINUE")         \
  X(AST_EXTERN_CODE, AstExternCode, "EXTERN_CODE")

enum AstKind : uint16_t {
#define ZELL_AST_ENUM(e, s, n) e,
  ZELL_AST_KINDS(ZELL_AST_ENUM)
#undef ZELL_AST_ENUM
  AST_KIND_COUNT
};
static_assert(AST_KIND_COUNT == 38 && AST_EXTERN_CODE == 37);

// Where a node comes from; file -1 is no position.
struct AstPos {
  int16_t file = -1;
  uint16_t line = 0;
  uint16_t column = 0;
};

struct AstNode {
  uint16_t ast;     // AstKind
  uint16_t line;
  int16_t file;     // module index in the compile context; -1 = no position
  uint16_t column;

  AstPos pos() const { return {file, line, column}; }
};

const char* ast_kind_name(int kind);
inline const char* ast_kind_name(const AstNode* n) { return ast_kind_name(n->ast); }

#define ZELL_AST_KIND(k) static constexpr AstKind KIND = k

struct AstNone : AstNode { ZELL_AST_KIND(AST_NONE); };  // also a bare position record
struct AstNop : AstNode { ZELL_AST_KIND(AST_NOP); };
struct AstNull : AstNode { ZELL_AST_KIND(AST_NULL); };
struct AstThis : AstNode {
  ZELL_AST_KIND(AST_THIS);
  uint32_t type;  // annotation: the instance type of the class it is used in
};
struct AstBreak : AstNode { ZELL_AST_KIND(AST_BREAK); };
struct AstContinue : AstNode { ZELL_AST_KIND(AST_CONTINUE); };

struct AstScope : AstNode {
  ZELL_AST_KIND(AST_SCOPE);
  AstNode* body;  // a SEQ or a single statement
};

struct AstSeq : AstNode {
  ZELL_AST_KIND(AST_SEQ);
  ParserList<AstNode*> items;
};

struct AstAssign : AstNode {
  ZELL_AST_KIND(AST_ASSIGN);
  AstNode* target;
  AstNode* value;
  int32_t op;  // 43 to 49; table entries use 43
};

struct AstConst : AstNode {
  ZELL_AST_KIND(AST_CONST);
  NameSlice name;
  AstNode* value;
};

struct AstNameRef : AstNode {
  ZELL_AST_KIND(AST_NAMEREF);
  NameSlice name;
  AstNode* decl;  // annotation: the declaration named, cached by the first lookup
  uint32_t type;  // annotation
};

struct AstFloatAtom : AstNode {
  ZELL_AST_KIND(AST_FLOAT_ATOM);
  float value;
};

struct AstIntAtom : AstNode {
  ZELL_AST_KIND(AST_INT_ATOM);
  int32_t value;  // also character literals
};

struct AstStrAtom : AstNode {
  ZELL_AST_KIND(AST_STR_ATOM);
  NameSlice text;  // a pool copy of a literal (may hold NUL), or a member or key name in the module text
};

struct AstBoolAtom : AstNode {
  ZELL_AST_KIND(AST_BOOL_ATOM);
  uint8_t value;
};

struct AstType : AstNode {
  ZELL_AST_KIND(AST_TYPE);
  uint32_t type;  // a type keyword used as an expression
};

struct AstCast : AstNode {
  ZELL_AST_KIND(AST_CAST);
  AstNode* operand;
  uint32_t type;
  uint8_t isExplicit;  // 1 for cast(e : T), 0 for e as T
};

struct AstTableCtor : AstNode {
  ZELL_AST_KIND(AST_TABLE_CTOR);
  ParserList<AstAssign*> entries;  // {key, value, op 43} in source order
};

struct AstArrayCtor : AstNode {
  ZELL_AST_KIND(AST_ARRAY_CTOR);
  ParserList<AstNode*> elements;
};

struct AstCondOp : AstNode {
  ZELL_AST_KIND(AST_CONDOP);
  AstNode* cond;
  AstNode* then;
  AstNode* otherwise;
  uint32_t type;  // annotation
};

struct AstBinOp : AstNode {
  ZELL_AST_KIND(AST_BINOP);
  AstNode* left;
  AstNode* right;
  int32_t op;
  uint32_t type;  // annotation
};

struct AstUnary : AstNode {
  ZELL_AST_KIND(AST_UNARY);
  AstNode* operand;
  int32_t op;  // 15, 16, 26, 27, 28, 29, 30 or 82
  uint32_t type;  // annotation
};

struct AstIndexOp : AstNode {
  ZELL_AST_KIND(AST_INDEXOP);
  AstNode* object;
  AstNode* index;   // for a.b a STR_ATOM with the member name
  uint32_t type;    // annotation
  AstNode* member;  // annotation: the FIELD or FUNC a constant index selects on a typed instance
};

struct AstCall : AstNode {
  ZELL_AST_KIND(AST_CALL);
  AstNode* callee;
  ParserList<AstNode*> args;
  uint32_t type;  // annotation
};

struct AstVarDecl : AstNode {
  ZELL_AST_KIND(AST_VARDECL);
  NameSlice name;
  AstNode* init;   // null = none
  uint32_t type;
  void* address;   // storage of a native variable; null otherwise
  FuncInfo* owner; // annotation: the function owning a captured variable
  uint8_t local;   // 0 only for `global`
};

struct AstFuncParam;
struct AstClass;
struct AstFunc : AstNode {
  ZELL_AST_KIND(AST_FUNC);
  ParserList<AstFuncParam*> params;
  AstNode* body;  // a SCOPE, a RETURN for expression bodies, or an EXTERN_CODE for natives
  NameSlice name; // {null, 0} for an anonymous function
  uint32_t returnType;
  FuncInfo* info;
  AstClass* cls;  // owning class of a method
  uint8_t varargs;
  uint8_t inferReturn = 1;  // cleared when the source gives a return type
  uint8_t needVM;           // natives only: the native receives the ZellVM
};

struct AstFuncParam : AstNode {
  ZELL_AST_KIND(AST_FUNCPARAM);
  NameSlice name;
  AstNode* defaultValue;  // null = none
  uint32_t type = RST_DYNAMIC;
  FuncInfo* owner;  // annotation: the function owning a captured parameter
};

struct AstField;
struct AstClass : AstNode {
  ZELL_AST_KIND(AST_CLASS);
  NameSlice name;
  NameSlice baseName;  // {null, 0} = no base
  ParserList<AstField*> fields;
  ParserList<AstFunc*> methods;
  ClassInfo* info;
  void* newInst;   // native hook or null
  void* freeInst;  // native hook or null
  uint8_t native;  // 1 for registered classes
};

struct AstField : AstNode {
  ZELL_AST_KIND(AST_FIELD);
  NameSlice name;
  AstNode* init;
  uint32_t type = RST_DYNAMIC;
  AstClass* cls;
  int32_t offset = -1;  // byte offset in the instance; -1 until a script class is laid out
  int32_t flags;        // 1 = persistent for script fields; the host's value for native ones
};

struct AstReturn : AstNode {
  ZELL_AST_KIND(AST_RETURN);
  AstNode* value;  // null = none
};

struct AstYield : AstNode {
  ZELL_AST_KIND(AST_YIELD);
  AstNode* value;
};

struct AstIf : AstNode {
  ZELL_AST_KIND(AST_IF);
  AstNode* cond;
  AstNode* then;
  AstNode* otherwise;  // null = no else
};

struct AstCase;
struct AstSwitch : AstNode {
  ZELL_AST_KIND(AST_SWITCH);
  AstNode* value;
  ParserList<AstNode*> items;  // the CASE nodes and the statements, in source order
  ParserList<AstCase*> cases;  // the CASE nodes alone, in order
  AstScope* scope;             // annotation: made by the semantic pass
};

struct AstCase : AstNode {
  ZELL_AST_KIND(AST_CASE);
  AstNode* value;  // null for default
};

struct AstWhile : AstNode {
  ZELL_AST_KIND(AST_WHILE);
  AstNode* cond;
  AstNode* body;
  uint8_t isDo;
};

struct AstFor : AstNode {
  ZELL_AST_KIND(AST_FOR);
  AstNode* init;  // a declaration, or a SEQ of assignments and expressions (maybe empty)
  AstNode* cond;  // null = none
  AstNode* step;  // a SEQ, or null
  AstNode* body;
};

struct AstForeach : AstNode {
  ZELL_AST_KIND(AST_FOREACH);
  AstNode* container;
  AstNode* body;
  AstVarDecl* keyVar;  // null = no key variable
  AstVarDecl* valueVar;
};

struct AstExternCode : AstNode {
  ZELL_AST_KIND(AST_EXTERN_CODE);
  void* code;  // address of the native function
};

#undef ZELL_AST_KIND

template <class N>
N* new_node(ZellPool& pool, AstPos pos) {
  N* n = pool.make<N>();
  n->ast = N::KIND;
  n->file = pos.file;
  n->line = pos.line;
  n->column = pos.column;
  return n;
}

// The node as kind N; any other kind is a broken invariant. Null stays null.
template <class N>
N* ast_cast(AstNode* n) {
  if (n) ASSERT(n->ast==N::KIND);
  return static_cast<N*>(n);
}

// The node as kind N, or null when it is of another kind.
template <class N>
N* ast_as(AstNode* n) {
  return n && n->ast == N::KIND ? static_cast<N*>(n) : nullptr;
}
