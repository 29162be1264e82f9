// AsmGen: the back end. It turns a function's SSA IR (the CodeGen it extends)
// into x86-64 machine code through the encoder it owns.
//
// Allocation is local and greedy: a value gets a location when it is defined,
// keeps it until it dies or is moved out of the way, and moves only when a
// register is needed or a call clobbers it. Values stay 32 bits wide; a
// register's upper half is always zero, and moves between registers are 64-bit
// so that the two wide values (a result-area address, a vararg array address)
// move whole. A wide value spills to an 8-byte slot.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "zell/asmgenState.h"
#include "zell/codegenUtil.h"
#include "zell/semanticRecords.h"

struct dasm_State;
struct ZellFuncType;
struct ZellCode;

// One move of a parallel move (edges, a call's vector arguments).
struct EdgeMove {
  RegLoc from, to;
  bool wide;
  bool done;
};

// Where the value that occupied a caller-saved register went for a call.
struct CallRecord {
  RegLoc nr;     // invalid: the register held nothing
  uint16_t reg;  // IR_NOREG for none
};

constexpr int CALLER_SAVED_IREGS = FIRST_CALLEE_SAVED_IREG;  // rax .. r11
constexpr int INT_ARG_REGS = 6;  // allocation indices 1 .. 6: rdi, rsi, rdx, rcx, r8, r9
constexpr int VEC_ARG_REGS = 8;  // xmm0 .. xmm7

// The address of a native function's code; null for a script function.
void* native_code(const AstFunc* f);

class AsmGen : public CodeGen {
 public:
  dasm_State* D = nullptr;
  AsmGenState curState;
  int maxIReg = -1;     // the highest integer allocation index the function used
  int frameUnits = 0;   // the largest unit count of the function's states
  int curInstr = -1;    // the instruction being emitted, for messages
  CallRecord iRecords[CALLER_SAVED_IREGS];
  CallRecord vRecords[MAX_VREG + 1];

  // An encoder with a data section (0) and a code section (1).
  explicit AsmGen(ZellSymbols* s);
  ~AsmGen();

  // Blocks 0 (entry, current) and 1 (exit), registers 0 to 2, an empty state.
  void beginFunction(FuncInfo* f, ClassInfo* c, AstNode* node, uint32_t thisType);

  // Each flags what it returns as used. A full set of registers evicts the
  // first holder in the values map's order.
  RegLoc allocIReg();
  RegLoc allocByteReg() { return allocIReg(); }  // every register has a byte form
  RegLoc allocVReg();
  // The register's locations: an integer register when one is free, else a
  // slot; a dynamic value gets two (tag, payload).
  ValueLocs& allocValue(uint16_t reg);
  // For a value (reg), a register that survives calls when it lives across one.
  RegLoc allocOne(bool wide = false, uint16_t reg = IR_NOREG);
  RegLoc allocIRegFor(uint16_t reg);
  // Marks the values live across a call (IRVReg::acrossCall), after liveness.
  void markCallCrossings();
  // A value bound to a fixed register (a parameter, a call's result) that
  // lives across a call moves to a callee-saved register when one is free.
  void keepAcrossCalls(uint16_t reg);
  void freeLoc(RegLoc l) { curState.setFree(l); }

  void evictIReg(int b);
  // The value in the register moves to a new slot; the register is freed.
  void spillIReg(RegLoc& loc, uint16_t reg);
  void spillVReg(RegLoc& loc, uint16_t reg);
  // A slot location is replaced by a new register (loaded when `load`).
  RegLoc toIReg(RegLoc& loc, uint16_t reg, bool load);
  RegLoc toVReg(RegLoc& loc, uint16_t reg, bool load);
  // The two halves of a dynamic value in adjacent slots, tag below payload.
  void makeAdjacent(ValueLocs& v);

  // The call protocol, in this order around a call:
  // prepareCall empties every caller-saved integer register (rax .. r11) into
  // callee-saved registers or slots, recording where each value went, and
  // loads up to four integer arguments into rdi, rsi, rdx, rcx as one
  // parallel move. The arguments are given as virtual registers (looked up
  // after the evictions) or as locations of no value.
  void prepareCall(std::initializer_list<uint16_t> args);
  void prepareCallLocs(std::initializer_list<RegLoc> args);
  // Spills every value in a vector register, recording where, then loads the
  // vector arguments (virtual registers) into xmm0 upwards.
  void saveVRegs(std::initializer_list<uint16_t> args);
  // After the call: the caller-saved integer registers are free except rax
  // when the call returns an integer word; vector registers from firstFreeV
  // are free; the arguments' bytes are popped.
  void callDone(int intResults, int firstFreeV, int poppedBytes);
  // Every recorded value returns to its register.
  void restoreAfterCall();

  // The value's entry in the current state; a missing one is fatal.
  ValueLocs& valueOf(uint16_t reg);
  bool isWide(uint16_t reg) const { return vregs[reg].wide; }
  static bool isRefCountedType(uint32_t type);

  // Compile errors (with the error flag) for a location not flagged as used,
  // for two values sharing a location, for a held location not flagged.
  void checkUsed(const char* name, std::initializer_list<RegLoc> locs);
  void verifyState(const char* name);

  // Moves between locations of a value: 64-bit between integer registers, the
  // width of the value to and from slots.
  void emitMove(RegLoc dst, RegLoc src, bool wide);
  int32_t slotDisp(RegLoc slot) const { return slot.i + curState.stackOffset; }

  void reportAsm(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Emission (asmgenFrame.cpp, asmgenBlocks.cpp, asmgenOps.cpp).
  // Test state of the last TEST/TSTI/CIS: 0 none, 1 always false, 2 always
  // true, 3 true when the condition testCC holds.
  int testState = 0;
  int testCC = 0;
  // A compare whose flags its TEST uses directly (no register is set).
  uint16_t fusedCompare = IR_NOREG;
  int fusedCC = 0;
  const AstNode* curPos = nullptr;  // the current source position (block or SLOC)
  uint32_t lockedIRegs = 0;         // operands of the instruction being emitted: never evicted
  uint32_t lockedVRegs = 0;
  // Argument registers PREP filled with values that only serve the call:
  // locked from PREP to the call, so no scratch or eviction takes them.
  uint32_t argIRegs = 0;
  uint32_t argVRegs = 0;

  // A fresh PC label.
  int newLabel();
  // The PC label of a constant of the data section, one per distinct content.
  int constLabel(const uint32_t* words, int n);
  int textLabel(const char* text);
  // A text of the given bytes (NULs included), stored with a NUL after them.
  int textLabel(const char* bytes, int32_t length);
  // Puts the constants and texts made since the last flush into section 0.
  void flushConstants();

  // Finishes the current function: the IR passes, the body emitted into a
  // capture, then the prologue, the body and the epilogue at entryLabel.
  // False after an error (the IR is then in the log).
  bool genFunction(int entryLabel);
  // Lowers a script function (entry, body) and finishes it at entryLabel.
  bool genScriptFunction(FuncInfo* f, int entryLabel);
  void emitBlocks();
  // The dispatch thunk of a function at its FUNC_LABEL_DISPATCH, calling the
  // body label or the native code. False after a compile error.
  bool genDynamicDispatch(FuncInfo* f);
  // The whole compile context as one program; null after any error (the
  // context's error count tells why). The caller owns the result.
  ZellCode* generate();
  // The closure wrapper of a function at its FUNC_LABEL_CLOSURE.
  void genClosureWrapper(FuncInfo* f);
  // A class's instance creation (called with the VM, returns the instance)
  // and release (called with the instance) at the given labels.
  bool genNewInst(ClassInfo* c, int label);
  bool genFreeInst(ClassInfo* c, int label);
  // The run-time type word of a compile-time one: a function type becomes its
  // ZellFuncType* | 1, a class or an instance type its ZellClassDesc* | 2 or 3.
  uint32_t runtimeTypeWord(uint32_t type);
  ZellFuncType* getFuncType(const FuncType* ft);
  // The run-time error sequence for a constant message at the current position.
  void emitThrow(const char* message);
  // The run-time error of the entry's stack check, at the function's position.
  void emitStackOverflow(int label);
  // Releases a dying value and frees its locations.
  void destroyValue(uint16_t reg);
  // Drops one reference of the object in the location (inline; a call of the
  // runtime's release at zero).
  void dropRef(RegLoc l);
  // Calls a runtime entry point with rsp 16-aligned; the arguments are in place.
  void emitRuntimeCall(const void* entry);

 private:
  struct Const {
    uint32_t words[4];
    int n;
    int label;
  };
  struct Text {
    const char* text;
    int32_t length;
    int label;
  };
  DynArray<Const> consts;
  DynArray<Text> texts;
  int flushedConsts = 0, flushedTexts = 0;
  int pcLabels = 0;
  struct FuncTypeEntry {
    const FuncType* type;
    ZellFuncType* record;
  };
  DynArray<FuncTypeEntry> funcTypes;  // records made, owned until handed to a ZellCode
  // IR positions named in the code (under the code-labels switch), for the name table.
  struct CodeName {
    int label;
    char name[32];
  };
  DynArray<CodeName> codeNames;
  // A label here named by the format, when the function keeps its positions.
  void nameHere(const char* format, int a, int b);
  bool ownsFuncTypes = true;

  // The pieces of emitBlocks.
  void emitInstr(const IRInstr& in, int index);
  bool emitBlock(int bi);
  bool emitBlockEnd(int bi);
  bool edge(int from, int to);
  void resolveMoves(EdgeMove* moves, int n);
  void releaseDead(int index);
  // One more reference to the object whose address is in the location.
  void addRefAt(RegLoc l);
  // One more owner of the dynamic value at the two locations.
  void copyDynamicAt(RegLoc tag, RegLoc payload);
  // The pieces of generate (asmgenGenerate.cpp).
  struct Program;
  void makeClassDescs(Program& p);
  void fillClassDescs(Program& p);
  void putDescriptors(Program& p);
  void putGlobalRoutines(Program& p);
  void fillCode(Program& p, void* block, uint32_t size);
  // Class routines (asmgenClass.cpp) and their heap cells (asmgenObjects.cpp).
  uint16_t constInt(uint32_t value);
  uint16_t callHook(void* hook, uint16_t arg, bool result);
  void emitObject(const IRInstr& in);
  // Dispatch thunks (asmgenDispatch.cpp).
  bool dispatchParam(int32_t entry, char kind, int32_t disp);
  bool dispatchConvert(int index, uint32_t type, int32_t disp);
  bool dispatchDefault(const AstNode* def, uint32_t type, int32_t disp);
  bool dispatchResult(uint32_t type);
  void dispatchNewString(const struct AstStrAtom* s);
  void storeSlot(int32_t disp, uint32_t low, uint32_t high);
  void callDispatchRuntime(const void* entry);
  // Operand helpers: the register holding a value (loaded into a temporary
  // when it sits in a slot), a result bound to a fresh register.
  int intOperand(uint16_t reg);
  int vecOperand(uint16_t reg);
  int payloadOperand(uint16_t reg);  // a dynamic value's payload
  RegLoc tempIReg();
  RegLoc tempVReg();
  void freeTemps();
  uint32_t tempIRegs = 0, tempVRegs = 0;
  bool madeCall = false;     // the body calls out: the frame keeps rsp 16-aligned
  bool resultIsPhi = false;  // the result register is a phi of the exit block
  // A result that is no phi of the exit (a dynamic result's area address)
  // lives until the exit, whatever the liveness says.
  bool keepsResult(uint16_t reg) const { return reg != IR_NOREG && reg == resultReg && !resultIsPhi; }
  RegLoc defineInt(uint16_t reg);
  RegLoc defineVec(uint16_t reg);
  void bind(uint16_t reg, RegLoc r, RegLoc rv = RegLoc());
  void lock(RegLoc l);
  void emitIntOp(const IRInstr& in);
  void emitDivision(const IRInstr& in);
  void emitShift(const IRInstr& in);
  void emitVecOp(const IRInstr& in);
  void emitFloor(int x);
  void emitCompare(const IRInstr& in);
  // After a compare's flags: the bool result, or nothing when the next
  // instruction is its only use, a TEST (asmgenFlow.cpp).
  void setCondition(const IRInstr& in, int cc);
  bool fusesWithTest(const IRInstr& in) const;
  // The block the walk emits next; a jump to it is left out.
  int nextToEmit() const;
  void jumpUnlessNext(int block);
  void emitStringCompare(const IRInstr& in);
  void emitConvert(const IRInstr& in);
  void emitTest(const IRInstr& in);
  void emitSetb(const IRInstr& in);
  void emitGet(const IRInstr& in);
  // Call sequences (asmgenCalls.cpp).
  void emitCallStep(const IRInstr& in);
  void checkCallAlignment();
  // The reserved integer argument register a pass names.
  RegLoc argRegister(const IRInstr& in);
  // The value moves into memory for good (a dynamic's halves adjacent); its slot.
  RegLoc toMemory(uint16_t reg);
  void passDynamic(uint16_t reg, RegLoc to);
  // PREP (asmgenPrep.cpp).
  void prepareArgs();
  int sequenceCall() const;
  int argTarget(uint16_t reg, uint16_t op, int call) const;
  bool deadBy(uint16_t reg, int index) const;
  bool calleeStaysInRax(uint16_t reg, int call) const;
  bool onlyAnArgument(uint16_t reg, uint16_t op, int call) const;
  void openVarargs(const IRInstr& in);
  void closeVarargs();
  void emitDispatch(const IRInstr& in);
  // The open call's argument area: reserved at its first stack argument,
  // removed after the call (returns its bytes).
  void reserveArgArea();
  int32_t releaseArgArea();
  int32_t argArea = 0;
  int varargCount = -1;  // values of the open variadic array; -1 none open
  RegLoc varargArray;
  void emitRefAdd(int r);
  void emitLoad(const IRInstr& in);
  void emitStore(const IRInstr& in);
  // Dynamic values in memory (asmgenDynamic.cpp).
  enum CopyTo {
    COPY_TO_PAYLOAD,  // the value's own payload location
    COPY_TO_FIELD,    // [obj + disp + 4]
    COPY_TO_STACK,    // [rsp + disp + 4]
  };
  // The copy of the dynamic value reg: a counted payload gains a reference,
  // a boxed one gets a new box, whose payload word goes to `to`.
  void emitDynamicCopy(uint16_t reg, CopyTo to, uint16_t obj = 0, int32_t disp = 0);
  void loadWord(RegLoc to, int base, int32_t disp);
  void storeWord(int base, int32_t disp, RegLoc from);
  void emitLoadDynamic(const IRInstr& in);
  void emitStoreDynamic(const IRInstr& in);
  void emitKillDynamic(const IRInstr& in);
  void emitSetDynamic(const IRInstr& in);
  // I2D, F2D, V2D; D2I, D2F, D2V, DRAW (asmgenDynamicConvert.cpp).
  void emitToDynamic(const IRInstr& in);
  void emitFromDynamic(const IRInstr& in);
  // ORTP, CDEQ (asmgenDynamicParts.cpp).
  void emitTagUnion(const IRInstr& in);
  void emitDynamicEquals(const IRInstr& in);
  // NEWT, NEWA, TNEW, TSET, TGET, APND, AIND (asmgenContainers.cpp).
  void emitNewContainer(const IRInstr& in);
  void emitTableStore(const IRInstr& in);
  void emitTableGet(const IRInstr& in);
  void emitAppend(const IRInstr& in);
  void emitElementAddress(const IRInstr& in);
  // An address into an object keeps the object alive: an array whose last use
  // was AIND, or a native instance whose last use loaded its native object's
  // pointer, is released only once the address is dead too.
  struct AddressHold {
    uint16_t address, owner;
  };
  DynArray<AddressHold> addressHolds;
  bool heldByAddress(uint16_t reg, const DynArray<uint16_t>& dying);
  // A run-time error unless the value (a reference) is non-null.
  void emitNullCheck(uint16_t reg, const char* message);
  // A run-time error unless the bool a runtime call just returned is true.
  void emitFailureCheck(const char* message);
  // CSTR, CCAT, D2S (asmgenStrings.cpp).
  void emitString(const IRInstr& in);
  RegLoc slotFor(uint32_t type, bool wide);
  // Frees a location; a wide value's slot is two units.
  void freeValueLoc(RegLoc l, bool wide);
  void emptyCallerSaved();
  // Moves each source to its integer register at once (exchanges break cycles).
  void parallelLoad(const RegLoc* srcs, const bool* wide, int n);
  // One half of a dynamic value moves to the given slot, already flagged used.
  void moveHalf(RegLoc& half, RegLoc to);
};

// The x86-64 register of an integer allocation index.
inline int x86_reg(RegLoc l) { return IREG_X86[l.i]; }
