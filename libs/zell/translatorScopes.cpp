// Functions, scopes and class members: the bookkeeping side of the semantic
// pass. Scopes are created on the first walk and found again on later ones.
#include "zell/diagnostics.h"
#include "zell/translator.h"

// Makes the body a scope node if it isn't one (a null body gets an empty wrapper), then registers
// its Scope first in info->scopes, where pushScope looks for a function's outermost scope.
FuncInfo* new_func_info(ZellSymbols& s, AstFunc* f, Scope* enclosing) {
  ZELL_CHECK(!f->info, "!f->info");
  if (!f->body || f->body->ast != AST_SCOPE) {
    auto* wrap = new_node<AstScope>(s.pool, f->pos());
    wrap->body = f->body;
    f->body = wrap;
  }
  auto* info = s.pool.make<FuncInfo>(f);
  f->info = info;
  auto* body = s.pool.make<Scope>(&s.pool, static_cast<AstScope*>(f->body), enclosing, info);
  // Lets pushScope find a nested function's body among the children; otherwise it would make a new
  // Scope belonging to the outer function.
  if (enclosing) enclosing->children.append(s.pool, body);
  info->scopes.append(s.pool, body);
  s.functions.append(info);
  return info;
}

void Translator::pushFunc(FuncInfo* f) {
  if (curFunc) {
    // The first push fixes the parent; later walks must nest the same way, since popFunc returns
    // through this link.
    if (!f->parent) f->parent = curFunc;
    ZELL_CHECK(f->parent == curFunc, "f->parent==curFunc");
  }
  curFunc = f;
}

void Translator::popFunc() {
  ASSERT(curFunc);
  curFunc = curFunc->parent;
}

// With no current scope, pushFunc must have run first, and the node must be that function's body.
// Otherwise a child is matched by node identity, so a later walk gets back the names already
// declared.
void Translator::pushScope(AstScope* a) {
  if (!curScope) {
    ASSERT(!curFunc->scopes.empty());
    curScope = *curFunc->scopes.begin();
    ASSERT(curScope->scope==a);
    return;
  }
  for (Scope* child : curScope->children)
    if (child->scope == a) {
      curScope = child;
      return;
    }
  ZellPool& pool = symbols->pool;
  auto* s = pool.make<Scope>(&pool, a, curScope, curScope->func);
  curScope->children.append(pool, s);
  s->func->scopes.append(pool, s);
  curScope = s;
}

void Translator::popScope() {
  ASSERT(curScope);
  // Leaving an outermost scope makes curScope null, so the next pushScope starts from curFunc
  // again.
  curScope = curScope->parent;
}

void Translator::addLocal(AstNode* decl) {
  ASSERT(curScope);
  NameSlice name;
  if (auto* v = ast_as<AstVarDecl>(decl)) name = v->name;
  else if (auto* p = ast_as<AstFuncParam>(decl)) name = p->name;
  else return report_error(*symbols, decl, "internal: unexpected %s in addLocal", ast_kind_name(decl));
  auto r = curScope->names.insert(name, decl);
  AstNode* old = r.ref.value();
  // Declaring the same node again on a later walk is no clash. For a different node the first
  // declaration stays in the table and both places are reported.
  if (r.inserted || old == decl) return;
  report_error(*symbols, decl, "local variable %.*s is already declared", name.length, name.chars);
  report_error(*symbols, old, "see previous declaration of %.*s", name.length, name.chars);
}

void Translator::addMember(ClassInfo* ci, AstNode* member) {
  NameSlice name;
  if (auto* f = ast_as<AstField>(member)) name = f->name;
  else if (auto* m = ast_as<AstFunc>(member)) name = m->name;
  else return report_error(*symbols, member, "internal: unexpected %s in addMember", ast_kind_name(member));
  auto r = ci->members.insert(name, member);
  AstNode* old = r.ref.value();
  if (r.inserted || old == member) return;
  report_error(*symbols, member, "member %.*s is already declared", name.length, name.chars);
  report_error(*symbols, old, "see previous declaration of %.*s", name.length, name.chars);
}

// Searches the class before its bases, so the nearest declaration of a name wins; a null class
// gives null.
AstNode* Translator::lookupMember(ClassInfo* ci, NameSlice name) {
  // Bounded, so that a hierarchy with a loop (already reported) still ends.
  for (int steps = 0; ci && steps < 1 << 16; steps++) {
    if (auto r = ci->members.find(name)) return r.value();
    ci = ci->base ? ci->base->info : nullptr;
  }
  return nullptr;
}
