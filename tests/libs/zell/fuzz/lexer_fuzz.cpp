// Scans arbitrary bytes to the end. Any crash, over-read or stall is a bug: every
// call must consume at least one byte or return END, positions only grow, and a
// pushed-back token scans again to the same kind.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zell/lexer.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // An exact-size copy, so reading one byte too far is caught.
  char* text = static_cast<char*>(malloc(size ? size : 1));
  memcpy(text, data, size);
  Lexer lx;
  lx.init(text, int32_t(size));
  const char* last = text;
  int32_t lastLine = 1;
  for (size_t steps = 0;; steps++) {
    check(steps <= size + 1);
    lx.scanToken();
    check(lx.tokenStart >= text && lx.cursor <= text + size && lx.line >= lastLine);
    if (lx.kind == TokenKind::END) break;
    check(lx.cursor > last);
    last = lx.cursor;
    lastLine = lx.line;
    if (steps % 7 == 3) {
      TokenKind k = lx.kind;
      lx.ungetToken();
      lx.scanToken();
      check(lx.kind == k && lx.cursor == last);
    }
  }
  lx.scanToken();
  check(lx.kind == TokenKind::END);
  free(text);
  return 0;
}
