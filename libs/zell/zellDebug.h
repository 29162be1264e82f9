// Debug switches of the Zell compiler and back end, all in one place. Each is
// off unless its environment variable is set to 1 when the program starts;
// tests may also set them directly.
#pragma once

struct ZellDebugSwitches {
  bool dumpIR;  // QY_ZELL_DUMP_IR: log every function's IR, not only failing ones
  // QY_ZELL_CODE_LABELS: every function keeps its IR positions in the program's
  // name table ("#block:instruction", "#block:0", "#pred>#succ"), so that an
  // address in generated code maps back to the IR dump.
  bool codeLabels;
};

extern ZellDebugSwitches zell_debug;
