// One script function from its syntax tree to machine code: the entry binds
// the parameters, the body is lowered in a block of its own, then the IR
// passes and the emission run.
#include "zell/asmgen.h"
#include "zell/semanticRecords.h"

bool AsmGen::genScriptFunction(FuncInfo* f, int entryLabel) {
  AstFunc* fn = f->func;
  ClassInfo* c = fn->cls ? fn->cls->info : nullptr;
  beginFunction(f, c, fn, fn->cls ? instance_type_word(fn->cls) : 0);
  genFuncEntry();
  int body = newBlock();
  jump(body);
  startBlock(body, fn->body);
  genStatement(fn->body);
  genEndOfBody();
  return genFunction(entryLabel);
}
