// FuncType: the compile-time signature of one function and where each of its
// arguments travels under the calling convention of compiled code, System V
// AMD64: six integer registers (rdi, rsi, rdx, rcx, r8, r9), eight vector
// registers (xmm0..xmm7), then a stack area laid out left to right in 8-byte
// slots (a vec4f 16-aligned, the area rounded to 16 bytes). A dynamic value is
// one integer eightbyte (tag low, payload high); a vec4f travels by value.
//
// Parameter numbers are 0-based positions of declared parameters; the hidden
// ones are negative. The static type of a function is its FuncType's address
// tagged RSTP_FUNCTION (function_type_word).
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "zell/ast.h"
#include "zell/parserList.h"
#include "zell/pool.h"

enum : int32_t {
  PARAM_RESULT = -1,  // where a dynamic result is to be stored
  PARAM_THIS = -2,    // the `this` object or the closure
  PARAM_VM = -3,      // the ZellVM
  PARAM_VARARGS = -4, // a varargs native: the address of the extra arguments' array
  PARAM_VARCOUNT = -5,  // a varargs native: their count
};

constexpr int INT_PARAM_REGS = 6;
constexpr int VEC_PARAM_REGS = 8;

// The diagnostic for a parameter type no argument can carry, at the function.
constexpr const char* FUNC_PARAM_TYPE_ERROR = "codegen: unexpected parameter type %08X";

struct FuncTypeParam {
  uint32_t type;
  AstNode* defaultValue;  // null = none
};

struct FuncType {
  ParserList<FuncTypeParam> params;  // in parameter order
  ParserList<uint32_t> outers;       // types of the captured variables, in FuncInfo order
  uint32_t returnType;
  ClassInfo* cls;                    // the owner's record for a method, else null
  ParserList<int32_t> stackParams;   // last pushed first (the rightmost first)
  ParserList<int32_t> intRegParams;  // at most INT_PARAM_REGS, in order
  ParserList<int32_t> vecRegParams;  // at most VEC_PARAM_REGS, in order
  int32_t paramCount;
  int32_t stackSlots;  // 8-byte slots of the stack area, an even count
  uint8_t varargs;
  uint8_t needVM;
};

// The same record, or the same varargs, needVM, return type and parameter types
// in order; defaults, outers, class and placement are not compared.
bool func_types_equal(const FuncType* a, const FuncType* b);

// Places the hidden parameters (-1, then -2 or -3, and after the declared ones
// -4 and -5 of a varargs function) and every entry of `params`. A parameter of a type
// no argument can carry (void, null, timer, outer, not yet known) is skipped and
// its type appended to badTypes, for FUNC_PARAM_TYPE_ERROR.
void place_func_params(ZellPool& pool, FuncType* ft, bool passesThis, DynArray<uint32_t>* badTypes);

// The FuncType of a FUNC node whose body the semantic pass has wrapped in a SCOPE
// (natives included). `outerDecls` are the VARDECL and FUNCPARAM nodes it
// captures, `cls` its class's record for a method. A return type not known yet
// becomes void, in the node too.
FuncType* make_func_type(ZellPool& pool, AstFunc* f, ClassInfo* cls, ParserList<AstNode*> outerDecls,
                         DynArray<uint32_t>* badTypes);
