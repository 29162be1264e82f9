// Parses arbitrary bytes as one module and translates what parses. Any crash,
// over-read, stack overflow, failed assertion or stall is a bug; so is a failed
// stage that reported nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <physfs.h>

#include "zell/parser.h"
#include "zell/translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // Mounted nowhere: imports reach the file system and fail there.
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  // An exact-size copy, so reading one byte too far is caught.
  char* text = static_cast<char*>(malloc(size ? size : 1));
  memcpy(text, data, size);
  int messages = 0;
  {
    ZellSymbols symbols([&](int, const char* msg) {
      if (!msg || strlen(msg) >= 5000) abort();
      messages++;
    });
    int m = symbols.addSourceFile("fuzz.zell");
    // The text is given directly: a module whose text is present counts as loaded.
    symbols.module(m).text = text;
    symbols.module(m).textLength = int32_t(size);
    Parser parser;
    bool ok = parser.parse(&symbols);
    if (ok != (symbols.errorCount == 0) || (!ok && messages == 0)) abort();
    if (ok) {
      Translator translator;
      ok = translator.translate(&symbols);
      if (ok != (symbols.errorCount == 0) || (!ok && messages == 0)) abort();
    }
  }
  free(text);
  return 0;
}
