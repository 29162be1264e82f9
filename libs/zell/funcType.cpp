/*
 * Builds function types from parsed functions and decides where each argument travels: integer
 * register, vector register or stack. make_func_type copies the signature from the syntax tree,
 * then place_func_params sorts hidden and declared parameters through a Placer, which fills
 * registers first and overflows to the stack. The signature fields must be complete before
 * placement, as it reads them. func_types_equal compares signatures and relies on the parameter
 * count that placement stores.
 */
#include "zell/funcType.h"

namespace {

// A dynamic value travels as one integer eightbyte.
enum class ArgClass { INT, FLOAT, VEC4F, NONE };

// Pointer types are tested first, before the switch on plain type codes. NONE ends up in the
// caller's list of bad types.
ArgClass arg_class(uint32_t type) {
  if (RST_PTYPE(type)) return ArgClass::INT;
  switch (type) {
    case RST_BOOL:
    case RST_INT:
    case RST_STRING:
    case RST_ENTITYID:
    case RST_ARRAY:
    case RST_TABLE:
    case RST_CLOSURE:
    case RST_FUNCTION:
    case RST_INSTANCE:
    case RST_CLASS:
    case RST_DYNAMIC:
      return ArgClass::INT;
    case RST_FLOAT: return ArgClass::FLOAT;
    case RST_VEC4F: return ArgClass::VEC4F;
    default: return ArgClass::NONE;
  }
}

// Collects placements; stack parameters are kept in parameter order until the
// end, at byte offsets from the start of the stack area.
struct Placer {
  ZellPool& pool;
  FuncType* ft;
  DynArray<int32_t> stack;
  int ints = 0, vecs = 0;
  int32_t stackBytes = 0;

  bool toInt(int32_t param) {
    if (ints == INT_PARAM_REGS) return false;
    ft->intRegParams.append(pool, param);
    ints++;
    return true;
  }
  bool toVec(int32_t param) {
    if (vecs == VEC_PARAM_REGS) return false;
    ft->vecRegParams.append(pool, param);
    vecs++;
    return true;
  }
  void toStack(int32_t param, int32_t bytes) {
    // Rounds up to a multiple of bytes, which must be a power of two. With 8 bytes used, a 16-byte
    // vector starts at (8 + 15) & -16 = 16 and leaves stackBytes at 32.
    stackBytes = (stackBytes + bytes - 1) & -bytes;
    stack.push(param);
    stackBytes += bytes;
  }
  void intOrStack(int32_t param) {
    if (!toInt(param)) toStack(param, 8);
  }
  // False when no argument can carry the type.
  bool place(int32_t param, uint32_t type) {
    switch (arg_class(type)) {
      case ArgClass::INT: intOrStack(param); return true;
      case ArgClass::FLOAT:
        if (!toVec(param)) toStack(param, 8);
        return true;
      case ArgClass::VEC4F:
        if (!toVec(param)) toStack(param, 16);
        return true;
      case ArgClass::NONE: return false;
    }
    return false;
  }
};

// Looks through one enclosing scope only; a null body is not native.
bool is_native_body(AstNode* body) {
  if (AstScope* s = ast_as<AstScope>(body)) body = s->body;
  return body && body->ast == AST_EXTERN_CODE;
}

uint32_t decl_type(AstNode* decl) {
  if (AstVarDecl* v = ast_as<AstVarDecl>(decl)) return v->type;
  return ast_cast<AstFuncParam>(decl)->type;
}

}  // namespace

// Classes, outer variables and default values do not take part. Equal paramCount values keep pb
// within its list, so both types must have been through place_func_params.
bool func_types_equal(const FuncType* a, const FuncType* b) {
  if (a == b) return true;
  if (a->varargs != b->varargs || a->needVM != b->needVM || a->returnType != b->returnType ||
      a->paramCount != b->paramCount)
    return false;
  auto pb = b->params.begin();
  for (const FuncTypeParam& p : a->params) {
    if (p.type != pb->type) return false;
    ++pb;
  }
  return true;
}

void place_func_params(ZellPool& pool, FuncType* ft, bool passesThis, DynArray<uint32_t>* badTypes) {
  Placer placer{pool, ft, {}};
  if (ft->returnType == RST_DYNAMIC) placer.intOrStack(PARAM_RESULT);
  // At most one hidden argument is passed, and `this` takes precedence over the VM.
  int32_t hidden = passesThis ? PARAM_THIS : ft->needVM ? PARAM_VM : 0;
  if (hidden) placer.intOrStack(hidden);
  int32_t index = 0;
  for (const FuncTypeParam& p : ft->params) {
    if (!placer.place(index, p.type)) badTypes->push(p.type);
    // Advances for a refused type too, so indices and paramCount still match the params list.
    index++;
  }
  if (ft->varargs) {
    placer.intOrStack(PARAM_VARARGS);
    placer.intOrStack(PARAM_VARCOUNT);
  }
  ft->paramCount = index;
  // The area is padded to 16 bytes and counted in 8-byte slots: 24 bytes become 32, or 4 slots.
  ft->stackSlots = ((placer.stackBytes + 15) & ~15) / 8;
  // Reversed, so the list starts with the parameter at the highest offset.
  for (int i = placer.stack.num - 1; i >= 0; i--) ft->stackParams.append(pool, placer.stack[i]);
}

FuncType* make_func_type(ZellPool& pool, AstFunc* f, ClassInfo* cls, ParserList<AstNode*> outerDecls,
                         DynArray<uint32_t>* badTypes) {
  // Written back to the syntax tree too, so later readers of f see void.
  if (f->returnType == RST_UNKNOWN) f->returnType = RST_VOID;
  FuncType* ft = pool.make<FuncType>();
  ft->returnType = f->returnType;
  ft->varargs = f->varargs;
  ft->cls = cls;
  for (AstFuncParam* p : f->params) ft->params.append(pool, {p->type, p->defaultValue});
  for (AstNode* d : outerDecls) ft->outers.append(pool, decl_type(d));
  ft->needVM = f->needVM || !is_native_body(f->body);
  place_func_params(pool, ft, f->cls || !ft->outers.empty(), badTypes);
  return ft;
}
