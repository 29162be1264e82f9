// Parses arbitrary bytes as one module and translates what parses. Any crash,
// over-read, stack overflow, failed assertion or stall is a bug; so is a failed
// stage that reported nothing. The host declares a few natives first.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <physfs.h>

#include "misc/qy_time.h"
#include "zell/parser.h"
#include "zell/translator.h"

namespace {

float native_code(float x) { return x; }
float host_value;

// A few host declarations of each kind, so the semantic pass meets natives too.
void register_natives(ZellSymbols& s) {
  void* code = reinterpret_cast<void*>(&native_code);
  s.addBoolConst("IN_VIEWER", false);
  s.addIntConst("COUNT", 3);
  s.addStringConst("NAME", "host");
  AstFunc* f = s.addFunction("scale", RST_FLOAT, code, false, false);
  s.addParam(f, "x", RST_FLOAT);
  s.addParam(f, "k", RST_INT, nullptr);
  s.addFunction("dump", RST_VOID, code, true, true);
  s.addGlobal("speed", RST_FLOAT, &host_value);
  AstClass* n = s.addClass("Native", code, code);
  s.addField(n, "w", RST_INT, 4, 0);
  s.addField(n, "v", RST_VEC4F, 8, 0);
  AstFunc* m = s.addMethod(n, "grow", s.classTypeByName("Native"), code, false);
  s.addParam(m, "by", RST_DYNAMIC);
  s.addClass("NativeSub", code, code, "Native");
}

}  // namespace

// libFuzzer calls this once, before the first input: the log stamps its lines
// with the clock, which starts here as it does at the program's start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init_timer();
  return 0;
}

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
    register_natives(symbols);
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
