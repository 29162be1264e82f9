// The order of the semantic pass and the gathering of globals.
#include "zell/diagnostics.h"
#include "zell/translator.h"

namespace {

// A variable every module sees: a `global` one, or a host variable.
bool is_global_var(const AstVarDecl* v) { return !v->local || v->address; }

}  // namespace

bool Translator::translate(ZellSymbols* s) {
  if (s->errorCount) return false;
  symbols = s;
  makeModuleFunctions();
  gatherRounds();
  checkConstantsAndClasses();
  bool cleanBeforeResolution = s->errorCount == 0;
  if (cleanBeforeResolution) resolveModules();
  if (cleanBeforeResolution) buildAllClassTables();
  symbols = nullptr;
  return s->errorCount == 0;
}

// Each module's top level becomes a function named after the module.
void Translator::makeModuleFunctions() {
  int index = 0;
  for (ZellModule& m : symbols->modules) {
    ZELL_CHECK(!m.func, "!file.func");
    auto* f = new_node<AstFunc>(symbols->pool, {int16_t(index), 1, 1});
    f->name = m.path;
    f->returnType = RST_VOID;
    f->inferReturn = 0;
    f->body = m.body;
    m.func = new_func_info(*symbols, f, nullptr);
    index++;
  }
}

// Repeated while a round adds globals, so that a module-level `if` on a
// constant declared later is decided in a later round.
void Translator::gatherRounds() {
  int before;
  do {
    before = symbols->globals.count;
    for (ZellModule& m : symbols->modules) {
      pushFunc(m.func);
      gatherGlobals(&m.func->func->body);
      popFunc();
    }
  } while (symbols->globals.count != before);
}

void Translator::gatherGlobals(AstNode** slot) {
  AstNode* n = *slot;
  if (!n) return;
  switch (n->ast) {
    case AST_SCOPE: {
      auto* s = static_cast<AstScope*>(n);
      pushScope(s);
      gatherGlobals(&s->body);
      popScope();
      return;
    }
    case AST_SEQ:
      for (AstNode*& item : static_cast<AstSeq*>(n)->items) gatherGlobals(&item);
      return;
    case AST_CONST: {
      auto* c = static_cast<AstConst*>(n);
      if (AstNode* v = foldConstants(c->value)) c->value = v;
      return symbols->addGlobalName(c, c->name);
    }
    case AST_VARDECL: return gatherVarDecl(static_cast<AstVarDecl*>(n));
    case AST_FUNC: return symbols->addGlobalName(n, static_cast<AstFunc*>(n)->name);
    case AST_CLASS: return symbols->addGlobalName(n, static_cast<AstClass*>(n)->name);
    case AST_IF: return gatherIf(slot);
    case AST_TYPE:
    case AST_CAST:
    case AST_FUNCPARAM:
    case AST_FIELD:
      return report_error(*symbols, n, "internal: unexpected %s while gathering globals", ast_kind_name(n));
    default: return;
  }
}

void Translator::gatherVarDecl(AstVarDecl* v) {
  if (is_global_var(v)) return symbols->addGlobalName(v, v->name);
  addLocal(v);
}

// Conditional compilation: a constant condition puts the chosen branch in the
// statement's place.
void Translator::gatherIf(AstNode** slot) {
  auto* i = static_cast<AstIf*>(*slot);
  int truth = constTruth(foldConstants(i->cond));
  if (truth < 0) return;
  AstNode* chosen = truth ? i->then : i->otherwise;
  *slot = chosen ? chosen : new_node<AstNop>(symbols->pool, i->pos());
  gatherGlobals(slot);
}

void Translator::checkConstantsAndClasses() {
  for (auto ref : symbols->globals) {
    AstNode* d = ref.value();
    if (auto* c = ast_as<AstConst>(d)) {
      AstNode* v = foldConstants(c->value);
      if (v) c->value = v;
      if (!v || (v->ast != AST_FLOAT_ATOM && v->ast != AST_INT_ATOM && v->ast != AST_STR_ATOM &&
                 v->ast != AST_BOOL_ATOM && v->ast != AST_NULL))
        report_error(*symbols, c->value, "non-constant expression is used for the constant %.*s", c->name.length,
                     c->name.chars);
    } else if (auto* cls = ast_as<AstClass>(d)) {
      linkClass(cls);
    }
  }
  for (auto ref : symbols->globals)
    if (auto* cls = ast_as<AstClass>(ref.value())) linkAncestors(cls);
}

void Translator::resolveModules() {
  ZellModule& ext = symbols->module(ZellSymbols::EXTERN_MODULE);
  resolveFunction(ext.func->func);
  for (auto ref : symbols->globals)
    if (auto* cls = ast_as<AstClass>(ref.value())) resolveFields(cls);
  DynArray<uint8_t> entered;
  entered.resize(symbols->modules.count());
  entered[ZellSymbols::EXTERN_MODULE] = 1;
  for (int i = 0; i < entered.num; i++) resolveAfterImports(i, entered);
}

// Resolves the module after the modules it imports (depth first, in import
// order), so that its calls into them see their functions' types. An import
// cycle is cut where it closes: that module's calls back stay untyped (with
// the warning), as calls to functions declared further down do.
void Translator::resolveAfterImports(int first, DynArray<uint8_t>& entered) {
  struct Visit {
    int module;
    ParserList<int32_t>::iterator next;
  };
  if (entered[first]) return;
  entered[first] = 1;
  DynArray<Visit> path;
  path.push(Visit{first, symbols->module(first).imports.begin()});
  while (path.num) {
    Visit& v = path[path.num - 1];
    if (v.next != symbols->module(v.module).imports.end()) {
      const int m = *v.next;
      ++v.next;
      if (entered[m]) continue;
      entered[m] = 1;
      path.push(Visit{m, symbols->module(m).imports.begin()});
      continue;
    }
    const int m = v.module;
    path.erase(path.num - 1, 1);
    resolveFunction(symbols->module(m).func->func);
    ZELL_CHECK(curFunc == nullptr, "curFunc==NULL");
  }
}

// A field's declared type, its initial value, and the value's type for a field
// declared without one.
void Translator::resolveFields(AstClass* cls) {
  curClass = cls->info;
  for (AstField* f : cls->fields) {
    resolveType(&f->type, f);
    uint32_t t = f->init ? resolveExpr(&f->init) : RST_VOID;
    if (f->type == RST_UNKNOWN) f->type = t == RST_VOID || t == RST_NULL ? RST_DYNAMIC : t;
  }
  curClass = nullptr;
}

void Translator::buildAllClassTables() {
  for (auto ref : symbols->globals) {
    auto* cls = ast_as<AstClass>(ref.value());
    if (cls && cls->info->ancestors.empty()) buildClassTables(cls->info);
  }
}
