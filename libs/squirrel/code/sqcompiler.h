// Source text to a closure of the main function.
#pragma once
#include "sqobject.h"

// On failure the error text is the VM's last error and, when `raiseerror`, the
// compile-error handler has been told the source, line and column.
bool sq_compile_buffer(SQVM* v, const SQChar* src, SQInteger len, const SQChar* sourcename, bool raiseerror,
                       SQObjectPtr& out);
