/*
 * Reads the switches once, during static initialization, so later changes to the environment go
 * unnoticed.
 */
#include "zell/zellDebug.h"

#include <cstdlib>
#include <cstring>

namespace {

bool switch_on(const char* name) {
  const char* v = getenv(name);
  return v && strcmp(v, "1") == 0;
}

}  // namespace

ZellDebugSwitches zell_debug = {switch_on("QY_ZELL_DUMP_IR"), switch_on("QY_ZELL_CODE_LABELS")};
