// Debug switches of the Zell compiler and back end, all in one place. Each is
// off unless its environment variable is set to 1 when the program starts;
// tests may also set them directly.
#pragma once

struct ZellDebugSwitches {
  bool dumpIR;  // QY_ZELL_DUMP_IR: log every function's IR, not only failing ones
};

extern ZellDebugSwitches zell_debug;
