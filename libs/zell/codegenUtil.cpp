/*
 * Builds and edits the IR that the other codegen steps lower into: one instruction array shared by
 * all blocks, a block list chained in layout order, and typed virtual registers. beginIR resets
 * this state for a function; then newBlock reserves a number, startBlock gives it a place, emit
 * fills the current block, and jump or branch closes it. Locals are tracked per block as writes
 * and reads, which a later pass connects through phis. Values and l-values of several types are
 * kept as lists with one open block per entry, and entries that match are merged through a join
 * block.
 */
#include "zell/codegenUtil.h"

#include <cstdarg>

#include "zell/diagnostics.h"
#include "zell/ptr32.h"
#include "zell/symbols.h"

// The index is into preds, not a block number; -1 means there is no such edge. Phi inputs are
// stored on these entries, so an edge must exist before a phi can be fed through it.
int IRBlock::predIndex(int block) const {
  for (int i = 0; i < preds.num; i++)
    if (preds[i].block == block) return i;
  return -1;
}

NameSlice ir_local_name(const AstNode* decl) {
  if (decl && decl->ast == AST_VARDECL) return static_cast<const AstVarDecl*>(decl)->name;
  if (decl && decl->ast == AST_FUNCPARAM) return static_cast<const AstFuncParam*>(decl)->name;
  return NameSlice{"?", 1};
}

// A non-null owner is what marks a local as captured, and outerBox compares it with the current
// function to choose between the local's own box and one held by the closure.
FuncInfo* ir_decl_owner(const AstNode* decl) {
  if (decl && decl->ast == AST_VARDECL) return static_cast<const AstVarDecl*>(decl)->owner;
  if (decl && decl->ast == AST_FUNCPARAM) return static_cast<const AstFuncParam*>(decl)->owner;
  return nullptr;
}

IROp ir_load_op(uint32_t t) {
  switch (t) {
    case RST_DYNAMIC: return LDD;
    case RST_VEC4F: return LDV;
    case RST_FLOAT: return LDF;
  }
  // Every other type, references included, takes the integer form.
  return LDI;
}

IROp ir_store_op(uint32_t t) {
  switch (t) {
    case RST_DYNAMIC: return STD;
    case RST_VEC4F: return STV;
    case RST_FLOAT: return STF;
  }
  return STI;
}

void CodeGen::reportIR(const AstNode* node, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool placed = node && node->file >= 0;
  print_diagnostic(*symbols, DIAG_ERROR, placed ? node->file : -1, placed ? node->line : 0,
                   placed ? node->column : 0, format, args);
  va_end(args);
  irError = true;
}

// Block 0 is the entry and the exit block gets the next number, but the exit is started only by
// finishIR. Jumps may target it before then, since an edge needs only the number.
void CodeGen::beginIR(FuncInfo* f, ClassInfo* c, AstNode* node, uint32_t thisType) {
  func = f;
  cls = c;
  funcNode = node;
  instrs.eraseAll();
  blocks.eraseAll();
  vregs.eraseAll();
  curBlock = -1;
  lastPlaced = -1;
  resultReg = IR_NOREG;
  irError = false;
  int entryBlock = newBlock();
  ASSERT(entryBlock==0);
  exitBlock = newBlock();
  blocks[exitBlock].node = node;
  startBlock(entryBlock, node);
  uint16_t vmReg = newVReg(0);
  uint16_t bpReg = newVReg(0);
  uint16_t thisReg = newVReg(thisType);
  // Other code names these registers by fixed constants, so they must be the first three created.
  ASSERT(vmReg==0);
  ASSERT(bpReg==1);
  ASSERT(thisReg==2);
}

int CodeGen::newBlock() {
  blocks.push();
  return blocks.num - 1;
}

// Layout follows the order of these calls, not block numbers, and a block can be started only
// once.
void CodeGen::startBlock(int bi, AstNode* node) {
  ASSERT(bi>=0 && bi<blocks.size());
  IRBlock& b = blocks[bi];
  ASSERT(b.start==-1);
  ASSERT(b.next==-1);
  b.start = instrs.num;
  b.node = node;
  b.prev = lastPlaced;
  if (lastPlaced >= 0) blocks[lastPlaced].next = bi;
  lastPlaced = bi;
  curBlock = bi;
}

// Returns to a block already placed, possibly with others behind it; emitting there goes through
// the insertion cases of placeAt.
void CodeGen::setCurBlock(int bi) {
  ASSERT(bi>=0 && bi<blocks.size());
  ASSERT(blocks[bi].placed());
  curBlock = bi;
}

uint16_t CodeGen::newVReg(uint32_t type, uint8_t flag) {
  // Past the limit the registers still append (the counted error fails the
  // compile) but all answer as the last one, never as "none".
  if (vregs.num == IR_MAX_VREG) report_error(*symbols, funcNode, "codegen: too many virtual registers, simplify code?");
  int r = vregs.num;
  vregs.push(IRVReg{type, flag, 0, 0, 0});
  return uint16_t(r < IR_MAX_VREG ? r : IR_MAX_VREG);
}

void CodeGen::moveLaterBlocks(int bi, int by) {
  for (int n = blocks[bi].next; n != -1; n = blocks[n].next) blocks[n].start += by;
}

// The filler rule: append at the array's end; reuse a NOP inside the block;
// else open eight slots, the rest of them filler.
void CodeGen::placeAt(int p, IRInstr in) {
  IRBlock& b = blocks[curBlock];
  if (p == instrs.num) {
    instrs.push(in);
    b.size++;
    moveLaterBlocks(curBlock, 1);
    return;
  }
  // Slots between this block's end and the next block's start can be left by removed blocks; the
  // bound keeps a NOP owned by the next block from being taken.
  int nextStart = b.next != -1 ? blocks[b.next].start : instrs.num;
  if (p < nextStart && instrs[p].op == NOP) {
    instrs[p] = in;
    if (p == b.start + b.size) b.size++;  // orphaned filler behind the block becomes its own
    return;
  }
  // For example, a block at 10 with size 3, followed by one at 13: emitting puts the instruction
  // at 13, the size becomes 11 and the next block starts at 21.
  IRInstr filler[8] = {in};
  instrs.insert(p, 8, filler);
  b.size += 8;
  moveLaterBlocks(curBlock, 8);
}

// The block must still be open, without a successor. The returned pointer holds only until the
// next emit or insert, which may shift the array.
IRInstr* CodeGen::emit(IRInstr in) {
  ASSERT(curBlock>=0);
  IRBlock& cb = blocks[curBlock];
  ASSERT(cb.succ[0]==-1);
  ASSERT(ir_op_valid(in.op));
  int p = cb.start + cb.size;
  placeAt(p, in);
  return &instrs[p];
}

IRInstr* CodeGen::emitImm(IROp op, uint16_t a, uint32_t imm) {
  IRInstr in{op, a, 0, 0};
  in.setImm(imm);
  return emit(in);
}

IRInstr* CodeGen::emitPtr(IROp op, uint16_t a, const void* p) { return emitImm(op, a, pack_ptr32(p)); }

// Unlike emit, this also works on a block that already has its successors.
void CodeGen::insertAt(int at, IRInstr in) {
  IRBlock& b = blocks[curBlock];
  ASSERT(at>=b.start);
  ASSERT(at<=b.start+b.size);
  placeAt(at, in);
}

void CodeGen::jump(int target) {
  IRBlock& cb = blocks[curBlock];
  ASSERT(cb.succ[0]==-1);
  ASSERT(target>=0 && target<blocks.size());
  cb.succ[0] = target;
  blocks[target].preds.push().block = curBlock;
}

void CodeGen::branch(int tb, int fb) {
  IRBlock& cb = blocks[curBlock];
  ASSERT(cb.succ[0]==-1);
  ASSERT(tb!=-1);
  ASSERT(fb!=-1);
  // The false target is successor 0 and the true target successor 1.
  cb.succ[0] = fb;
  cb.succ[1] = tb;
  blocks[fb].preds.push().block = curBlock;
  blocks[tb].preds.push().block = curBlock;
}

// Call it after the predecessor has jumped here and this block was started. An input still
// IR_NOREG is filled in; one already set is an error.
void CodeGen::addPhi(uint16_t phi, int pred, uint16_t in) {
  IRBlock& b = blocks[curBlock];
  if (pred < 0 || pred >= blocks.num) return reportIR(b.node, "codegen: invalid block #%d in addPhi", pred);
  int pi = b.predIndex(pred);
  if (pi < 0) return reportIR(b.node, "codegen: block #%d is not a predecessor of #%d", pred, curBlock);
  DynArray<IRPhiIn>& phis = b.preds[pi].phis;
  for (IRPhiIn& e : phis) {
    if (e.phi != phi) continue;
    if (e.in != IR_NOREG) return reportIR(b.node, "codegen: phi v%d #%d is already set in #%d", phi, pred, curBlock);
    e.in = in;
    return;
  }
  phis.push(IRPhiIn{phi, in});
}

// The block's latest write wins, then a register already standing for the value on entry.
// Otherwise a new read is recorded, which fillLocalPhis turns into a phi.
uint16_t CodeGen::getLocalValue(AstNode* decl, uint32_t type, AstNode* where) {
  IRBlock& b = blocks[curBlock];
  for (int i = b.current.num - 1; i >= 0; i--)
    if (b.current[i].decl == decl) return b.current[i].reg;
  for (const IRLocalRead& r : b.reads)
    if (r.decl == decl) return r.reg;
  ASSERT(where);
  uint16_t reg = newVReg(type);
  // The block is looked up by number again, as in newVReg's callers generally no instruction is
  // emitted for the read itself.
  blocks[curBlock].reads.push(IRLocalRead{decl, where, reg});
  return reg;
}

void CodeGen::setLocalValue(AstNode* decl, uint16_t reg) {
  IRBlock& b = blocks[curBlock];
  for (IRLocal& l : b.current)
    if (l.decl == decl) {
      l.reg = reg;
      return;
    }
  b.current.push(IRLocal{decl, reg});
}

// The open block `from` ends with a jump to the join block nb.
void CodeGen::joinInto(int nb, int from) {
  setCurBlock(from);
  IRBlock& cb = blocks[curBlock];
  ASSERT(cb.succ[0]==-1);
  jump(nb);
}

// Keeps one entry per type. If the list holds v10 from block 5 and v11 of the same type arrives
// from block 6, both jump to a new block 7, where phi v12 takes v10 from 5 and v11 from 6; the
// entry becomes block 7 with v12.
void CodeGen::addBranchValue(RValue& list, RValueBranch bv, AstNode* node) {
  if (bv.reg == IR_NOREG) return reportIR(node, "codegen: invalid RValueBranch");
  uint32_t type = regType(bv.reg);
  for (RValueBranch& e : list) {
    if (regType(e.reg) != type) continue;
    int nb = newBlock();
    joinInto(nb, e.block);
    joinInto(nb, bv.block);
    startBlock(nb, node);
    uint16_t phi = newVReg(type);
    addPhi(phi, e.block, e.reg);
    addPhi(phi, bv.block, bv.reg);
    e = RValueBranch{nb, phi};
    return;
  }
  // Reachable from source (conditionals nested five deep with five types).
  if (list.num == RValue::MAX_SIZE) return reportIR(node, "codegen: too many result types in one expression");
  list.push(bv);
}

bool CodeGen::sameLValue(const LValue& a, const LValue& b) const {
  if (a.kind() != b.kind() || a.type != b.type) return false;
  switch (a.kind()) {
    case LV_NONE:
      return true;
    case LV_LOCAL:
    case LV_RESERVED3:
      return a.decl == b.decl;
    case LV_MEMBER:
      // The member itself must match because only the object is merged by a phi; for an element,
      // both object and index are, so equal types suffice.
      return a.member == b.member && regType(a.object) == regType(b.object);
    case LV_ELEMENT:
      return regType(a.object) == regType(b.object) && regType(a.index) == regType(b.index);
    default:
      fatal("%s(%d): failed ASSERT(%s)", __FILE_NAME__, __LINE__, "comparable l-value kind");
  }
}

void CodeGen::addLValue(LValueList& list, const LValue& lv, AstNode* node) {
  for (LValue& found : list) {
    if (!sameLValue(found, lv)) continue;
    int nb = newBlock();
    joinInto(nb, found.block());
    joinInto(nb, lv.block());
    startBlock(nb, node);
    if (found.kind() == LV_MEMBER || found.kind() == LV_ELEMENT) {
      uint16_t objPhi = newVReg(regType(found.object));
      addPhi(objPhi, found.block(), found.object);
      addPhi(objPhi, lv.block(), lv.object);
      found.object = objPhi;
    }
    if (found.kind() == LV_ELEMENT) {
      uint16_t indexPhi = newVReg(regType(found.index));
      addPhi(indexPhi, found.block(), found.index);
      addPhi(indexPhi, lv.block(), lv.index);
      found.index = indexPhi;
    }
    // The block changes last, since the phis above still need the old one as their predecessor.
    found.setBlock(nb);
    return;
  }
  // Reachable from source: an object and an index of several types each.
  if (list.num == LValueList::MAX_SIZE) return reportIR(node, "codegen: too many result types in one expression");
  list.push(lv);
}
