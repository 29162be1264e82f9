/*
 * Turns a syntax tree into one line of text by recursion. ast_dump() handles a null node and
 * passes the rest to dump_expr(); kinds not listed there go on to dump_statement() and then to
 * dump_decl(), which gives empty text for a kind none of them lists. Children go back through
 * ast_dump(), so an expression may hold a node of another group. Nothing is stored between calls.
 */
#include "support/astDump.h"

#include "zell/tokens.h"

namespace {

// A name carries its length, which is used instead of looking for a closing zero; one without
// characters gives empty text.
std::string name_of(NameSlice n) { return n.chars ? std::string(n.chars, size_t(n.length)) : std::string(); }

// Each item brings its own leading space, so callers add no separator and an empty list leaves no
// trace: a call of f without arguments is "(call f)".
template <class L>
std::string list(const L& items) {
  std::string out;
  for (auto* n : items) out += " " + ast_dump(n);
  return out;
}

// An instance word must point to an AstNameRef here, as its name is read through that type. Other
// words print as decimal numbers, int as 16.
std::string type_text(uint32_t type) {
  if (RST_PTYPE(type) == RSTP_INSTANCE) return name_of(rst_pointer<AstNameRef>(type)->name);
  return std::to_string(type);
}

std::string dump_decl(const AstNode* n) {
  switch (n->ast) {
    case AST_VARDECL: {
      auto* v = static_cast<const AstVarDecl*>(n);
      // An int local x set to 5 gives "(local x 16 5)". Without an initializer that part is left
      // out, not shown as "-".
      return std::string(v->local ? "(local " : "(global ") + name_of(v->name) + " " + type_text(v->type) +
             (v->init ? " " + ast_dump(v->init) : "") + ")";
    }
    case AST_FUNC: {
      auto* f = static_cast<const AstFunc*>(n);
      // Each parameter brings its own type, so "(func f a:16 : 16 nop)" takes an int and returns
      // one, with the body last.
      return "(func " + name_of(f->name) + list(f->params) + (f->varargs ? " ..." : "") + " : " +
             type_text(f->returnType) + " " + ast_dump(f->body) + ")";
    }
    case AST_FUNCPARAM: {
      auto* p = static_cast<const AstFuncParam*>(n);
      return name_of(p->name) + ":" + type_text(p->type) + (p->defaultValue ? "=" + ast_dump(p->defaultValue) : "");
    }
    case AST_CLASS: {
      auto* c = static_cast<const AstClass*>(n);
      // Fields come before methods whatever their order in the script, as they are kept in two
      // lists.
      return "(class " + name_of(c->name) + (c->baseName.chars ? " : " + name_of(c->baseName) : "") +
             list(c->fields) + list(c->methods) + ")";
    }
    case AST_FIELD: {
      auto* f = static_cast<const AstField*>(n);
      // Any nonzero flags value prints as persistent. A field without an initializer ends in "-".
      return std::string(f->flags ? "(persistent " : "(field ") + name_of(f->name) + " " + type_text(f->type) + " " +
             ast_dump(f->init) + ")";
    }
    case AST_CONST: {
      auto* c = static_cast<const AstConst*>(n);
      return "(const " + name_of(c->name) + " " + ast_dump(c->value) + ")";
    }
    default: return "";
  }
}

std::string dump_statement(const AstNode* n) {
  switch (n->ast) {
    case AST_NOP: return "nop";
    case AST_SCOPE: return "{" + ast_dump(static_cast<const AstScope*>(n)->body) + "}";
    case AST_SEQ: return "(seq" + list(static_cast<const AstSeq*>(n)->items) + ")";
    // Without a value this gives "(return -)".
    case AST_RETURN: return "(return " + ast_dump(static_cast<const AstReturn*>(n)->value) + ")";
    case AST_YIELD: return "(yield " + ast_dump(static_cast<const AstYield*>(n)->value) + ")";
    case AST_BREAK: return "break";
    case AST_EXTERN_CODE: return "native";
    case AST_CONTINUE: return "continue";
    case AST_IF: {
      auto* i = static_cast<const AstIf*>(n);
      // The else part appears only if there is one, so an if has two or three parts.
      return "(if " + ast_dump(i->cond) + " " + ast_dump(i->then) + (i->otherwise ? " " + ast_dump(i->otherwise) : "") +
             ")";
    }
    case AST_WHILE: {
      auto* w = static_cast<const AstWhile*>(n);
      // The condition is written before the body for do loops too; only the first word tells the
      // two kinds apart.
      return std::string(w->isDo ? "(do " : "(while ") + ast_dump(w->cond) + " " + ast_dump(w->body) + ")";
    }
    case AST_FOR: {
      auto* f = static_cast<const AstFor*>(n);
      // Missing parts print as "-", which keeps the four positions fixed: a loop with an empty
      // head starts "(for - - -".
      return "(for " + ast_dump(f->init) + " " + ast_dump(f->cond) + " " + ast_dump(f->step) + " " + ast_dump(f->body) +
             ")";
    }
    case AST_FOREACH: {
      auto* f = static_cast<const AstForeach*>(n);
      return "(foreach " + ast_dump(f->keyVar) + " " + ast_dump(f->valueVar) + " " + ast_dump(f->container) + " " +
             ast_dump(f->body) + ")";
    }
    case AST_SWITCH: {
      auto* s = static_cast<const AstSwitch*>(n);
      // The number after the bar is the length of the cases list, which is kept apart from the
      // items, so a wrong count shows in a comparison.
      return "(switch " + ast_dump(s->value) + list(s->items) + " |" + std::to_string(s->cases.count()) + ")";
    }
    case AST_CASE: {
      auto* c = static_cast<const AstCase*>(n);
      return c->value ? "(case " + ast_dump(c->value) + ")" : "default";
    }
    default: return dump_decl(n);
  }
}

std::string dump_expr(const AstNode* n) {
  switch (n->ast) {
    case AST_NAMEREF: return name_of(static_cast<const AstNameRef*>(n)->name);
    case AST_INT_ATOM: return std::to_string(static_cast<const AstIntAtom*>(n)->value);
    // Six decimals are printed, so 2.0 gives 2.000000 and cannot be taken for the int 2.
    case AST_FLOAT_ATOM: return std::to_string(static_cast<const AstFloatAtom*>(n)->value);
    // The quotes tell a text from a name; characters inside are not escaped.
    case AST_STR_ATOM: return "\"" + name_of(static_cast<const AstStrAtom*>(n)->text) + "\"";
    case AST_BOOL_ATOM: return static_cast<const AstBoolAtom*>(n)->value ? "true" : "false";
    case AST_NULL: return "null";
    case AST_THIS: return "this";
    // The prefix keeps the type 16 apart from the int 16.
    case AST_TYPE: return "type:" + std::to_string(static_cast<const AstType*>(n)->type);
    case AST_CAST: {
      auto* c = static_cast<const AstCast*>(n);
      return std::string(c->isExplicit ? "(cast " : "(as ") + ast_dump(c->operand) + " " + type_text(c->type) + ")";
    }
    case AST_TABLE_CTOR: return "{table" + list(static_cast<const AstTableCtor*>(n)->entries) + "}";
    case AST_ARRAY_CTOR: return "[array" + list(static_cast<const AstArrayCtor*>(n)->elements) + "]";
    case AST_CONDOP: {
      auto* c = static_cast<const AstCondOp*>(n);
      return "(? " + ast_dump(c->cond) + " " + ast_dump(c->then) + " " + ast_dump(c->otherwise) + ")";
    }
    case AST_BINOP: {
      auto* b = static_cast<const AstBinOp*>(n);
      // The brackets show how operators were grouped: a + b * c gives "(+ a (* b c))".
      return std::string("(") + token_name(b->op) + " " + ast_dump(b->left) + " " + ast_dump(b->right) + ")";
    }
    case AST_UNARY: {
      auto* u = static_cast<const AstUnary*>(n);
      return std::string("(") + token_name(u->op) + " " + ast_dump(u->operand) + ")";
    }
    case AST_INDEXOP: {
      auto* x = static_cast<const AstIndexOp*>(n);
      return "(idx " + ast_dump(x->object) + " " + ast_dump(x->index) + ")";
    }
    case AST_CALL: {
      auto* c = static_cast<const AstCall*>(n);
      return "(call " + ast_dump(c->callee) + list(c->args) + ")";
    }
    case AST_ASSIGN: {
      auto* a = static_cast<const AstAssign*>(n);
      return std::string("(") + token_name(a->op) + " " + ast_dump(a->target) + " " + ast_dump(a->value) + ")";
    }
    default: return dump_statement(n);
  }
}

}  // namespace

std::string ast_dump(const AstNode* node) { return node ? dump_expr(node) : "-"; }
