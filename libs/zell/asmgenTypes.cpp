// Run-time type words and signatures: what compiled data and the dispatch
// thunks hold in place of the compiler's pool pointers.
#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "zell/asmgen.h"
#include "zell/funcType.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellPtr32.h"
#include "zell/semanticRecords.h"

// A scope around the body is peeled off once before the check; a body that is not extern code
// gives null.
void* native_code(const AstFunc* f) {
  const AstNode* body = f->body;
  if (const AstScope* s = ast_as<AstScope>(const_cast<AstNode*>(body))) body = s->body;
  const auto* code = ast_as<AstExternCode>(const_cast<AstNode*>(body));
  return code ? code->code : nullptr;
}

// Function, class and instance words get the packed address of their run-time record, combined
// with the same pointer kind; other words pass unchanged. A class must already have its
// descriptor, or the check fails.
uint32_t AsmGen::runtimeTypeWord(uint32_t type) {
  switch (RST_PTYPE(type)) {
    case RSTP_FUNCTION: return pack_ptr32(getFuncType(rst_pointer<FuncType>(type))) | RSTP_FUNCTION;
    case RSTP_CLASS:
    case RSTP_INSTANCE: {
      const ClassInfo* c = rst_pointer<AstClass>(type)->info;
      ZELL_CHECK(c && c->desc, "cls->desc");
      return pack_ptr32(c->desc) | RST_PTYPE(type);
    }
  }
  return type;
}

// Each FuncType pointer gets one record, reused on later requests. The conversion recurses through
// runtimeTypeWord, so signatures nested in the parameters are recorded before this one.
ZellFuncType* AsmGen::getFuncType(const FuncType* ft) {
  for (const FuncTypeEntry& e : funcTypes)
    if (e.type == ft) return e.record;
  DynArray<uint32_t> params;
  for (const FuncTypeParam& p : ft->params) params.push(runtimeTypeWord(p.type));
  // A method takes its class's instance type, a function with captures the closure type, and a
  // plain function 0.
  uint32_t thisType = ft->cls ? runtimeTypeWord(instance_type_word(ft->cls->cls)) : ft->outers.empty() ? 0u : uint32_t(RST_CLOSURE);
  ZellFuncType* t = ZellFuncType::create(runtimeTypeWord(ft->returnType), thisType, ft->paramCount,
                                         ft->outers.count(), ft->varargs, ft->needVM, params.data);
  funcTypes.push(FuncTypeEntry{ft, t});
  return t;
}
