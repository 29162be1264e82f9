// The math library. rand/srand are the C library's, as the reference has them.
#include "sqstdmath.h"

#include <cmath>
#include <cstdlib>

namespace {

// Script arguments start at index 2, because index 1 is `this`. The masks in kFuncs have the VM
// check for numbers before the call.
SQFloat farg(HSQUIRRELVM v, SQInteger i) {
  SQFloat f = 0;
  sq_getfloat(v, i, &f);
  return f;
}

// Defines one native function per line below, each passing its argument to the single-precision C
// function.
#define SQ_MATH_1(name, fn)                   \
  SQInteger math_##name(HSQUIRRELVM v) {      \
    sq_pushfloat(v, SQFloat(fn(farg(v, 2)))); \
    return 1;                                 \
  }
SQ_MATH_1(sqrt, sqrtf)
SQ_MATH_1(sin, sinf)
SQ_MATH_1(cos, cosf)
SQ_MATH_1(asin, asinf)
SQ_MATH_1(acos, acosf)
SQ_MATH_1(log, logf)
SQ_MATH_1(log10, log10f)
SQ_MATH_1(tan, tanf)
SQ_MATH_1(atan, atanf)
SQ_MATH_1(floor, floorf)
SQ_MATH_1(ceil, ceilf)
SQ_MATH_1(exp, expf)
SQ_MATH_1(fabs, fabsf)
#undef SQ_MATH_1

SQInteger math_atan2(HSQUIRRELVM v) {
  sq_pushfloat(v, atan2f(farg(v, 2), farg(v, 3)));
  return 1;
}

SQInteger math_pow(HSQUIRRELVM v) {
  sq_pushfloat(v, powf(farg(v, 2), farg(v, 3)));
  return 1;
}

SQInteger math_srand(HSQUIRRELVM v) {
  SQInteger seed = 0;
  sq_getinteger(v, 2, &seed);
  srand(unsigned(seed));
  return 0;
}

SQInteger math_rand(HSQUIRRELVM v) {
  sq_pushinteger(v, SQInteger(rand()));
  return 1;
}

SQInteger math_abs(HSQUIRRELVM v) {
  SQInteger n = 0;
  sq_getinteger(v, 2, &n);
  // Negates in unsigned arithmetic, because negating the smallest integer would overflow as
  // signed. -5 gives 5, while the smallest integer comes back unchanged.
  sq_pushinteger(v, SQInteger(n < 0 ? 0u - SQUnsignedInteger(n) : SQUnsignedInteger(n)));
  return 1;
}

// nparams counts `this`, so a function of one argument has 2. The mask has one character per
// parameter: "." accepts any type and "n" a number.
struct MathFunc {
  const SQChar* name;
  SQFUNCTION f;
  SQInteger nparams;
  const SQChar* mask;
};

const MathFunc kFuncs[] = {
    {"sqrt", math_sqrt, 2, ".n"},   {"sin", math_sin, 2, ".n"},     {"cos", math_cos, 2, ".n"},
    {"asin", math_asin, 2, ".n"},   {"acos", math_acos, 2, ".n"},   {"log", math_log, 2, ".n"},
    {"log10", math_log10, 2, ".n"}, {"tan", math_tan, 2, ".n"},     {"atan", math_atan, 2, ".n"},
    {"atan2", math_atan2, 3, ".nn"}, {"pow", math_pow, 3, ".nn"},  {"floor", math_floor, 2, ".n"},
    {"ceil", math_ceil, 2, ".n"},   {"exp", math_exp, 2, ".n"},     {"srand", math_srand, 2, ".n"},
    {"rand", math_rand, 1, nullptr}, {"fabs", math_fabs, 2, ".n"}, {"abs", math_abs, 2, ".n"},
};

}  // namespace

// Expects the receiving table on top of the stack. Once name and value are pushed the table is at
// -3; sq_newslot pops both, leaving it on top for the next entry.
SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
  for (const MathFunc& m : kFuncs) {
    sq_pushstring(v, m.name, -1);
    sq_newclosure(v, m.f, 0);
    sq_setparamscheck(v, m.nparams, m.mask);
    sq_setnativeclosurename(v, -1, m.name);
    sq_newslot(v, -3, SQFalse);
  }
  sq_pushstring(v, "RAND_MAX", -1);
  sq_pushinteger(v, RAND_MAX);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "PI", -1);
  sq_pushfloat(v, 3.14159265358979323846f);
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
