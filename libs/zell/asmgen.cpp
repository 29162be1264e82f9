/*
 * Tracks where each SSA value of the function being emitted lives, and emits the moves when a
 * value has to change place. curState holds both the value-to-location map and the used flags, and
 * a move has to update the two together. The allocators flag a free register or evict an unlocked
 * holder. Around a call, prepareCall or prepareCallLocs, then saveVRegs, empty the registers and
 * log the moves in iRecords and vRecords; callDone then frees the registers and restoreAfterCall
 * plays the records back. Broken internal rules end in fatal or, through reportAsm, in a compile
 * error.
 */
#include "zell/asmgen.h"

#include <cstdarg>

#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "zell/diagnostics.h"
#include "zell/encoder/encoder.h"
#include "zell/funcType.h"

AsmGen::AsmGen(ZellSymbols* s) : CodeGen(s) {
  dasm_init(&D, 2);
  ASSERT(D!=nullptr);
  dasm_setup(D);
  for (CallRecord& r : iRecords) r = {RegLoc(), IR_NOREG};
  for (CallRecord& r : vRecords) r = {RegLoc(), IR_NOREG};
}

AsmGen::~AsmGen() {
  dasm_free(D);
  if (ownsFuncTypes)
    for (const FuncTypeEntry& e : funcTypes) dlfree(e.record);
}

void AsmGen::beginFunction(FuncInfo* f, ClassInfo* c, AstNode* node, uint32_t thisType) {
  beginIR(f, c, node, thisType);
  curState = AsmGenState();
  maxIReg = -1;
  frameUnits = 0;
  curInstr = -1;
  varargCount = -1;
  argIRegs = argVRegs = 0;
  addressHolds.eraseAll();
}

void AsmGen::reportAsm(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // An error raised outside a block is placed at the function's node; without a node that has a
  // file, the position is file -1, 0:0.
  const AstNode* node = curBlock >= 0 ? blocks[curBlock].node : funcNode;
  bool placed = node && node->file >= 0;
  print_diagnostic(*symbols, DIAG_ERROR, placed ? node->file : -1, placed ? node->line : 0,
                   placed ? node->column : 0, format, args);
  va_end(args);
  irError = true;
}

ValueLocs& AsmGen::valueOf(uint16_t reg) {
  ValueLocs* v = curState.findValue(reg);
  if (!v) fatal("failed ASSERT(it!=curState.values.end()) for v%d", reg);
  return *v;
}

// Takes the lowest free index. With none free, it walks the values and evicts the first register
// that is not locked, so an operand of the current instruction is not pulled away.
RegLoc AsmGen::allocIReg() {
  for (int i = 0; i <= MAX_IREG; i++) {
    if (curState.isIRegUsed(i)) continue;
    RegLoc r(i, IREG);
    curState.setUsed(r);
    if (i > maxIReg) maxIReg = i;
    return r;
  }
  for (const ValueLocs& v : curState.values)
    for (RegLoc held : {v.r, v.rv}) {
      if (!held.isValid() || held.p != IREG || (lockedIRegs >> held.i & 1)) continue;
      evictIReg(held.i);
      // The eviction cleared the flag and rewrote the value's location; held is a copy that still
      // names the register, which is claimed again here.
      curState.setUsed(held);
      return held;
    }
  ASSERT(false);
  return RegLoc();
}

RegLoc AsmGen::allocVReg() {
  for (int i = 0; i <= MAX_VREG; i++) {
    if (curState.isVRegUsed(i)) continue;
    RegLoc r(i, VREG);
    curState.setUsed(r);
    return r;
  }
  for (ValueLocs& v : curState.values) {
    if (!v.r.isValid() || v.r.p != VREG || (lockedVRegs >> v.r.i & 1)) continue;
    // Copied first, because spillVReg overwrites v.r with the slot.
    RegLoc held = v.r;
    spillVReg(v.r, v.reg);
    curState.setUsed(held);
    return held;
  }
  ASSERT(false);
  return RegLoc();
}

// Probes for a free register before asking for one, so that with all registers taken the new value
// goes to a slot instead of evicting another.
RegLoc AsmGen::allocOne(bool wide, uint16_t reg) {
  for (int i = 0; i <= MAX_IREG; i++)
    if (!curState.isIRegUsed(i)) return reg == IR_NOREG ? allocIReg() : allocIRegFor(reg);
  return wide ? curState.allocDSlot() : curState.allocISlot();
}

ValueLocs& AsmGen::allocValue(uint16_t reg) {
  ValueLocs* old = curState.findValue(reg);
  if (old && old->r.isValid()) {
    reportAsm("asmgen: v%d is already allocated at #%d:%d", reg, curBlock, curInstr);
    return *old;
  }
  curState.addValue(reg);
  RegLoc r = allocOne(isWide(reg), reg);
  RegLoc rv = regType(reg) == RST_DYNAMIC ? allocOne(false, reg) : RegLoc();
  ValueLocs& v = valueOf(reg);
  v.r = r;
  v.rv = rv;
  return v;
}

RegLoc AsmGen::slotFor(uint32_t type, bool wide) {
  if (type == RST_FLOAT) return curState.allocISlot();
  if (type == RST_VEC4F) return curState.allocVSlot();
  return wide ? curState.allocDSlot() : curState.allocISlot();
}

void AsmGen::freeValueLoc(RegLoc l, bool wide) {
  curState.setFree(l);
  // The location names only the lower unit: a wide value at slot 8 also occupies slot 12, which
  // would stay flagged without this.
  if (wide && l.p == ISTK) curState.setFree(RegLoc(l.i + 4, ISTK));
}

// Moves the value in register b to a free register, or to a slot when none is left. A register
// that is flagged but held by no value, such as a scratch, keeps its flag and contents.
void AsmGen::evictIReg(int b) {
  if (!curState.isIRegUsed(b)) return;
  for (ValueLocs& v : curState.values) {
    RegLoc* loc = v.r == RegLoc(b, IREG) ? &v.r : v.rv == RegLoc(b, IREG) ? &v.rv : nullptr;
    if (!loc) continue;
    bool wide = loc == &v.r && isWide(v.reg);
    RegLoc to;
    for (int i = 0; i <= MAX_IREG && !to.isValid(); i++)
      if (!curState.isIRegUsed(i)) to = allocIReg();
    if (!to.isValid()) to = wide ? curState.allocDSlot() : curState.allocISlot();
    emitMove(to, *loc, wide);
    // restoreAfterCall uses this record to bring the value back; callee-saved registers keep their
    // contents over a call and need none.
    if (b < CALLER_SAVED_IREGS) iRecords[b] = {to, v.reg};
    *loc = to;
    curState.setFree(RegLoc(b, IREG));
    return;
  }
}

void AsmGen::spillIReg(RegLoc& loc, uint16_t reg) {
  // Only the first location of a value can be wide; the payload half of a dynamic value moves as
  // 32 bits.
  bool wide = loc == valueOf(reg).r && isWide(reg);
  RegLoc to = slotFor(RST_INT, wide);
  emitMove(to, loc, wide);
  curState.setFree(loc);
  loc = to;
}

void AsmGen::spillVReg(RegLoc& loc, uint16_t reg) {
  RegLoc to = slotFor(regType(reg) == RST_FLOAT ? RST_FLOAT : RST_VEC4F, false);
  emitMove(to, loc, false);
  curState.setFree(loc);
  loc = to;
}

// With load false the register's contents are undefined, which suits only a value about to be
// overwritten.
RegLoc AsmGen::toIReg(RegLoc& loc, uint16_t reg, bool load) {
  if (loc.p == IREG) return loc;
  bool wide = loc == valueOf(reg).r && isWide(reg);
  // The slot is still flagged here, so a spill caused by this allocation cannot land on it before
  // it is read.
  RegLoc r = allocIReg();
  if (load) emitMove(r, loc, wide);
  freeValueLoc(loc, wide);
  loc = r;
  return r;
}

RegLoc AsmGen::toVReg(RegLoc& loc, uint16_t reg, bool load) {
  if (loc.p == VREG) return loc;
  if (loc.p != VSTK && loc.p != ISTK) fatal("failed ASSERT(old.p==VSTK || old.p==ISTK) for v%d", reg);
  RegLoc r = allocVReg();
  if (load) emitMove(r, loc, false);
  curState.setFree(loc);
  loc = r;
  return r;
}

void AsmGen::moveHalf(RegLoc& half, RegLoc to) {
  emitMove(to, half, false);
  curState.setFree(half);
  half = to;
}

// Puts the tag at n and the payload at n + 4, moving as little as possible: nothing if they
// already fit, one half if the unit beside the other is free, else both into a new pair. With the
// tag at slot 8, unit 3 (byte 12) is the one tested.
void AsmGen::makeAdjacent(ValueLocs& v) {
  if (!v.r.isValid()) fatal("failed ASSERT(p.r .isValid())");
  if (!v.rv.isValid()) fatal("failed ASSERT(p.rv.isValid())");
  if (v.r.p == ISTK && v.rv == RegLoc(v.r.i + 4, ISTK)) return;
  if (v.r.p == ISTK && !curState.isUnitUsed(v.r.i / 4 + 1)) {
    RegLoc above(v.r.i + 4, ISTK);
    curState.setUsed(above);
    return moveHalf(v.rv, above);
  }
  // The test for at least 4 keeps a payload in unit 0 from asking for unit -1.
  if (v.rv.p == ISTK && v.rv.i >= 4 && !curState.isUnitUsed(v.rv.i / 4 - 1)) {
    RegLoc below(v.rv.i - 4, ISTK);
    curState.setUsed(below);
    return moveHalf(v.r, below);
  }
  RegLoc pair = curState.allocDSlot();
  moveHalf(v.r, pair);
  moveHalf(v.rv, RegLoc(pair.i + 4, ISTK));
}

// The switch key packs both location kinds, two bits each. Pairs with no case, such as an integer
// register and a vector register, are fatal. The wide flag matters only between a register and a
// slot; a 32-bit load clears the register's upper half.
void AsmGen::emitMove(RegLoc dst, RegLoc src, bool wide) {
  if (dst == src) return;
  auto slot = [&](RegLoc l) { return slotDisp(l); };
  switch (dst.p << 2 | src.p) {
    case IREG << 2 | IREG: dasm_put(D, 3, MOV_QQ, x86_reg(dst), x86_reg(src)); return;
    case IREG << 2 | ISTK: dasm_put(D, 4, wide ? MOV_QM : MOV_RM, x86_reg(dst), R_SP, slot(src)); return;
    case ISTK << 2 | IREG: dasm_put(D, 4, wide ? MOV_MQ : MOV_MR, R_SP, slot(dst), x86_reg(src)); return;
    case VREG << 2 | VREG: dasm_put(D, 3, MOVAPS_XX, dst.i, src.i); return;
    case VREG << 2 | ISTK: dasm_put(D, 4, MOVSS_XM, dst.i, R_SP, slot(src)); return;
    // An aligned move faults unless the address is a multiple of 16, so a vector slot's offset
    // plus stackOffset must keep rsp-relative addresses aligned.
    case VREG << 2 | VSTK: dasm_put(D, 4, MOVAPS_XM, dst.i, R_SP, slot(src)); return;
    case ISTK << 2 | VREG: dasm_put(D, 4, MOVSS_MX, R_SP, slot(dst), src.i); return;
    case VSTK << 2 | VREG: dasm_put(D, 4, MOVAPS_MX, R_SP, slot(dst), src.i); return;
    case ISTK << 2 | ISTK: {
      // Through a scratch register; the slots' values are untouched by it.
      RegLoc t = allocIReg();
      emitMove(t, src, wide);
      emitMove(dst, t, wide);
      curState.setFree(t);
      return;
    }
  }
  fatal("asmgen: no move from %08X to %08X", src.word(), dst.word());
}

void AsmGen::emptyCallerSaved() {
  for (CallRecord& r : iRecords) r = {RegLoc(), IR_NOREG};
  // All are reserved before the first eviction. Otherwise a value leaving index 0 could land in a
  // free index 3 and move again when 3 is emptied, leaving the record of 0 with a stale location.
  for (int b = 0; b < CALLER_SAVED_IREGS; b++) curState.setUsed(RegLoc(b, IREG));
  // Reserved again after each eviction, so no value moves into another of them.
  for (int b = 0; b < CALLER_SAVED_IREGS; b++) {
    evictIReg(b);
    curState.setUsed(RegLoc(b, IREG));
  }
}

void AsmGen::prepareCall(std::initializer_list<uint16_t> args) {
  ASSERT(args.size()<=4);
  emptyCallerSaved();
  RegLoc srcs[4];
  bool wide[4];
  int n = 0;
  for (uint16_t reg : args) {
    const ValueLocs& v = valueOf(reg);
    if (!v.r.isValid()) fatal("failed ASSERT(it->second.r.isValid()) for v%d", reg);
    srcs[n] = v.r;
    wide[n++] = isWide(reg);
  }
  parallelLoad(srcs, wide, n);
}

// Since no value owns these locations, the evictions leave them where they are, even in a
// caller-saved register. That is how a source can sit in another argument's target register.
void AsmGen::prepareCallLocs(std::initializer_list<RegLoc> args) {
  ASSERT(args.size()<=4);
  emptyCallerSaved();
  RegLoc srcs[4];
  bool wide[4] = {};
  int n = 0;
  for (RegLoc l : args) srcs[n++] = l;
  ASSERT(n==0 || srcs[0].isValid());
  parallelLoad(srcs, wide, n);
}

// Loads an argument once no other pending argument still reads its target. Sources {rsi, rdi} for
// targets {rdi, rsi} block each other: one exchange of rdi and rsi fills the first, the second's
// source is renamed to rsi, and its move then vanishes as a move to itself.
void AsmGen::parallelLoad(const RegLoc* srcs, const bool* wide, int n) {
  RegLoc from[4];
  bool done[4] = {};
  for (int k = 0; k < n; k++) {
    from[k] = srcs[k];
    if (from[k].p != IREG && from[k].p != ISTK) fatal("failed ASSERT(false): argument %d at %08X", k, from[k].word());
  }
  // Argument k goes to allocation index k + 1 (rdi, rsi, rdx, rcx).
  for (int left = n; left > 0;) {
    bool progress = false;
    for (int k = 0; k < n; k++) {
      if (done[k]) continue;
      RegLoc to(k + 1, IREG);
      bool blocked = false;
      for (int j = 0; j < n; j++)
        if (j != k && !done[j] && from[j] == to) blocked = true;
      if (blocked) continue;
      emitMove(to, from[k], wide[k]);
      done[k] = true;
      left--;
      progress = true;
    }
    if (progress) continue;
    // Only cycles among registers are left: exchange one step of a cycle.
    for (int k = 0; k < n; k++) {
      if (done[k]) continue;
      RegLoc to(k + 1, IREG);
      // With no progress, each pending target is also a pending source, so the sources are a
      // permutation of the targets: all are registers and no two arguments share one. The exchange
      // therefore destroys nothing still needed.
      dasm_put(D, 3, XCHG_QQ, x86_reg(to), x86_reg(from[k]));
      for (int j = 0; j < n; j++)
        if (!done[j] && from[j] == to) from[j] = from[k];
      done[k] = true;
      left--;
      break;
    }
  }
}

void AsmGen::saveVRegs(std::initializer_list<uint16_t> args) {
  ASSERT(args.size()<=8);
  for (CallRecord& r : vRecords) r = {RegLoc(), IR_NOREG};
  for (ValueLocs& v : curState.values) {
    if (!v.r.isValid() || v.r.p != VREG) continue;
    RegLoc old = v.r;
    if (old.i > MAX_VREG) fatal("failed ASSERT(old.i<=MAX_VREG)");
    spillVReg(v.r, v.reg);
    vRecords[old.i] = {v.r, v.reg};
  }
  // Every value now sits outside the vector registers, so the arguments can be loaded one after
  // another without overwriting a later source.
  int x = 0;
  for (uint16_t reg : args) {
    RegLoc to(x++, VREG);
    curState.setUsed(to);
    emitMove(to, valueOf(reg).r, false);
  }
}

void AsmGen::callDone(int intResults, int firstFreeV, int poppedBytes) {
  // With an integer result rax stays flagged, so nothing is allocated over it before the caller
  // binds it.
  for (int b = intResults >= 1 ? 1 : 0; b < CALLER_SAVED_IREGS; b++) curState.setFree(RegLoc(b, IREG));
  for (int x = firstFreeV; x <= MAX_VREG; x++) curState.setFree(RegLoc(x, VREG));
  // Slot addresses are rsp-relative: slot 16 with 8 bytes pushed is at rsp + 24, and at rsp + 16
  // again once they are popped.
  curState.stackOffset -= poppedBytes;
}

// Must follow callDone. A result still in a register that has a record would be overwritten, so it
// has to be moved out first. A recorded value must still exist and must not have moved since, or
// this is fatal.
void AsmGen::restoreAfterCall() {
  auto restore = [&](CallRecord& er, RegLoc reg) {
    if (!er.nr.isValid()) return;
    ValueLocs& v = valueOf(er.reg);
    RegLoc* loc = v.r == er.nr ? &v.r : &v.rv;
    if (*loc != er.nr) fatal("failed ASSERT(it->second.r==er.nr) for v%d", er.reg);
    bool wide = loc == &v.r && isWide(er.reg);
    emitMove(reg, er.nr, wide);
    freeValueLoc(er.nr, wide);
    curState.setUsed(reg);
    *loc = reg;
    // Clearing the record makes a second restore do nothing.
    er = {RegLoc(), IR_NOREG};
  };
  for (int b = 0; b < CALLER_SAVED_IREGS; b++) restore(iRecords[b], RegLoc(b, IREG));
  for (int x = 0; x <= MAX_VREG; x++) restore(vRecords[x], RegLoc(x, VREG));
}

bool AsmGen::isRefCountedType(uint32_t type) {
  switch (RST_PTYPE(type)) {
    case RSTP_FUNCTION: {
      const FuncType* f = rst_pointer<FuncType>(type);
      // A function type counts references only when it has a class or captured outers.
      return f->cls || !f->outers.empty();
    }
    case RSTP_CLASS: return false;
    case RSTP_INSTANCE: return true;
  }
  switch (type) {
    case RST_STRING:
    case RST_ARRAY:
    case RST_TABLE:
    case RST_CLOSURE:
    case RST_INSTANCE:
    case RST_OUTER:
      return true;
    case RST_VOID:
    case RST_NULL:
    case RST_BOOL:
    case RST_INT:
    case RST_FLOAT:
    case RST_VEC4F:
    case RST_ENTITYID:
    case RST_FUNCTION:
    case RST_CLASS:
    // Whether a dynamic value holds a reference depends on its tag at run time, so the static
    // answer is no.
    case RST_DYNAMIC:
      return false;
  }
  ASSERT(false);
  return false;
}

namespace {

// The letter of a place in the checks' messages, and whether the state flags it.
char place_letter(RegLoc l) { return "rxIV"[l.p]; }

bool flagged(const AsmGenState& s, RegLoc l) {
  switch (l.p) {
    case IREG: return s.isIRegUsed(l.i);
    case VREG: return s.isVRegUsed(l.i);
    case ISTK: return s.isUnitUsed(l.i / 4);
    default:
      // A vector slot covers four 4-byte units, and all four must be flagged.
      for (int u = l.i / 4; u < l.i / 4 + 4; u++)
        if (!s.isUnitUsed(u)) return false;
      return true;
  }
}

}  // namespace

void AsmGen::checkUsed(const char* name, std::initializer_list<RegLoc> locs) {
  for (RegLoc l : locs)
    if (l.isValid() && !flagged(curState, l))
      reportAsm("asmgen(%s): %c%d is not marked as used in #%d", name, place_letter(l), int(l.i), curBlock);
}

void AsmGen::verifyState(const char* name) {
  const DynArray<ValueLocs>& vs = curState.values;
  for (int a = 0; a < vs.num; a++) {
    for (RegLoc l : {vs[a].r, vs[a].rv}) {
      if (!l.isValid()) continue;
      if (!flagged(curState, l))
        reportAsm("asmgen(%s): %c%d (v%d) is not marked as used in #%d", name, place_letter(l), int(l.i), vs[a].reg,
                  curBlock);
      // Starting after a reports each clashing pair once.
      for (int b = a + 1; b < vs.num; b++)
        if (vs[b].r == l || vs[b].rv == l)
          reportAsm("asmgen(%s): v%d and v%d both use reg %08X in #%d", name, vs[a].reg, vs[b].reg, l.word(),
                    curBlock);
    }
  }
}
