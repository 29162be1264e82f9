// Generator parameters as a script value of a run's VM: a bool becomes an int,
// strings are the VM's interned strings, tables and arrays new ones.
#pragma once

#include "genParam.h"
#include "zell/runtime/zellValue.h"

void gen_param_to_dynamic(ZellDynamic& out, const GenParam& in, ZellVM* vm);
