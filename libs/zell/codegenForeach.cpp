// foreach: one runtime step per iteration writes the next key and value into
// fresh null values and returns the next index, -1 at the end. The index is a
// hidden local of the loop (keyed by the loop's node), so the header's phi
// takes -1 on entry and the step's result from the body's end and every continue.
#include <cstdint>

#include "zell/codegenUtil.h"
#include "zell/runtime/zellTable.h"

void CodeGen::genForeach(AstForeach* f) {
  RValue container;
  genRValue(container, f->container);
  uint16_t c = toDynamic(container, f->container);
  if (c == IR_NOREG) return;
  setLocalValue(f, constReg(RST_INT, uint32_t(-1)));
  int header = newBlock(), body = newBlock();
  jump(header);
  startBlock(header, f);
  uint16_t index = getLocalValue(f, RST_INT, f);
  uint16_t key = newVReg(RST_DYNAMIC), value = newVReg(RST_DYNAMIC);
  emitImm(CNUL, key, 0);
  emitImm(CNUL, value, 0);
  uint16_t step = constReg(RST_INT, uint32_t(reinterpret_cast<uintptr_t>(&_zell_next)));
  emit(PREP, 0);
  emitImm(PASA, c, 1);
  emitImm(PASI, index, 2);
  emitImm(PASA, key, 3);
  emitImm(PASA, value, 4);
  emitImm(CALN, step, 0);
  uint16_t next = newVReg(RST_INT);
  emitImm(GETI, next, 0);
  setLocalValue(f, next);
  uint16_t end = newVReg(RST_BOOL);
  emit(CIEQ, end, next, constReg(RST_INT, uint32_t(-1)));
  emitImm(TEST, end, 0);
  int exit = newBlock();
  branch(exit, body);
  startBlock(body, f->body);
  if (f->keyVar) setLocalValue(f->keyVar, key);
  AstVarDecl* v = f->valueVar;
  if (v->type == RST_DYNAMIC) {
    setLocalValue(v, value);
  } else {
    RValue each;
    addValue(each, value, v);
    uint16_t converted = castTo(v->type, each, v, true);
    if (converted != IR_NOREG) setLocalValue(v, converted);
  }
  const int savedBreak = breakTarget, savedContinue = continueTarget;
  breakTarget = exit;
  continueTarget = header;
  genStatement(f->body);
  breakTarget = savedBreak;
  continueTarget = savedContinue;
  jump(header);
  startBlock(exit, f);
}
