// Compiled closures to bytes and back (sq_writeclosure, sq_readclosure).
//
// Layout, in the machine's byte order: the tag "SQIR", the format version and the
// sizes of SQChar, SQInteger and SQFloat; then the main function; then "TAIL".
// A function is its name and source, its counts, its call line, its flags, its
// instructions as stored, its literals, parameters, captured variables, locals,
// line table and line starts, then its nested functions in the same form. A value is a one-byte kind and its
// payload (strings: length and bytes).
//
// Bytes read back are outside input: every count is bounded by what the reader
// actually delivers, and each function is verified before it is used, so that
// no instruction can name a register, literal, captured variable, nested
// function or jump target outside what its function has.
#include <cstring>

#include "sqapi.h"
#include "sqopcodes.h"

namespace {

const char kTag[4] = {'S', 'Q', 'I', 'R'};
const char kTail[4] = {'T', 'A', 'I', 'L'};
// The layout carries no field descriptions, so any change to what Writer emits needs a new number
// here; otherwise older bytes would be read under the wrong layout.
const uint32_t kVersion = 2;
const SQInteger kMaxDepth = 200;         // nested functions
const SQInteger kMaxRegisters = 60000;   // as the compiler allows
const SQInteger kMaxString = 1 << 26;

// These numbers are stored in the stream. Reordering them or inserting one in the middle changes
// the meaning of bytes already written.
enum ValueKind : uint8_t { VK_NULL, VK_INTEGER, VK_FLOAT, VK_BOOL, VK_STRING };

struct BadBytes {};  // thrown by the reader, caught at the API boundary

// ---- writing

struct Writer {
  SQWRITEFUNC write;
  SQUserPointer up;
  // Cleared by the first short write and not set again. Later output is then dropped, so callers
  // need to test it only once, at the end.
  bool ok = true;

  void bytes(const void* p, SQInteger n) {
    if (ok && n > 0 && write(up, const_cast<void*>(p), n) != n) ok = false;
  }
  void i32(SQInteger v) { bytes(&v, sizeof(v)); }
  void u8(uint8_t v) { bytes(&v, 1); }
  // false for a value a compiled function cannot hold as a literal
  bool value(const SQObject& o) {
    switch (o._type) {
      case OT_NULL: u8(VK_NULL); return true;
      case OT_INTEGER: u8(VK_INTEGER); i32(_integer(o)); return true;
      case OT_FLOAT: u8(VK_FLOAT); bytes(&_float(o), sizeof(SQFloat)); return true;
      case OT_BOOL: u8(VK_BOOL); u8(_integer(o) ? 1 : 0); return true;
      case OT_STRING:
        u8(VK_STRING);
        i32(_string(o)->_len);
        bytes(_stringval(o), _string(o)->_len);
        return true;
      default: return false;
    }
  }
  // The order of fields here must match Reader::proto exactly. The result reports values that have
  // no stored form; stream failures are tracked apart from it, in `ok`.
  bool proto(const SQFunctionProto* f) {
    bool good = value(f->_name) && value(f->_sourcename);
    for (SQInteger n : {f->_instructions.size(), f->_literals.size(), f->_functions.size(), f->_parameters.size(),
                        f->_outervalues.size(), f->_localvarinfos.size(), f->_lineinfos.size(),
                        f->_linestarts.size()})
      i32(n);
    i32(f->_callline);
    i32(f->_ndefaultparams);
    i32(f->_stacksize);
    u8(f->_bgenerator ? 1 : 0);
    u8(f->_varparams ? 1 : 0);
    for (const SQInstruction& i : f->_instructions) bytes(&i, sizeof(i));
    // Once `good` is false the remaining values are skipped, which leaves the output incomplete.
    // That is acceptable because sq_writeclosure then returns an error and writes no tail.
    for (const SQObjectPtr& o : f->_literals) good = good && value(o);
    for (const SQObjectPtr& o : f->_parameters) good = good && value(o);
    for (const SQOuterVarInfo& ov : f->_outervalues) {
      u8(ov.fromLocal ? 1 : 0);
      i32(ov.src);
      good = good && value(ov.name);
    }
    for (const SQLocalVarInfo& lv : f->_localvarinfos) {
      good = good && value(lv.name);
      i32(lv.pos);
      i32(lv.startOp);
      i32(lv.endOp);
    }
    for (const SqVec<SQLineInfo>* table : {&f->_lineinfos, &f->_linestarts}) {
      for (const SQLineInfo& li : *table) {
        i32(li.line);
        i32(li.op);
      }
    }
    // Nested functions come last and recurse, so each one is written whole inside its parent.
    for (const SQObjectPtr& child : f->_functions) good = good && proto(_funcproto(child));
    return good;
  }
};

// ---- reading

struct Reader {
  SQVM* v;
  SQREADFUNC read;
  SQUserPointer up;

  void bytes(void* p, SQInteger n) {
    if (n > 0 && read(up, p, n) != n) throw BadBytes();
  }
  SQInteger i32() {
    SQInteger x;
    bytes(&x, sizeof(x));
    return x;
  }
  uint8_t u8() {
    uint8_t x;
    bytes(&x, 1);
    return x;
  }
  // Refuses negative counts but sets no upper limit. A huge count is harmless to memory by itself:
  // lists grow one element at a time, each element consumes at least one byte, and the first short
  // read throws.
  SQInteger count() {
    SQInteger n = i32();
    if (n < 0) throw BadBytes();
    return n;
  }
  SQObjectPtr value() {
    switch (u8()) {
      case VK_NULL: return SQObjectPtr();
      case VK_INTEGER: return SQObjectPtr(i32());
      case VK_FLOAT: {
        SQFloat f;
        bytes(&f, sizeof(f));
        return SQObjectPtr(f);
      }
      case VK_BOOL: return SQObjectPtr::fromBool(u8() != 0);
      case VK_STRING: {
        SQInteger len = count();
        if (len > kMaxString) throw BadBytes();
        SqVec<SQChar> text;
        // A length of 5000 is read as 4096 and then 904 bytes, so a false length costs at most one
        // extra block before the short read throws.
        for (SQInteger n = 0; n < len; n += 4096) {  // grows only as far as bytes arrive
          SQInteger part = len - n < 4096 ? len - n : 4096;
          text.resize(size_t(n + part));
          bytes(text.data() + n, part);
        }
        return SQObjectPtr(v->_ss->newString(text.data(), len));
      }
      default: throw BadBytes();
    }
  }
  // For names that must be strings. A function's own name and source go through value() instead,
  // so null is accepted there.
  SQObjectPtr string() {
    SQObjectPtr s = value();
    if (s._type != OT_STRING) throw BadBytes();
    return s;
  }
  SQObjectPtr proto(SQInteger depth);
};

SQObjectPtr Reader::proto(SQInteger depth) {
  // The main function has depth 0, so 200 levels below it are accepted and the next is refused.
  // This bounds the recursion here and also that of the Verifier, which walks the same tree.
  if (depth > kMaxDepth) throw BadBytes();
  SQFunctionProto* f = new SQFunctionProto();
  // Takes hold of the function before the first read, so that a throw from any read below also
  // releases the half-built function.
  SQObjectPtr ref(f);
  f->_name = value();
  f->_sourcename = value();
  // Declarators are evaluated from left to right, which keeps these reads in stream order. As
  // arguments of a single call their order would not be fixed.
  SQInteger ninstr = count(), nlit = count(), nfunc = count(), nparam = count(), nouter = count(),
            nlocal = count(), nline = count(), nstart = count();
  f->_callline = i32();
  f->_ndefaultparams = count();
  f->_stacksize = count();
  f->_bgenerator = u8() != 0;
  f->_varparams = u8() != 0;
  for (SQInteger n = 0; n < ninstr; n++) {
    SQInstruction i;
    bytes(&i, sizeof(i));
    f->_instructions.push_back(i);
  }
  for (SQInteger n = 0; n < nlit; n++) f->_literals.push_back(value());
  for (SQInteger n = 0; n < nparam; n++) f->_parameters.push_back(string());
  // Not stored but derived: a function with variable parameters gets -1, any other gets its
  // parameter count.
  f->_exactargs = f->_varparams ? -1 : nparam;
  for (SQInteger n = 0; n < nouter; n++) {
    SQOuterVarInfo ov;
    ov.fromLocal = u8() != 0;
    // Read as a count so that it cannot be negative; Verifier::outer tests only the upper end.
    ov.src = count();
    ov.name = string();
    f->_outervalues.push_back(ov);
  }
  for (SQInteger n = 0; n < nlocal; n++) {
    SQLocalVarInfo lv;
    lv.name = string();
    lv.pos = count();
    lv.startOp = i32();
    lv.endOp = i32();
    f->_localvarinfos.push_back(lv);
  }
  auto lines = [&](SqVec<SQLineInfo>& table, SQInteger count) {
    for (SQInteger n = 0; n < count; n++) {
      SQLineInfo li;
      li.line = i32();
      li.op = i32();
      table.push_back(li);
    }
  };
  lines(f->_lineinfos, nline);
  lines(f->_linestarts, nstart);
  for (SQInteger n = 0; n < nfunc; n++) f->_functions.push_back(proto(depth + 1));
  return ref;
}

// ---- verifying

// What the dispatch loop takes for granted of a compiled function.
struct Verifier {
  const SQFunctionProto* f;
  SQInteger n;  // instructions

  bool reg(SQInteger r) const { return r >= 0 && r < f->_stacksize; }
  // Tests a run of registers by its end. With a stack size of 10, a run from 7 may hold 3
  // registers but not 4.
  bool regs(SQInteger first, SQInteger count) const { return count >= 0 && first + count <= f->_stacksize; }
  bool lit(SQInteger k) const { return k < SQInteger(f->_literals.size()); }
  bool name(SQInteger k) const { return lit(k) && f->_literals[size_t(k)]._type == OT_STRING; }
  bool outer(SQInteger o) const { return o < SQInteger(f->_outervalues.size()); }
  // A flag in x decides whether the operand indexes the literals or the registers, so the bound
  // has to be chosen the same way.
  bool rkb(const SQInstruction& i) const { return (i.x & SQ_XK_B) ? lit(i.b) : reg(i.b); }
  bool rkc(const SQInstruction& i) const { return (i.x & SQ_XK_C) ? lit(i.c) : reg(i.c); }
  // Jumps count from the following instruction: at pc 5 an offset of -3 leads to 3, and 0 leads to
  // 6. The sum is made in 64 bits so that it cannot wrap back into range.
  bool target(SQInteger pc, const SQInstruction& i) const {
    int64_t t = int64_t(pc) + 1 + sq_sbx(i);
    return t >= 0 && t < n;
  }
  // Answers false past the end, so callers may ask about pc + 1 even at the last instruction.
  bool isOp(SQInteger pc, SQOpcode op) const { return pc < n && f->_instructions[size_t(pc)].op == op; }

  bool instruction(SQInteger pc) const {
    const SQInstruction& i = f->_instructions[size_t(pc)];
    switch (SQOpcode(i.op)) {
      case OP_LOADK: return reg(i.a) && lit(i.b);
      case OP_LOADNULLS: return regs(i.a, i.b);
      case OP_LOADINT: case OP_LOADBOOL: case OP_LOADROOT: case OP_NEWTABLE: case OP_NEWARRAY:
      case OP_GETBASE: case OP_CLOSE: case OP_THROW:
        return reg(i.a);
      case OP_MOVE: case OP_NOT: case OP_NEG: case OP_BNOT: case OP_TYPEOF: case OP_CLONE: case OP_RESUME:
        return reg(i.a) && reg(i.b);
      case OP_GETOUTER: return reg(i.a) && outer(i.b);
      case OP_SETOUTER: return outer(i.a) && reg(i.b);
      case OP_APPEND: return reg(i.a) && rkb(i);
      case OP_NEWSLOT: case OP_SET: return reg(i.a) && rkb(i) && rkc(i);
      // With SQ_X_SELF set, the register after the target must exist as well.
      case OP_GET: return reg(i.a) && reg(i.b) && rkc(i) && (!(i.x & SQ_X_SELF) || reg(i.a + 1));
      case OP_DELETE: return reg(i.a) && reg(i.b) && rkc(i);
      case OP_GETVAR: return reg(i.a) && name(i.c) && (!i.x || reg(i.a + 1));
      case OP_SETVAR: return name(i.b) && rkc(i);
      case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_BAND: case OP_BOR: case OP_BXOR:
      case OP_SHL: case OP_SHR: case OP_USHR: case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT:
      case OP_GE: case OP_CMP3:
        return reg(i.a) && rkb(i) && rkc(i);
      case OP_IN: return reg(i.a) && rkb(i) && reg(i.c);
      case OP_INSTANCEOF: return reg(i.a) && reg(i.b) && reg(i.c);
      case OP_JMP: return target(pc, i);
      case OP_JZ: case OP_JNZ: case OP_POSTFOREACH: case OP_PUSHTRAP: return reg(i.a) && target(pc, i);
      // The comparison code sits above the low two bits of x. Execution continues at pc + 2 when
      // the comparison holds, so an instruction must exist there. The JMP's own target is tested
      // when the loop in function() reaches it.
      case OP_JCMP:  // the JMP after it is taken when the comparison fails
        return reg(i.a) && rkb(i) && (i.x >> 2) <= SQ_JCMP_NE && isOp(pc + 1, OP_JMP) && pc + 2 < n;
      // The index is tested before the child is fetched. The registers from c on must cover the
      // child's default parameters, whose number only the child knows.
      case OP_CLOSURE: {
        if (!reg(i.a) || i.b >= f->_functions.size()) return false;
        const SQFunctionProto* child = _funcproto(f->_functions[i.b]);
        return regs(i.c, child->_ndefaultparams);
      }
      // Covers c + 1 registers from b: with b = 4 and c = 2 these are 4 to 6, so the stack size
      // must be at least 7. The result register is tested only when the low bit of x is clear.
      case OP_CALL: return regs(i.b, i.c + 1) && ((i.x & 1) || reg(i.a));
      case OP_TAILCALL: return regs(i.b, i.c + 1) && isOp(pc + 1, OP_RETURN);
      case OP_RETURN: case OP_YIELD: return !i.x || reg(i.a);
      case OP_FOREACH: return regs(i.a, 4) && target(pc, i);
      case OP_POPTRAP: return true;
      case OP_NEWCLASS: return reg(i.a) && (!(i.x & 1) || reg(i.b)) && (!(i.x & 2) || reg(i.c));
      case OP_NEWMEMBER: return reg(i.a) && regs(i.b, 3);
      case OP_COUNT: return false;
    }
    // Reached by an opcode number that matches no case. The switch has no default, so a new opcode
    // is refused until it gets a case of its own.
    return false;
  }

  // The captured variables of a nested function name this function's registers or captures.
  bool captures(const SQFunctionProto* child) const {
    for (const SQOuterVarInfo& ov : child->_outervalues)
      if (ov.fromLocal ? !reg(ov.src) : !outer(ov.src)) return false;
    return true;
  }

  // The function's overall shape is tested first because the instruction tests measure against it,
  // the stack size above all.
  bool function() const {
    SQInteger nparams = SQInteger(f->_parameters.size());
    if (f->_stacksize < 1 || f->_stacksize > kMaxRegisters || nparams < 1) return false;
    if (nparams + (f->_varparams ? 1 : 0) > f->_stacksize) return false;
    // The first parameter can have no default, so a function with 3 parameters may have at most 2.
    if (f->_ndefaultparams > nparams - 1) return false;
    if (n < 1 || f->_instructions[size_t(n - 1)].op != OP_RETURN) return false;  // no running off the end
    for (SQInteger pc = 0; pc < n; pc++)
      if (!instruction(pc)) return false;
    for (const SQLocalVarInfo& lv : f->_localvarinfos)
      if (!reg(lv.pos)) return false;
    // A child's captures are tested against this function, which supplies them; the rest of the
    // child is then verified against its own sizes.
    for (const SQObjectPtr& child : f->_functions)
      if (!captures(_funcproto(child)) || !verify(_funcproto(child))) return false;
    return true;
  }

  static bool verify(const SQFunctionProto* f) { return Verifier{f, SQInteger(f->_instructions.size())}.function(); }
};

}  // namespace

SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up) {
  SQObjectPtr& o = stk(v, -1);
  if (o._type != OT_CLOSURE) return sq_type_error(v, o, "closure");
  SQClosure* c = _closure(o);
  // The format stores the names and origins of captured variables but not their values, so a
  // closure that holds any cannot be restored.
  if (!c->_outervalues.empty()) return v->errorReturn("cannot serialize a closure with free variables");
  Writer w{writef, up};
  uint32_t version = kVersion;
  // The fourth byte is written as 0 and is not compared on reading.
  uint8_t sizes[4] = {sizeof(SQChar), sizeof(SQInteger), sizeof(SQFloat), 0};
  w.bytes(kTag, 4);
  w.bytes(&version, sizeof(version));
  w.bytes(sizes, 4);
  if (!w.proto(c->proto())) return v->errorReturn("cannot serialize this function");
  w.bytes(kTail, 4);
  if (!w.ok) return v->errorReturn("io error");
  return SQ_OK;
}

// Nothing is pushed until the whole stream has been read and verified. On success the new closure
// is on top of the stack.
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up) {
  Reader r{v, readf, up};
  SQObjectPtr proto;
  SQRESULT res = sq_api_guard(v, [&] {
    try {
      char tag[4], tail[4];
      uint32_t version;
      uint8_t sizes[4];
      r.bytes(tag, 4);
      r.bytes(&version, sizeof(version));
      r.bytes(sizes, 4);
      // Must come before the function is read, since every later field depends on these widths.
      if (memcmp(tag, kTag, 4) != 0 || version != kVersion || sizes[0] != sizeof(SQChar) ||
          sizes[1] != sizeof(SQInteger) || sizes[2] != sizeof(SQFloat))
        throw BadBytes();
      proto = r.proto(0);
      r.bytes(tail, 4);
      if (memcmp(tail, kTail, 4) != 0) throw BadBytes();
      const SQFunctionProto* f = _funcproto(proto);
      // The closure made below is given neither captured values nor defaults, so a main function
      // that expects either is refused.
      if (!f->_outervalues.empty() || f->_ndefaultparams != 0 || !Verifier::verify(f)) throw BadBytes();
    } catch (const BadBytes&) {
      v->raise("invalid or truncated bytecode");
    }
  });
  if (SQ_FAILED(res)) return res;
  v->push(SQObjectPtr(new SQClosure(v->_ss, _funcproto(proto))));
  return SQ_OK;
}
