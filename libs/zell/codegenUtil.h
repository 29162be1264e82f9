// CodeGen: the builder of one function's SSA intermediate representation.
//
// A function is basic blocks over one shared array of 8-byte instructions, each
// block a contiguous slice of it, laid out in placement order (the order of the
// machine code later). Values live in numbered virtual registers, each defined
// once; phis sit on block entries as the keys of the predecessors' phi maps.
// Locals are not registers of their own: the lowering records per block which
// register holds a local's latest value ("current") and which register stands
// for its value on entry ("read"); fillLocalPhis turns the reads into phis.
//
// Instructions are appended to the open current block. An instruction added
// to a block that is not the last in the array opens eight slots (the rest NOP
// filler that insertAt can reuse), so later blocks move up as a whole instead
// of one slot at a time. Every pass skips NOPs and runs off worklists, never
// recursion, so a huge script costs memory, not stack.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_staticArray.h"
#include "zell/asmgenState.h"
#include "zell/ast.h"
#include "zell/irOps.h"
#include "zell/tokens.h"

class ZellSymbols;
struct FuncInfo;
struct ClassInfo;
struct FuncType;

constexpr uint16_t IR_NOREG = 0xFFFF;
constexpr uint16_t IR_VM_REG = 0;     // the VM pointer
constexpr uint16_t IR_BP_REG = 1;     // the frame base
constexpr uint16_t IR_THIS_REG = 2;   // this, or the closure
constexpr int IR_ENTRY_BLOCK = 0;
constexpr int IR_EXIT_BLOCK = 1;
// The last register number below "none"; making it reports the limit.
constexpr int IR_MAX_VREG = 0xFFFE;
// A location word of the back end before it assigns one (bit 29 set).
constexpr uint32_t IR_LOC_INVALID = 0x3FFFFFFF;

// 8 bytes: op, a, then either b and c or one 32-bit immediate over both.
struct IRInstr {
  uint16_t op;
  uint16_t a;
  uint16_t b;
  uint16_t c;

  uint32_t imm() const { return uint32_t(b) | uint32_t(c) << 16; }
  void setImm(uint32_t v) {
    b = uint16_t(v);
    c = uint16_t(v >> 16);
  }
};
static_assert(sizeof(IRInstr) == 8);

struct IRVReg {
  uint32_t type;  // static type word; 0 for no script value
  uint8_t flag;   // 1: made to hold a literal constant
  uint8_t wide;   // 1: a 64-bit stack address (a result area, a vararg array)
  uint8_t acrossCall;  // the back end's: 1 when live across a call
  uint8_t pad;
};
static_assert(sizeof(IRVReg) == 8);

struct IRPhiIn {
  uint16_t phi;
  uint16_t in;  // IR_NOREG until set
};

// One incoming edge: recorded once, when the predecessor ends.
struct IRPred {
  int32_t block;
  DynArray<IRPhiIn> phis;  // in the order the phis were added
};

struct IRLocalRead {
  AstNode* decl;   // VARDECL or FUNCPARAM
  AstNode* where;  // where it is first read in the block
  uint16_t reg;    // its value on entry: a phi
};

struct IRLocal {
  AstNode* decl;
  uint16_t reg;
};

// A value live on block entry, with its two location words (tag or only
// location, payload) for the back end.
struct IREntryValue {
  uint16_t reg;
  uint32_t loc[2];
};

struct IRDiscard {
  uint16_t reg;
  int32_t index;  // within the block: the instruction after which it dies
};

struct IRBlock {
  int32_t start = -1;  // -1 until placed
  int32_t size = 0;    // slots, NOP filler included
  int32_t succ[2] = {-1, -1};  // succ[0] -1: open; succ[1] taken when the condition holds
  int32_t next = -1;   // placement chain
  int32_t prev = -1;
  AstNode* node = nullptr;  // source position
  DynArray<IRPred> preds;
  DynArray<IRLocalRead> reads;
  DynArray<IRLocal> current;
  DynArray<IRLocal> phiLocals;  // phi register -> its local, filled by fillLocalPhis
  DynArray<IREntryValue> entry;  // sorted by register
  DynArray<IRDiscard> discards;  // sorted by index, then register
  DynArray<uint16_t> liveOut;    // sorted
  uint8_t visited = 0;
  uint8_t queued = 0;  // on a pass's worklist
  // The back end's: the code label, 0 no edge seen / 1 entry state known /
  // 2 emitted, and the allocation state on entry (fixed by the first edge).
  uint8_t emitFlag = 0;
  int32_t label = -1;
  AsmGenState state;

  bool placed() const { return start != -1; }
  int predIndex(int block) const;
};

// A value of an expression as it leaves one block.
struct RValueBranch {
  int32_t block;
  uint16_t reg;
};
// At most four branches, of pairwise different static types.
using RValue = StaticArray<RValueBranch, 4>;

enum : uint32_t {
  LV_NONE = 0,
  LV_LOCAL = 1,
  LV_OWN_OUTER = 2,
  LV_RESERVED3 = 3,
  LV_MEMBER = 4,
  LV_ELEMENT = 5,
  LV_ENCLOSING_OUTER = 6,
  LV_RESERVED7 = 7,
};

// A storage place: the kind in the top 3 bits of kindBlock, the block in which
// the place is valid in the low 29.
struct LValue {
  uint32_t kindBlock;
  uint32_t type;
  AstNode* decl;          // kinds 1, 2, 3
  NameSlice member;       // kind 4
  uint16_t object;        // kinds 4, 5
  uint16_t index;         // kind 5
  int32_t outerIndex;     // kind 6
  uint32_t objectType;    // kind 4: the type the object is seen as (CodeGen::objectType)

  uint32_t kind() const { return kindBlock >> 29; }
  int32_t block() const { return int32_t(kindBlock & 0x1FFFFFFF); }
  void setBlock(int32_t b) { kindBlock = (kindBlock & 0xE0000000u) | uint32_t(b); }
  static uint32_t pack(uint32_t kind, int32_t block) { return kind << 29 | uint32_t(block); }
};
using LValueList = StaticArray<LValue, 4>;

class CodeGen {
 public:
  ZellSymbols* symbols;
  FuncInfo* func = nullptr;
  ClassInfo* cls = nullptr;
  AstNode* funcNode = nullptr;  // position of function-level messages
  DynArray<IRInstr> instrs;
  DynArray<IRBlock> blocks;
  DynArray<IRVReg> vregs;
  int32_t curBlock = -1;
  int32_t exitBlock = IR_EXIT_BLOCK;
  int32_t lastPlaced = -1;
  uint16_t resultReg = IR_NOREG;
  bool irError = false;

 protected:
  void reportIR(const AstNode* node, const char* format, ...) __attribute__((format(printf, 3, 4)));

 public:

  explicit CodeGen(ZellSymbols* s) : symbols(s) {}
  CodeGen(const CodeGen&) = delete;
  CodeGen& operator=(const CodeGen&) = delete;

  // Empties the arrays and starts a function: blocks 0 (entry, current) and 1
  // (exit, unplaced), registers 0 to 2 (`thisType` for register 2).
  void beginIR(FuncInfo* f, ClassInfo* c, AstNode* node, uint32_t thisType);

  int newBlock();
  void startBlock(int bi, AstNode* node);
  void setCurBlock(int bi);
  uint16_t newVReg(uint32_t type, uint8_t flag = 0);
  uint32_t regType(uint16_t r) const { return vregs[r].type; }

  IRInstr* emit(IRInstr in);
  IRInstr* emit(IROp op, uint16_t a) { return emit(IRInstr{op, a, 0, 0}); }
  IRInstr* emit(IROp op, uint16_t a, uint16_t b) { return emit(IRInstr{op, a, b, 0}); }
  IRInstr* emit(IROp op, uint16_t a, uint16_t b, uint16_t c) { return emit(IRInstr{op, a, b, c}); }
  IRInstr* emitImm(IROp op, uint16_t a, uint32_t imm);
  // The immediate is the packed address of a low record (text, pool node).
  IRInstr* emitPtr(IROp op, uint16_t a, const void* p);
  void insertAt(int at, IRInstr in);

  void jump(int target);
  void branch(int tb, int fb);
  void addPhi(uint16_t phi, int pred, uint16_t in);

  // Conversions of an r-value to one static type (codegenConvert.cpp); each
  // gives one register in the block current on return, IR_NOREG for none.
  // An explicit cast may truncate a float to int.
  uint16_t castTo(uint32_t target, const RValue& v, AstNode* node, bool explicitCast);
  uint16_t toBool(const RValue& v, AstNode* node);
  uint16_t toInt(const RValue& v, AstNode* node, bool explicitCast);
  uint16_t toFloat(const RValue& v, AstNode* node);
  uint16_t toVec4f(const RValue& v, AstNode* node);
  uint16_t toString(const RValue& v, AstNode* node);
  uint16_t toDynamic(const RValue& v, AstNode* node);
  // To a closure of the given function type, or of any when it is null.
  uint16_t castToClosure(const RValue& v, AstNode* node, const FuncType* type);
  // The bool result of the run-time subclass test of an instance (true for null).
  uint16_t genIsSub(uint16_t v, const AstClass* c);

  // Lowering of expressions (codegenExpr.cpp) and statements (codegenStmt.cpp).
  void genRValue(RValue& out, AstNode* node);
  // The condition's truth tested (TEST) at the end of the current block.
  void genCond(AstNode* cond);
  void genStatement(AstNode* node);
  // The end of the body, reached without a return: the exit with the zero of
  // the return type.
  void genEndOfBody();
  // An assignable place lowered into one record per branch of its object
  // (codegenLValue.cpp); the value of one record, and a store into it (the
  // value already of the place's type; `declaring` for `:=`).
  void genLValue(LValueList& out, AstNode* node);
  uint16_t fetchLValue(const LValue& lv, AstNode* node);
  void storeLValue(const LValue& lv, uint16_t v, bool declaring, AstNode* node);
  int breakTarget = -1, continueTarget = -1;

  // Binds the current function's parameters (and its result-area address or
  // VM) at the entry block; returns the 8-byte slots of its stack area.
  int genFuncEntry();

  uint16_t getLocalValue(AstNode* decl, uint32_t type, AstNode* where);
  void setLocalValue(AstNode* decl, uint16_t reg);
  // A local's value and its store, through its outer box when a closure
  // captures it (codegenOuter.cpp).
  uint16_t fetchVar(AstNode* decl, uint32_t type, AstNode* where);
  void storeVar(AstNode* decl, uint16_t value, AstNode* where);

  void addBranchValue(RValue& list, RValueBranch bv, AstNode* node);
  void addLValue(LValueList& list, const LValue& lv, AstNode* node);

  // The passes, in the order the back end runs them (codegenPasses.cpp,
  // codegenLiveness.cpp).
  void removeUnreachableBlocks();
  void fillLocalPhis();
  void removeTrivialPhis();
  void computeLiveness();
  // Places the exit block last and runs the four passes.
  void finishIR();

  // The dump (codegenDump.cpp).
  void dumpFunction() const;
  void dumpInstr(const IRInstr& in, int index) const;
  // The dump when the function failed, or always under the debug switch.
  void logIR() const;

  IRBlock& block(int bi) { return blocks[bi]; }

 private:
  void placeAt(int p, IRInstr in);
  void moveLaterBlocks(int bi, int by);
  void removeBlock(int bi, bool warn);
  void joinInto(int nb, int from);
  bool sameLValue(const LValue& a, const LValue& b) const;
  // Pieces of the expression and statement lowering.
  uint16_t constReg(uint32_t type, uint32_t word);
  void addValue(RValue& out, uint16_t reg, AstNode* node);
  // An int or float register widened to float or vec4f.
  uint16_t widen(uint16_t r, uint32_t to);
  void genNameRef(RValue& out, AstNameRef* n);
  // Every place the node lowers to, fetched in its block.
  void fetchEach(RValue& out, AstNode* node);
  // Calls and function values (codegenCall.cpp). genCall gives the result
  // register (none for a void function: an unset one), IR_NOREG after an error.
  void genCallExpr(RValue& out, struct AstCall* c);
  void genTypeCall(RValue& out, struct AstCall* c, uint32_t type);
  // A call of a dynamic value; false after an error.
  bool genDynamicCall(RValue& out, struct AstCall* c, uint16_t callee);
  void genFuncValue(RValue& out, AstFunc* f, AstNode* node);
  // Captured variables and closures (codegenOuter.cpp). outerBox gives the
  // box of a captured declaration as the current function reaches it.
  bool isCaptured(const AstNode* decl) const;
  uint16_t outerBox(AstNode* decl, AstNode* where);
  uint16_t newOuterBox(uint32_t type, uint16_t value);
  void boxCapturedParams();
  void genClosureValue(RValue& out, AstFunc* f, AstNode* node);
  // A runtime entry called by address with the VM and one argument.
  uint16_t callRuntime(const void* fn, uint16_t arg, uint32_t resultType);
  // A new instance of the class; its constructor, when it declares one, runs
  // with the arguments.
  void genNewInstance(RValue& out, struct AstCall* c, AstClass* cls);
  void genMethodCall(RValue& out, struct AstCall* c, struct AstIndexOp* callee);
  // The type an object's members are looked up in: the static type of its
  // expression when that is a class (an upcast keeps the subclass's register),
  // else its register's.
  uint32_t objectType(uint16_t obj, const AstNode* expr);
  // The descriptor of the object's method (a plain word) and its type, or
  // IR_NOREG when the object, seen as objType, has no such method.
  uint16_t fetchMethod(uint16_t obj, uint32_t objType, NameSlice name, AstNode* node, const FuncType** type);
  uint16_t arrayMethod(NameSlice name, AstNode* node, const FuncType** type);
  // The run-time error message at node when reg is zero (a null reference);
  // the current block continues with a non-zero one.
  void throwIfZero(uint16_t reg, AstNode* node, const char* message);
  uint16_t genCall(ParserList<AstNode*> args, const FuncType* ft, uint16_t callee, uint16_t thisReg, AstNode* node);
  bool genArith(RValue& out, TokenKind k, uint16_t l, uint16_t r, AstNode* node);
  // Operations with a dynamic operand (codegenDynamic.cpp).
  bool genDynamicArith(RValue& out, TokenKind k, uint16_t l, uint16_t r, AstNode* node);
  uint16_t genDynamicEquals(uint16_t l, uint16_t r, AstNode* node);
  uint16_t genDynamicRelational(bool lt, uint16_t l, uint16_t r, AstNode* node);
  void genDynamicNegation(RValue& out, uint16_t v, AstNode* node);
  // A type test closing the current block: its true block is started, its
  // false block returned.
  int openTest(IROp op, uint16_t tested, uint32_t mask, AstNode* node);
  // An operand read as type t: widened, or a dynamic one converted with a check.
  uint16_t armOperand(uint16_t r, uint32_t t);
  // Bools of several open blocks joined in a phi (one is returned as it is).
  uint16_t joinBools(const RValueBranch* arms, int n, AstNode* node);
  // Table and array constructors (codegenContainers.cpp), foreach (codegenForeach.cpp).
  void genTableCtor(RValue& out, struct AstTableCtor* t);
  void genArrayCtor(RValue& out, struct AstArrayCtor* a);
  void genForeach(struct AstForeach* f);
  void genForeachArray(struct AstForeach* f, uint16_t array);
  void genForeachBody(struct AstForeach* f, uint16_t key, uint16_t value, int exit, int next);
  uint16_t genCompare(TokenKind k, uint16_t l, uint16_t r, AstNode* node);
  void genBinOp(RValue& out, AstBinOp* b);
  void genLogical(RValue& out, AstBinOp* b);
  void genUnary(RValue& out, AstUnary* u);
  void genIncDec(RValue& out, AstUnary* u);
  // Storage places (codegenLValue.cpp).
  void nameLValue(LValueList& out, struct AstNameRef* n);
  void indexLValue(LValueList& out, struct AstIndexOp* n);
  AstField* fieldOf(uint32_t objType, NameSlice name, AstNode* node, bool storing);
  uint16_t fieldBase(uint16_t obj, AstNode* node);
  uint16_t tableKey(const LValue& lv);
  uint16_t fetchMember(const LValue& lv, AstNode* node);
  uint16_t fetchElement(const LValue& lv, AstNode* node);
  void storeMember(const LValue& lv, uint16_t v, bool declaring, AstNode* node);
  void storeElement(const LValue& lv, uint16_t v, bool declaring, AstNode* node);
  void continueInNewBlock(AstNode* node);
  // A load or store of a value of the type at [base + disp]; a store releases
  // the old value first unless the place is fresh.
  uint16_t loadAt(uint16_t base, uint16_t disp, uint32_t type);
  void storeAt(uint16_t base, uint16_t disp, uint16_t v, uint32_t type, bool fresh);
  void genAssign(AstAssign* a);
  void genVarDecl(AstVarDecl* v);
  // A new register of the type holding its zero: null, 0, 0.0 or a zero vector.
  uint16_t zeroValue(uint32_t type);
  void genReturn(AstReturn* r);
  void genLoop(AstNode* cond, AstNode* body, AstNode* step, bool isDo);
  // The conversion frame and the conversion of one register of another type.
  using ConvertOne = uint16_t (CodeGen::*)(uint16_t r, AstNode* node, bool flag);
  uint16_t convertEach(const RValue& list, uint32_t target, AstNode* node, ConvertOne one, bool flag);
  uint16_t boolOf(uint16_t r, AstNode* node, bool);
  uint16_t instanceOf(uint16_t r, AstNode* node, bool explicitCast);
  uint16_t checkedInstance(uint16_t r, AstNode* node, bool explicitCast, int fail, const char* error);
  uint16_t nullOf(uint16_t r, AstNode* node, bool);
  uint16_t intOf(uint16_t r, AstNode* node, bool explicitCast);
  uint16_t floatOf(uint16_t r, AstNode* node, bool);
  uint16_t vec4fOf(uint16_t r, AstNode* node, bool);
  uint16_t stringOf(uint16_t r, AstNode* node, bool);
  uint16_t dynamicOf(uint16_t r, AstNode* node, bool);
  uint16_t closureOf(uint16_t r, AstNode* node, bool);
  uint32_t castTarget = RST_CLOSURE;  // the closure or class type castTo converts to
  // fillLocalPhis's steps.
  void propagateRead(int bi, int ri, DynArray<int>& work);
  uint16_t valueAtEnd(int pi, const IRLocalRead& r, DynArray<int>& work);
  void checkLocalPhis();
  // computeLiveness's per-block step; true when the block's predecessors must be revisited.
  bool liveBlock(int bi);
  void dumpBlock(int bi) const;
};

// The opcode of an arithmetic or bitwise operator at the width of type t; NOP for none.
IROp arith_op(TokenKind k, uint32_t t);

// The name of a VARDECL or FUNCPARAM, "?" for any other declaration.
NameSlice ir_local_name(const AstNode* decl);

// The function that declares a VARDECL or FUNCPARAM; null for any other node.
FuncInfo* ir_decl_owner(const AstNode* decl);

// The load and the store of a value of static type t.
IROp ir_load_op(uint32_t t);
IROp ir_store_op(uint32_t t);
