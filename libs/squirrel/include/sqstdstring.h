#pragma once
#include "squirrel.h"

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);
// Formats like the script function `format`: arguments from stack index nformatstringidx + 1 on.
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output);
