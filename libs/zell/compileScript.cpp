/*
 * Runs parser, translator and generator in turn over one shared context, stopping at the first
 * that fails.
 */
#include "zell/compileScript.h"

#include <memory>

#include "zell/asmgen.h"
#include "zell/parser.h"
#include "zell/runtime/zellCode.h"
#include "zell/symbols.h"
#include "zell/translator.h"

ZellCode* compile_script(ZellSymbols* symbols) {
  if (!symbols) return nullptr;
  Parser parser;
  if (!parser.parse(symbols)) return nullptr;
  Translator translator;
  if (!translator.translate(symbols)) return nullptr;
  if (symbols->errorCount) return nullptr;
  std::unique_ptr<ZellCode> code;
  {
    AsmGen gen(symbols);
    code.reset(gen.generate());
  }
  // Errors counted during generation discard the result: the unique_ptr still owns it and deletes
  // it on this return.
  if (symbols->errorCount) return nullptr;
  return code.release();
}
