// Static types of expressions. The pass reports what is certainly wrong; what a
// value needs to become another type is the lowering's business. An expression
// whose check failed gets the type 0 (void), and operators over a 0 operand
// report nothing more.
#include "zell/diagnostics.h"
#include "zell/tokens.h"
#include "zell/translator.h"

namespace {

using K = TokenKind;

// Dynamic passes because its real type is known only at run time. Void, bool, null and string do
// not.
bool is_arith(uint32_t t) { return t == RST_INT || t == RST_FLOAT || t == RST_VEC4F || t == RST_DYNAMIC; }
// Float is left out, so a bitwise operator on a float operand gets a report from resolveBinary.
bool is_bitwise(uint32_t t) { return t == RST_INT || t == RST_VEC4F || t == RST_DYNAMIC; }
bool is_number_type(uint32_t t) { return t == RST_INT || t == RST_FLOAT || t == RST_VEC4F; }

// Ranks dynamic over vec4f over float over int, so int with float gives float and float with vec4f
// gives vec4f. Whatever is left counts as int, so callers must first have ruled out non-numeric
// types.
uint32_t widest(uint32_t l, uint32_t r, bool floats) {
  if (l == RST_DYNAMIC || r == RST_DYNAMIC) return RST_DYNAMIC;
  if (l == RST_VEC4F || r == RST_VEC4F) return RST_VEC4F;
  if (floats && (l == RST_FLOAT || r == RST_FLOAT)) return RST_FLOAT;
  return RST_INT;
}

}  // namespace

// The result must be able to hold a value of either type. Dynamic is the fallback: int with float
// joins to float, but int with string joins to dynamic.
uint32_t joinTypes(uint32_t a, uint32_t b) {
  if (a == b) return a;
  if (a == RST_DYNAMIC || b == RST_DYNAMIC) return RST_DYNAMIC;
  // A nonzero tag marks a word that carries a pointer to a class or function type. Equal tags with
  // different pointers lose the pointer and keep only the kind, so two functions with different
  // signatures join to RST_FUNCTION. BY_TAG is indexed by the tag, so its order must follow the
  // tag numbering; entry 0 is never read.
  if (RST_PTYPE(a) && RST_PTYPE(a) == RST_PTYPE(b)) {
    // Two different classes join to any instance, not to a common base.
    static constexpr uint32_t BY_TAG[] = {0, RST_FUNCTION, RST_CLASS, RST_INSTANCE};
    return BY_TAG[RST_PTYPE(a)];
  }
  if (is_number_type(a) && is_number_type(b)) return widest(a, b, true);
  return RST_DYNAMIC;
}

// Reads back what resolving stored in the node and computes nothing new, so for nodes with a type
// field the answer is meaningful only after resolveExpr has visited them.
uint32_t expr_type(const AstNode* n) {
  switch (n->ast) {
    case AST_NAMEREF: return static_cast<const AstNameRef*>(n)->type;
    case AST_FLOAT_ATOM: return RST_FLOAT;
    case AST_INT_ATOM: return RST_INT;
    case AST_STR_ATOM: return RST_STRING;
    case AST_BOOL_ATOM: return RST_BOOL;
    case AST_NULL: return RST_NULL;
    case AST_THIS: return static_cast<const AstThis*>(n)->type;
    case AST_TYPE: return static_cast<const AstType*>(n)->type;
    case AST_CAST: return static_cast<const AstCast*>(n)->type;
    case AST_TABLE_CTOR: return RST_TABLE;
    case AST_ARRAY_CTOR: return RST_ARRAY;
    case AST_CONDOP: return static_cast<const AstCondOp*>(n)->type;
    case AST_BINOP: return static_cast<const AstBinOp*>(n)->type;
    case AST_UNARY: return static_cast<const AstUnary*>(n)->type;
    case AST_INDEXOP: return static_cast<const AstIndexOp*>(n)->type;
    case AST_CALL: return static_cast<const AstCall*>(n)->type;
    // The exact type needs the FuncType that resolveFunction builds last; until then the literal
    // is just some function.
    case AST_FUNC: {
      const FuncInfo* info = static_cast<const AstFunc*>(n)->info;
      return info && info->ftype ? function_type_word(info->ftype) : RST_FUNCTION;
    }
    default: return RST_VOID;
  }
}

uint32_t Translator::resolveExpr(AstNode** slot) {
  // One report per outermost expression: both operands of a deep node reach the bound.
  if (exprDepth >= MAX_EXPR_DEPTH) {
    if (!depthReported) report_error(*symbols, *slot, "nesting too deep");
    depthReported = true;
    // Void keeps the operators above the cut-off node from adding reports of their own. This path
    // returns before the increment, so the counter stays balanced.
    return RST_VOID;
  }
  exprDepth++;
  uint32_t type = resolveExprNode(slot);
  // The flag is cleared only when the outermost call ends. Expressions in the body of a function
  // literal count towards the expression that contains the literal.
  if (--exprDepth == 0) depthReported = false;
  return type;
}

uint32_t Translator::resolveExprNode(AstNode** slot) {
  // Folding comes first and may replace the node, so n must be read from the slot afterwards. For
  // example, `2 + 3` arrives at the switch as an INT_ATOM and never reaches resolveBinary. After a
  // null result the node is resolved as written.
  if (AstNode* folded = foldConstants(*slot)) *slot = folded;
  AstNode* n = *slot;
  switch (n->ast) {
    case AST_NAMEREF: return resolveNameRef(slot);
    case AST_FLOAT_ATOM:
    case AST_INT_ATOM:
    case AST_STR_ATOM:
    case AST_BOOL_ATOM:
    case AST_NULL:
    case AST_TYPE: return expr_type(n);
    case AST_THIS: {
      auto* t = static_cast<AstThis*>(n);
      if (!curClass) report_error(*symbols, n, "'this' outside of class");
      return t->type = curClass ? instance_type_word(curClass->cls) : RST_VOID;
    }
    case AST_CAST: {
      auto* c = static_cast<AstCast*>(n);
      resolveType(&c->type, c);
      // The operand is resolved to bind its names and report its faults; its type has no influence
      // on the result.
      resolveExpr(&c->operand);
      return c->type;
    }
    case AST_TABLE_CTOR:
      for (AstAssign*& e : static_cast<AstTableCtor*>(n)->entries) {
        // The list holds AstAssign pointers, while resolveStatement takes a slot of AstNode*,
        // hence the local copy. Changes inside the entry still reach the tree, since both pointers
        // name the same node.
        AstNode* entry = e;
        resolveStatement(&entry);
      }
      return RST_TABLE;
    case AST_ARRAY_CTOR:
      for (AstNode*& e : static_cast<AstArrayCtor*>(n)->elements) resolveExpr(&e);
      return RST_ARRAY;
    case AST_CONDOP: {
      auto* c = static_cast<AstCondOp*>(n);
      resolveExpr(&c->cond);
      uint32_t a = resolveExpr(&c->then);
      return c->type = joinTypes(a, resolveExpr(&c->otherwise));
    }
    case AST_BINOP: return resolveBinary(static_cast<AstBinOp*>(n));
    case AST_UNARY: return resolveUnary(static_cast<AstUnary*>(n));
    case AST_INDEXOP: return resolveIndex(static_cast<AstIndexOp*>(n));
    case AST_CALL: return resolveCall(static_cast<AstCall*>(n));
    case AST_FUNC: return resolveFunction(static_cast<AstFunc*>(n));
    default:
      report_error(*symbols, n, "internal: unexpected %s while resolving names in expression", ast_kind_name(n));
      return RST_VOID;
  }
}

// Constants have no case below: folding has normally put the value in place of the name, and one
// whose value failed to fold ends in the default error. The slot may hold a different node on
// return, because member names are rewritten.
uint32_t Translator::resolveNameRef(AstNode** slot) {
  auto* ref = static_cast<AstNameRef*>(*slot);
  AstNode* decl = resolveName(ref);
  if (!decl) {
    report_error(*symbols, ref, "reference to undefined symbol '%.*s'", ref->name.length, ref->name.chars);
    return ref->type = RST_VOID;
  }
  switch (decl->ast) {
    case AST_VARDECL: return ref->type = typeAtUse(&static_cast<AstVarDecl*>(decl)->type, decl);
    // Read directly, because resolveFunction resolves a parameter's type before it adds the
    // parameter to the scope.
    case AST_FUNCPARAM: return ref->type = static_cast<AstFuncParam*>(decl)->type;
    // A class name used as a value has the class's own type, which resolveCall turns into an
    // instance type when it is called.
    case AST_CLASS: return ref->type = class_value_type_word(static_cast<AstClass*>(decl));
    case AST_FIELD: return resolveMemberRef(slot, decl);
    case AST_FUNC:
      if (static_cast<AstFunc*>(decl)->cls) return resolveMemberRef(slot, decl);
      return ref->type = functionTypeOf(static_cast<AstFunc*>(decl), ref);
    default:
      report_error(*symbols, ref, "internal: unexpected reference to %s", ast_kind_name(decl));
      return ref->type = RST_VOID;
  }
}

// A bare member name stands for `this.name`.
uint32_t Translator::resolveMemberRef(AstNode** slot, AstNode* member) {
  auto* ref = static_cast<AstNameRef*>(*slot);
  ZellPool& pool = symbols->pool;
  auto* self = new_node<AstThis>(pool, ref->pos());
  self->type = curClass ? instance_type_word(curClass->cls) : RST_INSTANCE;
  auto* name = new_node<AstStrAtom>(pool, ref->pos());
  name->text = ref->name;
  auto* x = new_node<AstIndexOp>(pool, ref->pos());
  x->object = self;
  x->index = name;
  // resolveIndex is not run on this new node, so the member and the type it would have recorded
  // are set here.
  x->member = member;
  *slot = x;
  if (auto* f = ast_as<AstField>(member)) return x->type = typeAtUse(&f->type, f);
  return x->type = functionTypeOf(static_cast<AstFunc*>(member), ref);
}

// A function's type exists once its body has been resolved; before that (a
// reference ahead of the declaration, or recursion) any function will do.
uint32_t Translator::functionTypeOf(AstFunc* f, AstNode* at) {
  if (f->info && f->info->ftype) return function_type_word(f->info->ftype);
  report_warning(*symbols, at, "function type is not known yet");
  return RST_FUNCTION;
}

uint32_t Translator::resolveIndex(AstIndexOp* x) {
  uint32_t ot = resolveExpr(&x->object);
  resolveExpr(&x->index);
  // Looked at only after resolving, since folding may have produced the string: `obj["a".."b"]` is
  // checked as member `ab`. Without a typed instance and a constant name, the lookup is left to
  // run time.
  auto* name = ast_as<AstStrAtom>(x->index);
  if (RST_PTYPE(ot) != RSTP_INSTANCE || !name) return x->type = RST_DYNAMIC;
  auto* cls = ast_cast<AstClass>(rst_pointer<AstNode>(ot));  // resolved: a CLASS node
  AstNode* m = lookupMember(cls->info, name->text);
  x->member = m;
  if (!m) {
    report_error(*symbols, x, "no member '%.*s' in class '%.*s' or its base classes", name->text.length,
                 name->text.chars, cls->name.length, cls->name.chars);
    return x->type = RST_VOID;
  }
  if (auto* f = ast_as<AstField>(m)) return x->type = typeAtUse(&f->type, f);
  // Unlike a bare method name, which goes through functionTypeOf, this drops the signature, so a
  // call through `obj.method` is typed dynamic.
  if (m->ast == AST_FUNC) return x->type = RST_FUNCTION;
  report_error(*symbols, x, "internal: unexpected member %s", ast_kind_name(m));
  return x->type = RST_VOID;
}

uint32_t Translator::resolveCall(AstCall* c) {
  uint32_t ct = resolveExpr(&c->callee);
  // Arguments are resolved for their names and types, but neither their count nor their types are
  // compared with the parameters here.
  for (AstNode*& a : c->args) resolveExpr(&a);
  // A type used as callee gives a value of that type. This must precede the switch, where a word
  // such as RST_INT would end in the error below.
  if (auto* t = ast_as<AstType>(c->callee)) return c->type = t->type;
  switch (RST_PTYPE(ct)) {
    case RSTP_FUNCTION: return c->type = rst_pointer<FuncType>(ct)->returnType;
    case RSTP_CLASS: return c->type = instance_type_word(ast_cast<AstClass>(rst_pointer<AstNode>(ct)));
    case RSTP_INSTANCE: break;
    default:
      if (ct == RST_FUNCTION || ct == RST_DYNAMIC) return c->type = RST_DYNAMIC;
      if (ct == RST_CLASS) return c->type = RST_INSTANCE;
  }
  report_error(*symbols, c, "internal: unexpected call function type %08X", ct);
  return c->type = RST_DYNAMIC;
}

uint32_t Translator::resolveFunction(AstFunc* f) {
  // Module functions arrive with their info already made; a function met inside an expression gets
  // it here, while curScope is still the enclosing scope.
  if (!f->info) new_func_info(*symbols, f, curScope);
  pushFunc(f->info);
  ZELL_CHECK(f->body && f->body->ast == AST_SCOPE, "f.body && f.body->ast==AST_SCOPE");
  auto* body = static_cast<AstScope*>(f->body);
  pushScope(body);
  ZELL_CHECK(curFunc == f->info, "curFunc==f.info");
  ZELL_CHECK(curScope->func == curFunc, "curScope->func==curFunc");
  resolveType(&f->returnType, f);
  for (AstFuncParam* p : f->params) {
    resolveType(&p->type, p);
    // Added before its default value is resolved, so that value is resolved with this parameter
    // and the earlier ones declared, but not the later ones.
    addLocal(p);
    if (p->defaultValue) resolveExpr(&p->defaultValue);
  }
  // Starts below the SCOPE node, whose scope is already pushed and holds the parameters.
  resolveStatement(&body->body);
  popScope();
  popFunc();
  // Built only after the body, whose return statements may decide an inferred return type.
  // Recursive references therefore find no type yet.
  return function_type_word(symbols->buildFuncType(f));
}

uint32_t Translator::resolveBinary(AstBinOp* b) {
  uint32_t l = resolveExpr(&b->left);
  uint32_t r = resolveExpr(&b->right);
  if (!l || !r) return b->type = RST_VOID;
  const char* name = token_name(b->op);
  // Tests both sides before returning, so two bad operands give two reports.
  auto check = [&](bool (*ok)(uint32_t)) {
    bool good = ok(l) && ok(r);
    if (!ok(l)) report_error(*symbols, b->left, "invalid left expression type for '%s'", name);
    if (!ok(r)) report_error(*symbols, b->right, "invalid right expression type for '%s'", name);
    return good;
  };
  switch (K(b->op)) {
    case K::EQ: case K::NE: case K::LE: case K::GE: case K::LT: case K::GT: case K::KW_IN: case K::KW_IS:
      return b->type = RST_BOOL;
    case K::PLUS: case K::MINUS: case K::MUL: case K::DIV: case K::MOD:
      return b->type = check(is_arith) ? widest(l, r, true) : RST_VOID;
    case K::BIT_OR: case K::BIT_XOR: case K::BIT_AND:
      return b->type = check(is_bitwise) ? widest(l, r, false) : RST_VOID;
    case K::SHL: case K::SHR: case K::USHR:
      // Shifts do not check their operand types: anything but dynamic gives int.
      return b->type = l == RST_DYNAMIC || r == RST_DYNAMIC ? RST_DYNAMIC : RST_INT;
    case K::DOTDOT: return b->type = RST_STRING;
    // A false left side yields null, as in foldLogical, so a float, string or vec4f on the right
    // widens to dynamic. Other right-hand types are kept.
    case K::KW_AND: return b->type = r == RST_FLOAT || r == RST_STRING || r == RST_VEC4F ? RST_DYNAMIC : r;
    // Either operand may be the result, so the types are joined: int `or` float gives float.
    case K::KW_OR: return b->type = joinTypes(l, r);
    default:
      report_error(*symbols, b, "internal: unexpected BinOp %s while resolving names", name);
      return b->type = RST_VOID;
  }
}

uint32_t Translator::resolveUnary(AstUnary* u) {
  uint32_t t = resolveExpr(&u->operand);
  switch (K(u->op)) {
    case K::PLUS: case K::MINUS: case K::INC: case K::DEC: case K::POST_INC: case K::POST_DEC:
      return u->type = t;
    case K::BIT_NOT:
      // The test for nonzero t keeps an operand that already failed from being reported twice. The
      // result is int even after a report.
      if (t && t != RST_INT && t != RST_DYNAMIC) report_error(*symbols, u, "invalid type for binary not operation");
      return u->type = RST_INT;
    case K::KW_NOT: return u->type = RST_BOOL;
    default:
      report_error(*symbols, u, "internal: unexpected UnaryOp %s while resolving names", token_name(u->op));
      return u->type = RST_VOID;
  }
}
