// Dispatch thunks: a function called with its arguments as dynamic values
// (the DISP sequence). The frame when called: [rbp+16] the caller's result
// area, +24 `this`, +32 the VM, +40 the argument count, from +48 one 8-byte
// slot per argument. Each argument is converted into a staging area shaped
// like the function's own call (stack area, integer registers, vector
// registers), the registers are loaded from it, the function is called and
// its result is written into the area as a dynamic value.
#include <cstring>

#include "zell/asmgen.h"
#include "zell/asmgenRuntime.h"
#include "zell/diagnostics.h"
#include "zell/encoder/encoder.h"
#include "zell/runtime/zellValue.h"
#include "zell/semanticRecords.h"

namespace {

constexpr int32_t DD_AREA = 16, DD_COUNT = 40, DD_ARGS = 48;
constexpr int32_t DD_VM = 32;
constexpr int32_t INT_STAGE_BYTES = INT_ARG_REGS * 8;
constexpr int32_t VEC_STAGE_BYTES = VEC_ARG_REGS * 16;

// The run-time errors of a parameter type's conversion: a rejected tag, a
// mismatched class or signature (null when the check cannot fail).
struct ArgErrors {
  const char* badType;
  const char* mismatch;
};

// False means the type can't be a parameter here, which dispatchConvert reports; true with both
// messages null means the conversion needs no check after it.
bool arg_errors(uint32_t type, ArgErrors* e) {
  switch (type & 3) {
    case RSTP_FUNCTION:
      *e = {"invalid dynamic type for closure parameter", "closure type mismatch in dynamic dispatch"};
      return true;
    case RSTP_INSTANCE:
      *e = {"invalid dynamic type for instance parameter", "instance type mismatch in dynamic dispatch"};
      return true;
    case RSTP_CLASS: return false;
  }
  switch (type) {
    case RST_BOOL: *e = {"invalid dynamic type for bool parameter", nullptr}; return true;
    case RST_INT: *e = {"invalid dynamic type for int parameter", nullptr}; return true;
    case RST_FLOAT: *e = {"invalid dynamic type for float parameter", nullptr}; return true;
    case RST_VEC4F: *e = {"invalid dynamic type for vec4f parameter", nullptr}; return true;
    case RST_ENTITYID: *e = {"invalid dynamic type for EntityId parameter", nullptr}; return true;
    case RST_ARRAY: *e = {"invalid dynamic type for array parameter", nullptr}; return true;
    case RST_TABLE: *e = {"invalid dynamic type for table parameter", nullptr}; return true;
    case RST_INSTANCE: *e = {"invalid dynamic type for instance parameter", nullptr}; return true;
    case RST_CLOSURE: *e = {"invalid dynamic type for closure parameter", nullptr}; return true;
    case RST_STRING:
    case RST_DYNAMIC:
      *e = {nullptr, nullptr};
      return true;
  }
  return false;
}

// The dynamic tag of a returned value of a static type; 0 for none.
uint32_t result_tag(uint32_t type) {
  switch (type & 3) {
    case RSTP_FUNCTION: {
      const FuncType* f = rst_pointer<FuncType>(type);
      return f->cls || !f->outers.empty() ? ZT_CLOSURE : ZT_FUNCTION;
    }
    case RSTP_CLASS: return ZT_CLASS;
    case RSTP_INSTANCE: return ZT_INSTANCE;
  }
  switch (type) {
    case RST_VOID:
    case RST_NULL: return ZT_NULL;
    case RST_BOOL: return ZT_BOOL;
    case RST_INT: return ZT_INT;
    case RST_FLOAT: return ZT_FLOAT;
    case RST_VEC4F: return ZT_VEC4F;
    case RST_ENTITYID: return ZT_ENTITY_ID;
    case RST_STRING: return ZT_STRING;
    case RST_ARRAY: return ZT_ARRAY;
    case RST_TABLE: return ZT_TABLE;
    case RST_CLOSURE: return ZT_CLOSURE;
    case RST_FUNCTION: return ZT_FUNCTION;
    case RST_INSTANCE: return ZT_INSTANCE;
    case RST_CLASS: return ZT_CLASS;
  }
  return 0;
}

uint32_t float_bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

}  // namespace

// Fills one 8-byte staging slot at rsp + disp with two 32-bit immediates. For a plain scalar low
// is the value and high is zero; for a dynamic value low is the tag and high the payload, so a
// default of 5 becomes ZT_INT, then 5.
void AsmGen::storeSlot(int32_t disp, uint32_t low, uint32_t high) {
  dasm_put(D, 4, MOV_MI, R_SP, disp, int32_t(low));
  dasm_put(D, 4, MOV_MI, R_SP, disp + 4, int32_t(high));
}

// The address goes through a 32-bit immediate, so it must lie in low memory. r11 carries no
// argument, which keeps registers already loaded for the call intact. Unlike emitRuntimeCall this
// adds no padding, so rsp must already be aligned.
void AsmGen::callDispatchRuntime(const void* entry) {
  dasm_put(D, 3, MOV_RI, R_11, int32_t(reinterpret_cast<uintptr_t>(entry)));
  dasm_put(D, 2, CALL_Q, R_11);
}

// A string literal interned at run time; the reference goes to eax.
void AsmGen::dispatchNewString(const AstStrAtom* s) {
  int len = int(strnlen(s->text.chars ? s->text.chars : "", s->text.length));
  dasm_put(D, 4, MOV_QM, R_DI, R_BP, DD_VM);
  dasm_put(D, 3, MOV_RL, R_SI, textLabel(len ? s->text.chars : ""));
  dasm_put(D, 3, MOV_RI, R_DX, len);
  callDispatchRuntime(reinterpret_cast<const void*>(ASM_RUNTIME.newString));
}

// Emits the stores that put a literal default into the staging slot at disp. An accepted pairing
// of type and literal returns true at once; falling out of the switch is an error, with `what`
// naming the parameter kind, or null when the type takes no default here.
bool AsmGen::dispatchDefault(const AstNode* def, uint32_t type, int32_t disp) {
  const int kind = def->ast;
  const bool isNull = kind == AST_NULL;
  const auto* i = ast_as<AstIntAtom>(const_cast<AstNode*>(def));
  const auto* b = ast_as<AstBoolAtom>(const_cast<AstNode*>(def));
  const auto* f = ast_as<AstFloatAtom>(const_cast<AstNode*>(def));
  const auto* s = ast_as<AstStrAtom>(const_cast<AstNode*>(def));
  const char* what = nullptr;
  if ((type & 3) == RSTP_FUNCTION || type == RST_CLOSURE || type == RST_FUNCTION) {
    if (isNull) return storeSlot(disp, 0, 0), true;
    what = "closure";
  } else if ((type & 3) == 0) {
    switch (type) {
      case RST_TABLE:
      case RST_ARRAY:
        if (isNull) return storeSlot(disp, 0, 0), true;
        what = type == RST_TABLE ? "table" : "array";
        break;
      case RST_ENTITYID:
        if (isNull || (i && i->value == 0)) return storeSlot(disp, 0, 0), true;
        what = "EntityId";
        break;
      case RST_BOOL:
        // An integer literal is reduced to 0 or 1, so 7 stores 1; null stores 0.
        if (isNull || i || b) return storeSlot(disp, i ? i->value != 0 : b ? b->value != 0 : 0, 0), true;
        what = "bool";
        break;
      case RST_INT:
        if (i) return storeSlot(disp, uint32_t(i->value), 0), true;
        what = "int";
        break;
      case RST_STRING:
        if (s) {
          // The string is created when the thunk runs and the argument is absent. eax holds a
          // 32-bit reference, so the upper half of the slot is cleared separately.
          dispatchNewString(s);
          dasm_put(D, 4, MOV_MR, R_SP, disp, R_AX);
          dasm_put(D, 4, MOV_MI, R_SP, disp + 4, 0);
          return true;
        }
        what = "string";
        break;
      case RST_FLOAT:
      case RST_VEC4F:
        if (i || f) {
          // An integer literal is converted first: 2 becomes 2.0f, 0x40000000. For vec4f the same
          // bits go to all four lanes, through two 8-byte stores.
          uint32_t bits = float_bits(f ? f->value : float(i->value));
          storeSlot(disp, bits, type == RST_VEC4F ? bits : 0);
          if (type == RST_VEC4F) storeSlot(disp + 8, bits, bits);
          return true;
        }
        what = "vec4f";
        break;
      case RST_DYNAMIC:
        if (isNull) return storeSlot(disp, ZT_NULL, 0), true;
        if (b) return storeSlot(disp, ZT_BOOL, b->value != 0), true;
        if (i) return storeSlot(disp, ZT_INT, uint32_t(i->value)), true;
        if (f) return storeSlot(disp, ZT_FLOAT, float_bits(f->value)), true;
        if (s) {
          dispatchNewString(s);
          dasm_put(D, 4, MOV_MI, R_SP, disp, int32_t(ZT_STRING));
          dasm_put(D, 4, MOV_MR, R_SP, disp + 4, R_AX);
          return true;
        }
        what = "dynamic";
        break;
    }
  }
  if (what) {
    report_error(*symbols, def, "asmgen: unexpected default value %s for %s parameter", ast_kind_name(kind), what);
  } else {
    report_error(*symbols, def, "asmgen: unexpected parameter type %08X in DD defValue", type);
  }
  return false;
}

// Emits a convertArg call with the argument's address, the type word, the VM and the destination
// in rdi, esi, rdx and rcx. Argument 2 is read from rbp + 48 + 16 = rbp + 64. A zero in eax means
// success; otherwise the value selects the message.
bool AsmGen::dispatchConvert(int index, uint32_t type, int32_t disp) {
  ArgErrors e;
  if (!arg_errors(type, &e)) {
    report_error(*symbols, curPos, "asmgen: unexpected parameter type %08X in DD", type);
    return false;
  }
  dasm_put(D, 4, LEA_QM, R_DI, R_BP, DD_ARGS + 8 * index);
  dasm_put(D, 3, MOV_RI, R_SI, int32_t(runtimeTypeWord(type)));
  dasm_put(D, 4, MOV_QM, R_DX, R_BP, DD_VM);
  dasm_put(D, 4, LEA_QM, R_CX, R_SP, disp);
  callDispatchRuntime(reinterpret_cast<const void*>(ASM_RUNTIME.convertArg));
  if (!e.badType) return true;
  dasm_put(D, 3, TEST_RR, R_AX, R_AX);
  dasm_put(D, 3, JCC_LF, CC_E, 3);
  if (e.mismatch) {
    dasm_put(D, 3, CMP_RI, R_AX, int32_t(DISPATCH_ARG_BAD_TYPE));
    dasm_put(D, 3, JCC_LF, CC_NE, 4);
  }
  emitThrow(e.badType);
  if (e.mismatch) {
    dasm_put(D, 2, D_LOCAL, 4);
    emitThrow(e.mismatch);
  }
  dasm_put(D, 2, D_LOCAL, 3);
  return true;
}

// Fills one staging slot. An entry of zero or more indexes the declared parameters, a negative one
// is a PARAM_ special; kind says whether the slot is for the stack ('s'), an integer register
// ('i') or a vector register ('v').
bool AsmGen::dispatchParam(int32_t entry, char kind, int32_t disp) {
  const FuncType* ft = func->ftype;
  const int m = ft->paramCount;
  if (entry >= 0) {
    const FuncTypeParam* p = &ft->params.at(entry);
    if (kind == 'v' && p->type != RST_FLOAT && p->type != RST_VEC4F) {
      report_error(*symbols, curPos, "asmgen: unexpected v-parameter type %08X", p->type);
      return false;
    }
    if (!p->defaultValue) return dispatchConvert(entry, p->type, disp);
    // Argument `entry` was passed only if the count exceeds it: entry 2 needs a count of at least
    // 3. Otherwise the default is stored.
    dasm_put(D, 4, CMP_MI, R_BP, DD_COUNT, entry);
    dasm_put(D, 3, JCC_LF, CC_G, 1);
    bool ok = dispatchDefault(p->defaultValue, p->type, disp);
    // Labels 1 and 2 stay usable around dispatchConvert because it defines only 3 and 4.
    dasm_put(D, 2, JMP_LF, 2);
    dasm_put(D, 2, D_LOCAL, 1);
    // The call stands before `&& ok` so that this branch is generated, and its errors reported,
    // even when the default failed.
    ok = dispatchConvert(entry, p->type, disp) && ok;
    dasm_put(D, 2, D_LOCAL, 2);
    return ok;
  }
  // These specials count down from PARAM_RESULT as the frame offsets go up: one below it reads rbp
  // + 24, two below rbp + 32.
  if (kind != 'v' && entry >= PARAM_VM) {
    // The result area, `this` and the VM come from the frame as they are.
    dasm_put(D, 4, MOV_QM, R_AX, R_BP, DD_AREA + 8 * (PARAM_RESULT - entry));
    dasm_put(D, 4, MOV_MQ, R_SP, disp, R_AX);
    return true;
  }
  if (kind != 'v' && (entry == PARAM_VARARGS || entry == PARAM_VARCOUNT)) {
    // The arguments past the declared ones stay where the caller put them.
    dasm_put(D, 3, XOR_RR, R_AX, R_AX);
    // rax is already zero and stays so when nothing extra was passed, giving a null pointer or a
    // count of 0. With m = 2 and five arguments, the pointer is rbp + 64 and the count 3.
    dasm_put(D, 4, MOV_RM, R_CX, R_BP, DD_COUNT);
    dasm_put(D, 3, SUB_RI, R_CX, m);
    dasm_put(D, 3, JCC_LF, CC_LE, 1);
    if (entry == PARAM_VARARGS) dasm_put(D, 4, LEA_QM, R_AX, R_BP, DD_ARGS + 8 * m);
    else dasm_put(D, 3, MOV_RR, R_AX, R_CX);
    dasm_put(D, 2, D_LOCAL, 1);
    dasm_put(D, 4, MOV_MQ, R_SP, disp, R_AX);
    return true;
  }
  report_error(*symbols, curPos, "asmgen: unknown special %c-parameter %d", kind, entry);
  return false;
}

// Must follow the function call directly, while its result is still in eax or xmm0.
bool AsmGen::dispatchResult(uint32_t type) {
  if (type == RST_DYNAMIC) return true;  // the function wrote it
  uint32_t tag = result_tag(type);
  if (!tag) {
    report_error(*symbols, curPos, "asmgen: unknown return type %08X in DD", type);
    return false;
  }
  // xmm0 still holds the vector as boxVec4f's argument; the box comes back in eax and is stored as
  // the payload below.
  if (type == RST_VEC4F) {
    dasm_put(D, 4, MOV_QM, R_DI, R_BP, DD_VM);
    callDispatchRuntime(reinterpret_cast<const void*>(ASM_RUNTIME.boxVec4f));
  }
  dasm_put(D, 4, MOV_QM, R_CX, R_BP, DD_AREA);
  dasm_put(D, 4, MOV_MI, R_CX, 0, int32_t(tag));
  if (type == RST_VOID || type == RST_NULL) dasm_put(D, 4, MOV_MI, R_CX, 4, 0);
  else if (type == RST_FLOAT) dasm_put(D, 4, MOVSS_MX, R_CX, 4, 0);
  else dasm_put(D, 4, MOV_MR, R_CX, 4, R_AX);
  return true;
}

// Generates the whole thunk. After an error it keeps generating, so that later errors are reported
// too, and `ok` carries the failure to the end.
bool AsmGen::genDynamicDispatch(FuncInfo* f) {
  func = f;
  curPos = f->func;
  curState = AsmGenState();
  const FuncType* ft = f->ftype;
  const int32_t stackBytes = ft->stackSlots * 8;
  // The stack area lies lowest, at rsp, so the callee finds it right above the return address.
  // With 2 stack slots the integer stage starts at rsp + 16 and the vector stage INT_STAGE_BYTES
  // above that.
  const int32_t intStage = stackBytes, vecStage = stackBytes + INT_STAGE_BYTES;
  bool ok = true;
  dasm_put(D, 2, D_SECTION, 1);
  dasm_put(D, 2, D_PCLABEL, f->labels[FUNC_LABEL_DISPATCH]);
  dasm_put(D, 2, PUSH_Q, R_BP);
  dasm_put(D, 3, MOV_QQ, R_BP, R_SP);
  dasm_put(D, 3, SUB_QI, R_SP, vecStage + VEC_STAGE_BYTES);
  // Counting stops at the first default, so a parameter after it doesn't raise the minimum.
  int required = 0;
  for (const FuncTypeParam& p : ft->params) {
    if (p.defaultValue) break;
    required++;
  }
  if (required) {
    dasm_put(D, 4, CMP_MI, R_BP, DD_COUNT, required);
    dasm_put(D, 3, JCC_LF, CC_GE, 1);
    emitThrow("not enough arguments");
    dasm_put(D, 2, D_LOCAL, 1);
  }
  if (!ft->varargs) {
    dasm_put(D, 4, CMP_MI, R_BP, DD_COUNT, ft->paramCount);
    dasm_put(D, 3, JCC_LF, CC_LE, 1);
    emitThrow("too many arguments");
    dasm_put(D, 2, D_LOCAL, 1);
  }
  // The stack area left to right, as the callee reads it.
  DynArray<int32_t> stack;
  for (int32_t entry : ft->stackParams) stack.push(entry);
  int32_t offset = 0;
  for (int i = stack.num - 1; i >= 0; i--) {
    bool vec = stack[i] >= 0 && ft->params.at(stack[i]).type == RST_VEC4F;
    int32_t bytes = vec ? 16 : 8;
    // Rounds up to the slot's own size: at offset 8 a vec4f moves to (8 + 15) & ~15 = 16, leaving
    // a gap of 8 bytes.
    offset = (offset + bytes - 1) & ~(bytes - 1);
    ok = dispatchParam(stack[i], 's', offset) && ok;
    offset += bytes;
  }
  int k = 0;
  for (int32_t entry : ft->intRegParams) ok = dispatchParam(entry, 'i', intStage + 8 * k++) && ok;
  k = 0;
  for (int32_t entry : ft->vecRegParams) ok = dispatchParam(entry, 'v', vecStage + 16 * k++) && ok;
  // Registers are loaded only after all conversions, since the runtime calls those make may
  // overwrite them. IREG_X86[0] is rax, so the integer arguments start at index 1.
  k = 0;
  for (int32_t entry : ft->intRegParams) {
    (void)entry;
    dasm_put(D, 4, MOV_QM, IREG_X86[k + 1], R_SP, intStage + 8 * k);
    k++;
  }
  for (int x = 0; x < ft->vecRegParams.count(); x++) dasm_put(D, 4, MOVAPS_XM, x, R_SP, vecStage + 16 * x);
  // A function with a body label is called inside the generated code, any other at its native
  // address through r11, which leaves the argument registers as loaded.
  if (f->labels[FUNC_LABEL_BODY] >= 0) {
    dasm_put(D, 2, CALL_PC, f->labels[FUNC_LABEL_BODY]);
  } else {
    callDispatchRuntime(native_code(f->func));
  }
  ok = dispatchResult(ft->returnType) && ok;
  // The area's address is returned in rax, and restoring rsp from rbp drops all the stages
  // whatever their size.
  dasm_put(D, 4, MOV_QM, R_AX, R_BP, DD_AREA);
  dasm_put(D, 3, MOV_QQ, R_SP, R_BP);
  dasm_put(D, 2, POP_Q, R_BP);
  dasm_put(D, 1, RET);
  // DynASM checks here that no local label is left undefined and that section 1 is still current.
  if (int st = dasm_checkstep(D, 1)) {
    report_error(*symbols, curPos, "asmgen: dasm error %08X after emitting DD code", st);
    ok = false;
  }
  flushConstants();
  func = nullptr;
  curPos = nullptr;
  return ok;
}
