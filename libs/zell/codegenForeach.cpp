// foreach: a typed array is walked inline (its count read at every step, as
// the body may resize it; each element copied through its checked address).
// Any other collection takes one runtime step per iteration, which writes the
// next key and value into fresh null values and returns the next index, -1 at
// the end. The index is a hidden local of the loop (keyed by the loop's node),
// so the header's phi takes its first value on entry and the next one from the
// body's end and every continue.
#include <cstdint>

#include "zell/codegenUtil.h"
#include "zell/runtime/zellTable.h"

namespace {

constexpr uint16_t ARRAY_COUNT = 16;  // byte offset of a ZellArray's element count

}  // namespace

void CodeGen::genForeach(AstForeach* f) {
  RValue container;
  genRValue(container, f->container);
  if (container.num == 1 && regType(container[0].reg) == RST_ARRAY) return genForeachArray(f, container[0].reg);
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
  genForeachBody(f, key, value, exit, header);
  jump(header);
  startBlock(exit, f);
}

void CodeGen::genForeachArray(AstForeach* f, uint16_t array) {
  setLocalValue(f, constReg(RST_INT, 0));
  int header = newBlock(), body = newBlock(), step = newBlock(), exit = newBlock();
  emitImm(TEST, array, 0);
  branch(header, exit);
  startBlock(header, f);
  uint16_t index = getLocalValue(f, RST_INT, f);
  uint16_t count = newVReg(RST_INT), more = newVReg(RST_BOOL);
  emit(LDI, count, array, ARRAY_COUNT);
  emit(CILT, more, index, count);
  emitImm(TEST, more, 0);
  branch(body, exit);
  startBlock(body, f->body);
  uint16_t at = newVReg(RST_INT), value = newVReg(RST_DYNAMIC), key = IR_NOREG;
  emit(AIND, at, array, index);
  emit(LDD, value, at, 0);
  if (f->keyVar) {
    key = newVReg(RST_DYNAMIC);
    emit(I2D, key, index);
  }
  genForeachBody(f, key, value, exit, step);
  jump(step);
  startBlock(step, f);
  uint16_t next = newVReg(RST_INT);
  emit(INC, next, getLocalValue(f, RST_INT, f));
  setLocalValue(f, next);
  jump(header);
  startBlock(exit, f);
}

// The loop variables from this step's key and value, then the body with its
// break and continue targets.
void CodeGen::genForeachBody(AstForeach* f, uint16_t key, uint16_t value, int exit, int next) {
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
  continueTarget = next;
  genStatement(f->body);
  breakTarget = savedBreak;
  continueTarget = savedContinue;
}
