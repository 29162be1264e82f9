// Liveness: which registers are live on entry to and on exit from every block,
// and after which instruction each dies. It runs backwards from the exit block
// off a worklist until the live sets stop growing. Live sets and entry states
// are kept sorted by register, so every lookup is a binary search and the dump
// lists them in register order.
#include "zell/codegenUtil.h"
#include "zell/diagnostics.h"

namespace {

// The first position whose register is not below reg.
template <class T, class Key>
int lower_bound(const DynArray<T>& a, uint16_t reg, Key key) {
  int lo = 0, hi = a.num;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (key(a[mid]) < reg) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

uint16_t entry_reg(const IREntryValue& e) { return e.reg; }
uint16_t plain_reg(const uint16_t& r) { return r; }

// True when reg was added.
bool insert_reg(DynArray<uint16_t>& set, uint16_t reg) {
  int at = lower_bound(set, reg, plain_reg);
  if (at < set.num && set[at] == reg) return false;
  set.insert(at, 1, &reg);
  return true;
}

// Live registers on the way up through a block: its entry state.
struct LiveScan {
  IRBlock& b;

  void read(uint16_t reg, int index) {
    if (reg == IR_NOREG) return;
    int at = lower_bound(b.entry, reg, entry_reg);
    if (at < b.entry.num && b.entry[at].reg == reg) return;
    IREntryValue e{reg, {IR_LOC_INVALID, IR_LOC_INVALID}};
    b.entry.insert(at, 1, &e);
    b.discards.push(IRDiscard{reg, index});
  }
  void define(uint16_t reg) {
    int at = lower_bound(b.entry, reg, entry_reg);
    if (at < b.entry.num && b.entry[at].reg == reg) b.entry.erase(at, 1);
  }
};

int compare_discards(void*, const void* x, const void* y) {
  auto* a = static_cast<const IRDiscard*>(x);
  auto* b = static_cast<const IRDiscard*>(y);
  if (a->index != b->index) return a->index < b->index ? -1 : 1;
  return int(a->reg) - int(b->reg);
}

}  // namespace

// Requires: the three earlier passes. Produces: entry states (live-in values,
// locations invalid), discard records and live-out sets of every block that
// reaches the exit.
void CodeGen::computeLiveness() {
  if (blocks[exitBlock].preds.num == 0) {
    report_error(*symbols, funcNode, "function doesn't return - infinite loop?");
    return;
  }
  for (IRBlock& b : blocks) b.visited = b.queued = 0;
  DynArray<int> work;
  work.push(exitBlock);
  blocks[exitBlock].queued = 1;
  while (work.num) {
    int bi = work.back();
    work.erase(work.num - 1, 1);
    blocks[bi].queued = 0;
    if (!liveBlock(bi)) continue;
    for (const IRPred& p : blocks[bi].preds) {
      IRBlock& pb = blocks[p.block];
      if (pb.queued) continue;
      pb.queued = 1;
      work.push(p.block);
    }
  }
}

bool CodeGen::liveBlock(int bi) {
  IRBlock& b = blocks[bi];
  bool firstVisit = !b.visited;
  b.visited = 1;
  for (int s : b.succ)
    if (s >= 0)
      for (const IREntryValue& e : blocks[s].entry) insert_reg(b.liveOut, e.reg);
  int oldLiveIn = b.entry.num;
  b.entry.eraseAll();
  b.discards.eraseAll();
  for (uint16_t reg : b.liveOut) b.entry.push(IREntryValue{reg, {IR_LOC_INVALID, IR_LOC_INVALID}});
  LiveScan scan{b};
  for (int i = b.size - 1; i >= 0; i--) {
    const IRInstr& in = instrs[b.start + i];
    if (!ir_op_valid(in.op)) {
      if (firstVisit) report_error(*symbols, b.node, "codegen: unknown instruction in block #%d at %d: %d", bi, i, in.op);
      continue;
    }
    const IROpInfo& info = IR_OP_INFO[in.op];
    if (info.operands == IRO_NONE) continue;
    if (info.defines) scan.define(in.a);
    else scan.read(in.a, i);
    if (info.operands == IRO_AB || info.operands == IRO_ABC) scan.read(in.b, i);
    if (info.operands == IRO_ABC) scan.read(in.c, i);
    if (info.readsVM) scan.read(IR_VM_REG, i);
  }
  b.discards.sort(compare_discards, nullptr);
  for (IRPred& p : b.preds)
    for (const IRPhiIn& e : p.phis) scan.define(e.phi);
  bool again = b.entry.num != oldLiveIn;
  for (IRPred& p : b.preds) {
    IRBlock& pb = blocks[p.block];
    again |= !pb.visited;
    for (const IRPhiIn& e : p.phis)
      if (e.in != IR_NOREG) again |= insert_reg(pb.liveOut, e.in);
  }
  return again;
}
