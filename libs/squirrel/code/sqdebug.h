// Debug switches of the interpreter, all in one place.
#pragma once

// Print every compiled function's bytecode to stderr.
#ifndef SQ_DEBUG_DUMP_BYTECODE
#define SQ_DEBUG_DUMP_BYTECODE 0
#endif
