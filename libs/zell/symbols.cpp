/*
 * Registers the host's native declarations as syntax tree nodes and gives the semantic pass its
 * global name binding and function types. The add functions make a node at the current position
 * and hang it on EXTERN's body, on a class or on a function. Owners must therefore be made first,
 * then their fields, methods and parameters. Only additions to EXTERN move the registration line
 * on.
 */
#include "zell/symbols.h"

#include "zell/diagnostics.h"
#include "zell/parser.h"
#include "zell/translator.h"

// The order matters: declPos must be set before the first node is made, and EXTERN must be the
// first module appended to get index 0. The array class comes last because registering it needs
// both.
ZellSymbols::ZellSymbols(ZellMessageFn messageFn) : onMessage(std::move(messageFn)) {
  declPos.ast = AST_NONE;
  declPos.file = EXTERN_MODULE;
  declPos.line = 1;
  declPos.column = 1;
  ZellModule ext{};
  ext.path = copyString("EXTERN");
  ext.index = EXTERN_MODULE;
  ext.text = "";  // nothing to read: it counts as loaded
  ext.body = new_node<AstSeq>(pool, {EXTERN_MODULE, 1, 1});
  modules.append(ext);
  arrayClass = register_array_class(*this);
}

AstPos ZellSymbols::nodePos() const {
  if (parser) return parser->position();
  return declPos.pos();
}

void ZellSymbols::addToExtern(AstNode* decl) {
  ASSERT(decl);
  module(EXTERN_MODULE).body->items.append(pool, decl);
  declPos.line++;
}

// The value's node is made before the constant's, yet both carry the same line, since only
// addToExtern moves it.
AstConst* ZellSymbols::addConst(const char* name, AstNode* value) {
  auto* c = make<AstConst>();
  c->name = copyString(name);
  c->value = value;
  addToExtern(c);
  return c;
}

AstConst* ZellSymbols::addBoolConst(const char* name, bool value) {
  auto* a = make<AstBoolAtom>();
  a->value = value;
  return addConst(name, a);
}

AstConst* ZellSymbols::addFloatConst(const char* name, float value) {
  auto* a = make<AstFloatAtom>();
  a->value = value;
  return addConst(name, a);
}

AstConst* ZellSymbols::addIntConst(const char* name, int32_t value) {
  auto* a = make<AstIntAtom>();
  a->value = value;
  return addConst(name, a);
}

AstConst* ZellSymbols::addStringConst(const char* name, const char* text, int32_t len) {
  auto* a = make<AstStrAtom>();
  a->text = copyString(text, len);
  return addConst(name, a);
}

// The base is stored as a name only; nothing here checks that such a class exists.
AstClass* ZellSymbols::addClass(const char* name, void* newInst, void* freeInst, const char* baseName) {
  auto* c = make<AstClass>();
  c->name = copyString(name);
  c->baseName = copyString(baseName);
  c->newInst = newInst;
  c->freeInst = freeInst;
  c->native = 1;
  addToExtern(c);
  return c;
}

AstField* ZellSymbols::addField(AstClass* cls, const char* name, uint32_t type, int32_t offset, int32_t flags) {
  ASSERT(cls);
  auto* f = make<AstField>();
  f->name = copyString(name);
  f->type = type;
  f->cls = cls;
  f->offset = offset;
  f->flags = flags;
  cls->fields.append(pool, f);
  return f;
}

// The entry address is wrapped in an AstExternCode node that stands as the body. The function is
// not attached to anything yet: addFunction puts it into EXTERN, addMethod into its class.
AstFunc* ZellSymbols::newNativeFunc(const char* name, uint32_t returnType, void* code) {
  auto* f = make<AstFunc>();
  f->name = copyString(name);
  f->returnType = returnType;
  auto* body = make<AstExternCode>();
  body->code = code;
  f->body = body;
  return f;
}

AstFunc* ZellSymbols::addFunction(const char* name, uint32_t returnType, void* code, bool needVM, bool varargs) {
  AstFunc* f = newNativeFunc(name, returnType, code);
  f->needVM = needVM;
  f->varargs = varargs;
  addToExtern(f);
  return f;
}

AstFunc* ZellSymbols::addMethod(AstClass* cls, const char* name, uint32_t returnType, void* code, bool varargs) {
  ASSERT(cls);
  AstFunc* f = newNativeFunc(name, returnType, code);
  f->cls = cls;
  f->varargs = varargs;
  cls->methods.append(pool, f);
  return f;
}

AstFuncParam* ZellSymbols::addParam(AstFunc* func, const char* name, uint32_t type, AstNode* defaultValue) {
  ASSERT(func);
  auto* p = make<AstFuncParam>();
  p->name = copyString(name);
  p->type = type;
  p->defaultValue = defaultValue;
  func->params.append(pool, p);
  return p;
}

// Only the address is stored, so the host's variable has to stay where it is while scripts can use
// it.
AstVarDecl* ZellSymbols::addGlobal(const char* name, uint32_t type, void* address) {
  auto* v = make<AstVarDecl>();
  v->name = copyString(name);
  v->type = type;
  v->address = address;
  v->local = 1;
  addToExtern(v);
  return v;
}

void ZellSymbols::addGlobalName(AstNode* decl, NameSlice name) {
  ASSERT(decl);
  // When the name is taken, insert leaves the old binding and returns it, which is how a repeat of
  // the same declaration is told from a clash.
  auto r = globals.insert(name, decl);
  AstNode* first = r.ref.value();
  if (r.inserted || first == decl) return;
  report_error(*this, decl, "global %.*s is already declared", name.length, name.chars);
  report_error(*this, first, "see previous declaration of %.*s", name.length, name.chars);
}

// Each call makes a new NAMEREF node, so two calls with one name give different type words until
// they are resolved.
uint32_t ZellSymbols::classTypeByName(const char* name) {
  auto* ref = make<AstNameRef>();
  ref->name = copyString(name);
  return instance_type_word(ref);
}

// Makes the function's record if it has none, and stops if the type was already built. Unsuitable
// parameter types are reported one by one, but the type is still recorded, so f->info->ftype is
// set even after errors.
FuncType* ZellSymbols::buildFuncType(AstFunc* f) {
  if (!f->info) new_func_info(*this, f, nullptr);
  ZELL_CHECK(!f->info->ftype, "!f.info->ftype");
  ClassInfo* cls = f->cls ? f->cls->info : nullptr;
  DynArray<uint32_t> badTypes;
  FuncType* ft = make_func_type(pool, f, cls, f->info->outers, &badTypes);
  for (uint32_t t : badTypes) report_error(*this, f, FUNC_PARAM_TYPE_ERROR, t);
  f->info->ftype = ft;
  return ft;
}
