// The IR dump: a function's blocks in placement order, written to the log a
// whole line at a time (the log ends unfinished text before each new line).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cont/qy_dynArray.h"
#include "misc/qy_log.h"
#include "zell/codegenUtil.h"
#include "zell/ptr32.h"
#include "zell/semanticRecords.h"
#include "zell/symbols.h"
#include "zell/zellDebug.h"

namespace {

// Keeps a null pointer away from "%.*s" when a name has no characters, as in the empty NameSlice
// that dumpInstr uses for a node with no file.
const char* chars_or_empty(const NameSlice& s) { return s.chars ? s.chars : ""; }

// A dump line built in parts, logged whole by `end`.
struct DumpLine {
  // Holds no terminating NUL between calls: `num` is the exact length of the text so far.
  DynArray<char> text;

  // Formats twice, first to measure and then to write, so the argument list is copied before the
  // measuring pass consumes it. With 5 characters held, adding " v12" (n = 4) grows the text to
  // 10, writes the NUL at index 9, then shrinks to 9 so that the next part overwrites that NUL.
  __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
      int at = text.num;
      text.resize(at + n + 1);
      vsnprintf(text.data + at, size_t(n + 1), format, args);
      text.resize(at + n);
    }
    va_end(args);
  }
  // Passes the length explicitly because the text is unterminated, and clears it so that one
  // DumpLine can serve several lines in turn, as in dumpBlock.
  void end(const char* tail) {
    debug("%.*s%s", text.num, text.num ? text.data : "", tail);
    text.clear();
  }
};

// The top two bits pick the letter and the low bits give the number: 0x40000003 prints as "x3", or
// ":x3" in second position. Bit 29 marks an unset location, shown as "?" in first position and
// left out in second.
void dump_location(DumpLine& line, uint32_t loc, bool first) {
  static const char* const PLACES = "rxIV";
  if (loc & (1u << 29)) {
    if (first) line.add("?");
    return;
  }
  line.add("%s%c%d", first ? "" : ":", PLACES[loc >> 30], int(loc & 0x3FFFFFFF));
}

void dump_header(const FuncInfo* f) {
  if (!f) return debug("\n=== ???:");
  const AstFunc* fn = f->func;
  if (fn->cls)
    return debug("\n=== METHOD %.*s.%.*s:", fn->cls->name.length, chars_or_empty(fn->cls->name), fn->name.length,
                 chars_or_empty(fn->name));
  debug("\n=== FUNC %.*s:", fn->name.length, chars_or_empty(fn->name));
}

// Needs at least one predecessor, since the first one's list decides which phis are printed. The
// others are matched by phi register rather than by position, and "!!!" stands for a predecessor
// that supplies no input.
void dump_phis(const IRBlock& b) {
  DumpLine line;
  line.add("         pred:");
  for (const IRPred& p : b.preds) line.add(" #%d", p.block);
  line.end("");
  for (const IRPhiIn& phi : b.preds[0].phis) {
    line.add("         PHI v%d = (", phi.phi);
    for (int k = 0; k < b.preds.num; k++) {
      const IRPred& p = b.preds[k];
      const IRPhiIn* e = nullptr;
      for (const IRPhiIn& x : p.phis)
        if (x.phi == phi.phi) e = &x;
      if (k) line.add(", ");
      if (e) line.add("#%d v%d", p.block, e->in);
      else line.add("#%d !!!", p.block);
    }
    line.end(")");
  }
}

void dump_end(const IRBlock& b) {
  if (b.succ[0] == -1) debug("         END");
  else if (b.succ[1] == -1) debug("         J    #%d", b.succ[0]);
  else debug("         B    #%d, #%d", b.succ[1], b.succ[0]);
}

}  // namespace

// Follows the `next` links from the entry block until -1, so block numbers may appear out of
// numeric order. With no blocks there is no entry to start from, and just the header is logged.
void CodeGen::dumpFunction() const {
  dump_header(func);
  if (blocks.num == 0) return;
  for (int bi = IR_ENTRY_BLOCK; bi != -1; bi = blocks[bi].next) dumpBlock(bi);
}

void CodeGen::dumpBlock(int bi) const {
  const IRBlock& b = blocks[bi];
  debug("\nBLOCK #%d:", bi);
  if (b.preds.num) dump_phis(b);
  else if (bi != IR_ENTRY_BLOCK) debug("         !!! UNREACHABLE");
  DumpLine line;
  for (const IREntryValue& e : b.entry) {
    line.add(" v%d=", e.reg);
    dump_location(line, e.loc[0], true);
    dump_location(line, e.loc[1], false);
  }
  line.end(" - IN");
  for (const IRLocalRead& r : b.reads) {
    NameSlice name = ir_local_name(r.decl);
    line.add(" %.*s(%p)=v%d", name.length, chars_or_empty(name), static_cast<const void*>(r.decl), r.reg);
  }
  line.end(" - READ");
  // `d` moves forward only, so discards must be sorted by their block-relative index. With indexes
  // 2, 2, 5, both first entries print after instruction 2 and the third waits for 5. A NOP is not
  // printed, but it keeps its index and its discards still show.
  int d = 0;
  for (int i = 0; i < b.size; i++) {
    const IRInstr& in = instrs[b.start + i];
    if (in.op != NOP) dumpInstr(in, i);
    for (; d < b.discards.num && b.discards[d].index <= i; d++)
      if (b.discards[d].index == i) debug("         discard v%d", b.discards[d].reg);
  }
  dump_end(b);
  for (uint16_t r : b.liveOut) line.add(" v%d", r);
  line.end(" - OUT");
}

void CodeGen::dumpInstr(const IRInstr& in, int index) const {
  // Must come before the table lookup, which the opcode indexes.
  if (!ir_op_valid(in.op)) return debug("%7d  !!! unknown op %d", index, in.op);
  const IROpInfo& info = IR_OP_INFO[in.op];
  const char* m = info.mnemonic;
  uint32_t imm = in.imm();
  switch (info.form) {
    case IRF_BARE: return debug("%7d  %s", index, m);
    case IRF_CLOS: return debug("%7d  %-4s %d", index, m, int32_t(imm));
    case IRF_STORE: return debug("%7d  %-4s [v%d+%d], v%d", index, m, in.a, in.c, in.b);
    case IRF_KILL: return debug("%7d  %-4s [v%d+%d]", index, m, in.a, int32_t(imm));
    case IRF_A: return debug("%7d  %-4s v%d", index, m, in.a);
    case IRF_LOAD: return debug("%7d  %-4s v%d, [v%d+%d]", index, m, in.a, in.b, in.c);
    case IRF_LABEL: return debug("%7d  %-4s v%d, #%d", index, m, in.a, int32_t(imm));
    case IRF_AB: return debug("%7d  %-4s v%d, v%d", index, m, in.a, in.b);
    case IRF_ABC: return debug("%7d  %-4s v%d, v%d, v%d", index, m, in.a, in.b, in.c);
    // The immediate holds the float's bit pattern, so it is copied rather than converted:
    // 0x3F800000 prints as 1.
    case IRF_FLOAT: {
      float f;
      memcpy(&f, &imm, 4);
      return debug("%7d  %-4s v%d, %g", index, m, in.a, double(f));
    }
    case IRF_CINT:
      return debug("%7d  %-4s v%d, %d (%ph)", index, m, in.a, int32_t(imm), unpack_ptr32<const void>(imm));
    case IRF_TEXT: return debug("%7d  %-4s v%d, %p", index, m, in.a, unpack_ptr32<const void>(imm));
    case IRF_IMM: return debug("%7d  %-4s v%d, %d", index, m, in.a, int32_t(imm));
    case IRF_HEX: return debug("%7d  %-4s v%d, %08Xh", index, m, in.a, imm);
    // The text here, and the syntax node below, are read through pointers packed in the
    // instruction, so both must still be alive when the dump runs.
    case IRF_THRW: return debug("%7d  %-4s \"%s\"", index, m, unpack_ptr32<const char>(imm));
    case IRF_SLOC: {
      const AstNode* n = unpack_ptr32<const AstNode>(imm);
      NameSlice path = n->file >= 0 ? symbols->module(n->file).path : NameSlice{};
      return debug("%7d  %-4s \"%.*s\", %d, %d", index, m, path.length, chars_or_empty(path), n->line, n->column);
    }
  }
}

// A function whose generation failed is dumped even when the debug switch is off.
void CodeGen::logIR() const {
  if (irError || zell_debug.dumpIR) dumpFunction();
}
