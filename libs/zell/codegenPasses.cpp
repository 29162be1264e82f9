// The IR passes that complete a lowered function before liveness: dead block
// removal, SSA construction for locals, trivial phi renaming. Each works off a
// sweep or a worklist; none recurses.
#include "zell/codegenUtil.h"
#include "zell/diagnostics.h"
#include "zell/symbols.h"

namespace {

IRPhiIn* find_phi(DynArray<IRPhiIn>& phis, uint16_t phi) {
  for (IRPhiIn& e : phis)
    if (e.phi == phi) return &e;
  return nullptr;
}

const IRLocalRead* find_read(const IRBlock& b, const AstNode* decl) {
  for (const IRLocalRead& r : b.reads)
    if (r.decl == decl) return &r;
  return nullptr;
}

const IRLocal* find_local(const DynArray<IRLocal>& locals, const AstNode* decl) {
  for (const IRLocal& l : locals)
    if (l.decl == decl) return &l;
  return nullptr;
}

void rename(uint16_t& operand, uint16_t from, uint16_t to) {
  if (operand == from) operand = to;
}

}  // namespace

void CodeGen::finishIR() {
  startBlock(exitBlock, funcNode);
  removeUnreachableBlocks();
  fillLocalPhis();
  removeTrivialPhis();
  computeLiveness();
}

// Requires: lowered blocks. Produces: every block but the entry that remains
// placed has a predecessor; removed blocks hold only NOPs and have no edges.
void CodeGen::removeUnreachableBlocks() {
  DynArray<int> dead;
  for (bool firstSweep = true;; firstSweep = false) {
    // Decided before removing, so a block fed only by this sweep's dead blocks
    // waits for the next sweep and its region warns once.
    dead.eraseAll();
    for (int bi = 1; bi < blocks.num; bi++) {
      const IRBlock& b = blocks[bi];
      if (b.preds.num == 0 && (b.next != -1 || b.prev != -1)) dead.push(bi);
    }
    if (dead.num == 0) return;
    for (int bi : dead) removeBlock(bi, firstSweep);
  }
}

void CodeGen::removeBlock(int bi, bool warn) {
  IRBlock& b = blocks[bi];
  bool hadCode = false;
  for (int i = b.start; i < b.start + b.size; i++) {
    hadCode |= instrs[i].op != NOP && instrs[i].op != CLOS;
    instrs[i] = IRInstr{NOP, 0, 0, 0};
  }
  if (hadCode && warn) report_warning(*symbols, b.node, "unreachable code");
  b.size = 0;
  b.start = b.next != -1 ? blocks[b.next].start : instrs.num;
  b.reads.eraseAll();
  for (int s = 0; s < 2; s++) {
    if (b.succ[s] < 0) continue;
    IRBlock& succ = blocks[b.succ[s]];
    int pi = succ.predIndex(bi);
    if (pi >= 0) succ.preds.erase(pi, 1);
    b.succ[s] = -1;
  }
  if (b.prev != -1) blocks[b.prev].next = b.next;
  if (b.next != -1) blocks[b.next].prev = b.prev;
  if (lastPlaced == bi) lastPlaced = b.prev;
  b.next = b.prev = -1;
}

// Requires: unreachable blocks removed. Produces: every "read" register is a
// phi with an incoming value from each predecessor; reads propagate backwards
// until a block that writes the local, creating reads (phis) on the way.
void CodeGen::fillLocalPhis() {
  DynArray<int> work;
  DynArray<int> done;  // per block: how many of its reads were propagated
  done.resize(blocks.num);
  done.zeroFill();
  for (int bi = 0; bi < blocks.num; bi++)
    if (blocks[bi].reads.num) {
      work.push(bi);
      blocks[bi].queued = 1;
    }
  while (work.num) {
    int bi = work.back();
    work.erase(work.num - 1, 1);
    blocks[bi].queued = 0;
    // A block that is its own predecessor may add reads to itself on the way.
    for (int ri = done[bi]; ri < blocks[bi].reads.num; ri++) propagateRead(bi, ri, work);
    done[bi] = blocks[bi].reads.num;
  }
  checkLocalPhis();
}

// Read ri of block bi becomes a phi fed by every predecessor.
void CodeGen::propagateRead(int bi, int ri, DynArray<int>& work) {
  IRLocalRead r = blocks[bi].reads[ri];
  blocks[bi].phiLocals.push(IRLocal{r.decl, r.reg});
  for (IRPred& pred : blocks[bi].preds)
    if (!find_phi(pred.phis, r.reg)) pred.phis.push(IRPhiIn{r.reg, IR_NOREG});
  for (int k = 0; k < blocks[bi].preds.num; k++) {
    uint16_t in = valueAtEnd(blocks[bi].preds[k].block, r, work);
    IRPhiIn* e = find_phi(blocks[bi].preds[k].phis, r.reg);
    if (e->in == IR_NOREG) e->in = in;
  }
}

// The local's register when control leaves block pi: its latest write there,
// or the block's own read of it, made now when missing.
uint16_t CodeGen::valueAtEnd(int pi, const IRLocalRead& r, DynArray<int>& work) {
  IRBlock& p = blocks[pi];
  if (const IRLocal* l = find_local(p.current, r.decl)) return l->reg;
  if (const IRLocalRead* own = find_read(p, r.decl)) return own->reg;
  uint16_t reg = newVReg(regType(r.reg));
  p.reads.push(IRLocalRead{r.decl, r.where, reg});
  if (!p.queued) {
    p.queued = 1;
    work.push(pi);
  }
  return reg;
}

void CodeGen::checkLocalPhis() {
  for (int bi = 0; bi < blocks.num; bi++) {
    IRBlock& b = blocks[bi];
    for (const IRLocalRead& r : b.reads) {
      bool ok = b.preds.num > 0;
      bool onlySelf = true;
      for (IRPred& p : b.preds) {
        IRPhiIn* e = find_phi(p.phis, r.reg);
        if (!e || e->in == IR_NOREG) ok = false;
        else if (e->in != r.reg) onlySelf = false;
      }
      if (ok && !onlySelf) continue;
      NameSlice name = ir_local_name(r.decl);
      reportIR(r.where, "codegen: can't find local value '%.*s' (phi v%d) used in block #%d", name.length, name.chars,
               r.reg, bi);
    }
  }
}

// Requires: phis filled. Renames, inside the phi's own block, every operand
// naming the single outside value c of a trivial phi p to p; the phi stays.
void CodeGen::removeTrivialPhis() {
  for (int bi = 0; bi < blocks.num; bi++) {
    IRBlock& b = blocks[bi];
    if (b.preds.num == 0) continue;
    for (int k = 0; k < b.preds[0].phis.num; k++) {
      uint16_t p = b.preds[0].phis[k].phi;
      uint16_t c = IR_NOREG;
      bool trivial = true;
      for (IRPred& pred : b.preds) {
        IRPhiIn* e = find_phi(pred.phis, p);
        if (!e || e->in == IR_NOREG) trivial = false;
        else if (e->in != p && c != IR_NOREG && e->in != c) trivial = false;
        else if (e->in != p) c = e->in;
      }
      if (!trivial || c == IR_NOREG) continue;
      for (int i = b.start; i < b.start + b.size; i++) {
        IRInstr& in = instrs[i];
        ASSERT(ir_op_valid(in.op));
        IROperands cls = IR_OP_INFO[in.op].operands;
        if (cls == IRO_NONE) continue;
        rename(in.a, c, p);
        if (cls == IRO_AB || cls == IRO_ABC) rename(in.b, c, p);
        if (cls == IRO_ABC) rename(in.c, c, p);
      }
    }
  }
}
