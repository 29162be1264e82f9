// The semantic pass's records: one FuncInfo per function, one Scope per SCOPE
// node, one ClassInfo per class. They live in the compile context's pool, are
// made once and found again on every later walk of the same tree, and stay for
// the code generator after the pass.
#pragma once

#include <cstdint>

#include "zell/ast.h"
#include "zell/funcType.h"
#include "zell/parserList.h"
#include "zell/parserNameMap.h"

struct Scope;
struct ZellClassDesc;

// An assertion whose printed text is given, for checks written about the
// records as the pass's contract names them.
#define ZELL_CHECK(cond, text) ((cond) ? (void)0 : fatal("%s(%d): failed ASSERT(%s)", __FILE_NAME__, __LINE__, text))

// The PC labels of a function, in its FuncInfo's label words.
enum FuncLabel : int {
  FUNC_LABEL_BODY,           // the compiled body; -1 for a native
  FUNC_LABEL_DESC,           // the direct descriptor
  FUNC_LABEL_DISPATCH,       // the dispatch thunk
  FUNC_LABEL_CLOSURE,        // the closure wrapper
  FUNC_LABEL_CLOSURE_DESC,   // the closure descriptor
};

struct FuncInfo {
  AstFunc* func;
  FuncInfo* parent = nullptr;      // the enclosing function; null for a module function
  ParserList<AstNode*> outers;     // captured VARDECL / FUNCPARAM nodes, once per capturing reference
  ParserList<Scope*> scopes;       // the body's scope first
  FuncType* ftype = nullptr;       // set once the function, body included, is resolved
  int32_t labels[5] = {-1, -1, -1, -1, -1};  // the code generator's
  int32_t codegenWord = 0;

  explicit FuncInfo(AstFunc* f) : func(f) {}
};

struct Scope {
  AstScope* scope;
  Scope* parent;  // for a function body: the scope the function was declared in
  FuncInfo* func;
  ParserNameMap<AstNode*, 32> names;  // VARDECL and FUNCPARAM nodes
  ParserList<Scope*> children;
  int32_t codegenWord = -1;

  Scope(ZellPool* pool, AstScope* s, Scope* p, FuncInfo* f) : scope(s), parent(p), func(f), names(pool) {}
};

struct ClassInfo {
  AstClass* cls;
  AstClass* base = nullptr;
  ParserNameMap<AstNode*, 8> members;  // own FIELD and FUNC nodes
  ParserList<AstClass*> subclasses;    // direct
  ParserList<AstClass*> ancestors;     // nearest first
  ParserList<AstClass*> descendants;   // all, in the order they were linked
  ClassInfo* root = nullptr;
  // Root only: slot numbers over the whole hierarchy, and the names by slot.
  ParserNameMap<int32_t, 8> fieldSlots;
  ParserNameMap<int32_t, 8> methodSlots;
  NameSlice* fieldNames = nullptr;
  int32_t numFieldNames = 0;
  NameSlice* methodNames = nullptr;
  int32_t numMethodNames = 0;
  int32_t instanceSize = 0;
  ZellClassDesc* desc = nullptr;  // the code generator's run-time record
  int32_t newInstLabel = -1;      // and the PC label of its instance-creation entry

  ClassInfo(ZellPool* pool, AstClass* c) : cls(c), members(pool), fieldSlots(pool), methodSlots(pool) {}
};
