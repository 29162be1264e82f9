// Translator: the semantic pass.
//
// Contract: requires a context whose modules parsed without error. Produces a
// checked, annotated tree: every global registered (module-level `if` on a
// constant condition decided, the untaken branch dropped), constants folded,
// every name bound to its declaration (bare class members rewritten to
// `this.member`), every expression typed, every function given its FuncInfo and
// FuncType, and the class tables and field layout built. Diagnostics go through
// the context; the code generator may run only when translate returned true.
//
// Walks take "slots", the places in the tree that hold a node, so that a node
// can be replaced by its folded or rewritten form.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "zell/ast.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"

class Translator {
 public:
  // Height of an expression tree the pass walks or folds, and depth of a class
  // hierarchy. The parser bounds recursion, but chains of binary operators and
  // postfix operations grow trees without it; past these bounds a hostile
  // source gets "nesting too deep" or "class hierarchy too deep" instead of
  // exhausting the stack or quadratic time.
  static constexpr int MAX_EXPR_DEPTH = 1000;
  static constexpr int MAX_CLASS_DEPTH = 64;

  ZellSymbols* symbols = nullptr;
  FuncInfo* curFunc = nullptr;
  Scope* curScope = nullptr;
  ClassInfo* curClass = nullptr;

  // True when no error was counted; false at once when errors were counted before.
  bool translate(ZellSymbols* s);

  void resolveStatement(AstNode** slot);
  uint32_t resolveExpr(AstNode** slot);
  AstNode* resolveName(AstNameRef* ref);
  void resolveType(uint32_t* type, AstNode* at);
  // The declared type of a variable or field, its class name resolved first.
  uint32_t typeAtUse(uint32_t* type, AstNode* decl);
  void gatherGlobals(AstNode** slot);
  // The folded form: a new constant, the node itself, or null when folding failed.
  AstNode* foldConstants(AstNode* n);
  // 1 true, 0 false, -1 not a constant.
  static int constTruth(const AstNode* n);

  // Scopes and members (translatorScopes.cpp).
  void pushFunc(FuncInfo* f);
  void popFunc();
  void pushScope(AstScope* s);
  void popScope();
  void addLocal(AstNode* decl);
  void addMember(ClassInfo* ci, AstNode* member);
  static AstNode* lookupMember(ClassInfo* ci, NameSlice name);

  // Classes (translatorClasses.cpp).
  void linkClass(AstClass* cls);
  void linkAncestors(AstClass* cls);
  void buildClassTables(ClassInfo* root);
  void layoutClass(ClassInfo* ci, int32_t start);

 private:
  DynArray<AstConst*> foldingConsts;  // constants whose values are being folded (cycle guard)
  int exprDepth = 0;                  // resolveExpr calls in progress
  bool depthReported = false;         // "nesting too deep" said for the current expression
  int foldDepth = 0;                  // foldConstants calls in progress

  void makeModuleFunctions();
  void gatherRounds();
  void checkConstantsAndClasses();
  void resolveModules();
  void resolveAfterImports(int first, DynArray<uint8_t>& entered);
  void resolveFields(AstClass* cls);
  void buildAllClassTables();
  void checkGlobal(AstNode* decl, NameSlice name);
  void gatherVarDecl(AstVarDecl* v);
  void gatherIf(AstNode** slot);
  void resolveVarDecl(AstVarDecl* v);
  void resolveReturn(AstReturn* r);
  void resolveClass(AstClass* c);
  void resolveSwitch(AstSwitch* s);
  void resolveLoopInScope(AstNode* loop);
  uint32_t resolveExprNode(AstNode** slot);
  uint32_t resolveNameRef(AstNode** slot);
  uint32_t resolveMemberRef(AstNode** slot, AstNode* member);
  uint32_t resolveIndex(AstIndexOp* x);
  uint32_t resolveCall(AstCall* c);
  uint32_t resolveFunction(AstFunc* f);
  uint32_t resolveBinary(AstBinOp* b);
  uint32_t resolveUnary(AstUnary* u);
  uint32_t functionTypeOf(AstFunc* f, AstNode* at);
  AstScope* newScopeNode(AstNode* at);

  // Folding (translatorFold.cpp).
  AstNode* foldNode(AstNode* n);
  AstNode* foldNameRef(AstNameRef* ref);
  AstNode* foldCondOp(AstCondOp* c);
  AstNode* foldLogical(AstBinOp* b);
  AstNode* foldBinary(AstBinOp* b);
  AstNode* foldUnary(AstUnary* u);
  AstNode* foldArithmetic(AstBinOp* b, AstNode* l, AstNode* r);
  AstNode* foldIntArithmetic(AstBinOp* b, int32_t x, int32_t y);
  AstNode* foldConcat(AstBinOp* b, AstNode* l, AstNode* r);
  AstNode* boolAtom(const AstNode* at, bool v);
  AstNode* intAtom(const AstNode* at, int32_t v);
  AstNode* floatAtom(const AstNode* at, float v);
};

// The common type of two types (for ?:, `or` and inferred return types).
uint32_t joinTypes(uint32_t a, uint32_t b);
// A FuncInfo for a function declared in `enclosing` (null at module level),
// wrapping a body that is no SCOPE in one, with the body's Scope.
FuncInfo* new_func_info(ZellSymbols& s, AstFunc* f, Scope* enclosing);
// The static type the pass gave an expression node.
uint32_t expr_type(const AstNode* n);
