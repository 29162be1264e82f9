// Table and array constructors: a new container sized for its entries, each
// entry converted to a dynamic value and stored in source order (a table
// entry's value before its key).
#include "zell/codegenUtil.h"

void CodeGen::genTableCtor(RValue& out, AstTableCtor* t) {
  uint16_t table = newVReg(RST_TABLE);
  emitImm(NEWT, table, uint32_t(t->entries.count()));
  for (AstAssign* e : t->entries) {
    if (e->ast != AST_ASSIGN) return reportIR(e, "codegen: unexpected %s in table ctor", ast_kind_name(e));
    RValue v;
    genRValue(v, e->value);
    uint16_t value = toDynamic(v, e->value);
    if (value == IR_NOREG) return;
    genRValue(v, e->target);
    uint16_t key = toDynamic(v, e->target);
    if (key == IR_NOREG) return;
    emit(TNEW, table, key, value);
  }
  addValue(out, table, t);
}

void CodeGen::genArrayCtor(RValue& out, AstArrayCtor* a) {
  uint16_t array = newVReg(RST_ARRAY);
  emitImm(NEWA, array, uint32_t(a->elements.count()));
  for (AstNode* e : a->elements) {
    RValue v;
    genRValue(v, e);
    uint16_t value = toDynamic(v, e);
    if (value == IR_NOREG) return;
    emit(APND, array, value);
  }
  addValue(out, array, a);
}
