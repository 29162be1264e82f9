// Name resolution over statements, names and type words.
#include "zell/diagnostics.h"
#include "zell/translator.h"

namespace {

bool is_expression(const AstNode* n) { return (n->ast >= AST_NAMEREF && n->ast <= AST_CALL) || n->ast == AST_FUNC; }

void set_owner(AstNode* decl, FuncInfo* owner) {
  if (auto* v = ast_as<AstVarDecl>(decl)) v->owner = owner;
  else if (auto* p = ast_as<AstFuncParam>(decl)) p->owner = owner;
}

}  // namespace

void Translator::resolveStatement(AstNode** slot) {
  AstNode* n = *slot;
  if (!n) return;
  switch (n->ast) {
    case AST_NOP:
    case AST_BREAK:
    case AST_CONTINUE:
    case AST_EXTERN_CODE: return;
    case AST_SCOPE: {
      auto* s = static_cast<AstScope*>(n);
      pushScope(s);
      resolveStatement(&s->body);
      return popScope();
    }
    case AST_SEQ:
      for (AstNode*& item : static_cast<AstSeq*>(n)->items) resolveStatement(&item);
      return;
    case AST_ASSIGN: {
      auto* a = static_cast<AstAssign*>(n);
      resolveExpr(&a->target);
      resolveExpr(&a->value);
      return;
    }
    case AST_CONST: return checkGlobal(n, static_cast<AstConst*>(n)->name);
    case AST_VARDECL: return resolveVarDecl(static_cast<AstVarDecl*>(n));
    case AST_FUNC:
      if (curFunc) checkGlobal(n, static_cast<AstFunc*>(n)->name);
      resolveExpr(slot);
      return;
    case AST_CLASS: return resolveClass(static_cast<AstClass*>(n));
    case AST_RETURN: return resolveReturn(static_cast<AstReturn*>(n));
    case AST_IF: {
      auto* i = static_cast<AstIf*>(n);
      resolveExpr(&i->cond);
      resolveStatement(&i->then);
      resolveStatement(&i->otherwise);
      return;
    }
    case AST_WHILE: {
      auto* w = static_cast<AstWhile*>(n);
      resolveExpr(&w->cond);
      resolveStatement(&w->body);
      return;
    }
    case AST_YIELD:
      if (auto* y = static_cast<AstYield*>(n); y->value) resolveExpr(&y->value);
      return;
    case AST_CASE:
      if (auto* c = static_cast<AstCase*>(n); c->value) resolveExpr(&c->value);
      return;
    case AST_SWITCH: return resolveSwitch(static_cast<AstSwitch*>(n));
    case AST_FOR:
    case AST_FOREACH: return resolveLoopInScope(n);
    default:
      if (is_expression(n)) {
        resolveExpr(slot);
        return;
      }
      report_error(*symbols, n, "internal: unexpected %s while resolving names", ast_kind_name(n));
  }
}

// A global declaration must be the one registered under its name: anything
// declared inside a function or an undecided module-level `if` is not.
void Translator::checkGlobal(AstNode* decl, NameSlice name) {
  auto r = symbols->globals.find(name);
  if (!r || r.value() != decl) report_error(*symbols, decl, "global declarations are only allowed in the module scope");
}

// The variable is declared after its initial value, so it is not visible there.
void Translator::resolveVarDecl(AstVarDecl* v) {
  bool global = !v->local || v->address;
  if (global) checkGlobal(v, v->name);
  resolveType(&v->type, v);
  uint32_t t = v->init ? resolveExpr(&v->init) : RST_VOID;
  if (v->type == RST_UNKNOWN) v->type = t == RST_VOID || t == RST_NULL ? RST_DYNAMIC : t;
  if (!global) addLocal(v);
}

void Translator::resolveReturn(AstReturn* r) {
  uint32_t t = r->value ? resolveExpr(&r->value) : RST_VOID;
  AstFunc* f = curFunc->func;
  if (f->returnType == RST_UNKNOWN) {
    f->returnType = t;
  } else if ((t == RST_VOID) != (f->returnType == RST_VOID)) {
    report_error(*symbols, r, "not all return statements have values");
  } else if (f->inferReturn) {
    f->returnType = joinTypes(t, f->returnType);
  }
}

void Translator::resolveClass(AstClass* c) {
  checkGlobal(c, c->name);
  curClass = c->info;
  for (AstFunc*& m : c->methods) {
    AstNode* slot = m;
    resolveExpr(&slot);
  }
  curClass = nullptr;
}

AstScope* Translator::newScopeNode(AstNode* at) { return new_node<AstScope>(symbols->pool, at->pos()); }

void Translator::resolveSwitch(AstSwitch* s) {
  ASSERT(!s->scope);
  s->scope = newScopeNode(s);
  pushScope(s->scope);
  resolveExpr(&s->value);
  for (AstNode*& item : s->items) resolveStatement(&item);
  popScope();
}

// A loop's own scope holds its variables; it is made anew on each walk.
void Translator::resolveLoopInScope(AstNode* loop) {
  pushScope(newScopeNode(loop));
  if (auto* f = ast_as<AstFor>(loop)) {
    resolveStatement(&f->init);
    if (f->cond) resolveExpr(&f->cond);
    resolveStatement(&f->step);
    resolveStatement(&f->body);
  } else {
    auto* e = static_cast<AstForeach*>(loop);
    AstNode* key = e->keyVar;
    AstNode* value = e->valueVar;
    resolveStatement(&key);
    resolveStatement(&value);
    resolveExpr(&e->container);
    resolveStatement(&e->body);
  }
  popScope();
}

AstNode* Translator::resolveName(AstNameRef* ref) {
  if (ref->decl) return ref->decl;
  AstNode* decl = nullptr;
  for (Scope* s = curScope; s && !decl; s = s->parent) {
    auto r = s->names.find(ref->name);
    if (!r) continue;
    decl = r.value();
    if (s->func != curFunc) {
      set_owner(decl, s->func);
      // Every function between the use and the owner captures it too, so
      // each closure on the way can hand the box on to the next.
      for (FuncInfo* f = curFunc; f && f != s->func; f = f->parent) f->outers.append(symbols->pool, decl);
    }
  }
  if (!decl) decl = lookupMember(curClass, ref->name);
  if (!decl) {
    auto r = symbols->globals.find(ref->name);
    if (r) decl = r.value();
  }
  ref->decl = decl;
  return decl;
}

// A use may come before the declaration is resolved: a module-level variable
// used in a function above it, or a field of a class whose fields come later.
// A class name in the declared type is then resolved at the use.
uint32_t Translator::typeAtUse(uint32_t* type, AstNode* decl) {
  if (RST_PTYPE(*type) == RSTP_INSTANCE) resolveType(type, decl);
  return *type;
}

void Translator::resolveType(uint32_t* type, AstNode* at) {
  uint32_t t = *type;
  int tag = int(RST_PTYPE(t));
  if (!tag) return;
  if (tag != int(RSTP_INSTANCE)) {
    report_error(*symbols, at, "internal: unexpected complex type %d", tag);
    return;
  }
  auto* named = rst_pointer<AstNode>(t);
  if (named->ast == AST_CLASS) return;
  NameSlice name = ast_cast<AstNameRef>(named)->name;
  auto r = symbols->globals.find(name);
  AstClass* cls = r ? ast_as<AstClass>(r.value()) : nullptr;
  if (!r) {
    report_error(*symbols, at, "reference to undefined type '%.*s'", name.length, name.chars);
  } else if (!cls) {
    report_error(*symbols, at, "expected class name");
    report_error(*symbols, r.value(), "see declaration of '%.*s'", name.length, name.chars);
  }
  *type = cls ? instance_type_word(cls) : RST_VOID;
}
