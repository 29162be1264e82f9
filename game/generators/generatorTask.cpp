/*
 * Takes a generator script from source to finished run. process() compiles it against the declared
 * natives, looks up a callable `main`, seeds the random state, rebuilds the parameters as script
 * values in a new VM and calls `main` with them. The outcome stays in the task's `failed`, `error`
 * and `files` fields, which its owner reads after the task has finished.
 */
#include "generatorTask.h"

#include <cstdio>
#include <cstring>

#include "bindGeneratorClasses.h"
#include "cont/qy_string.h"
#include "genParamDynamic.h"
#include "generatorNatives.h"
#include "misc/qy_fatal.h"
#include "misc/qy_time.h"
#include "zell/compileScript.h"
#include "zell/diagnostics.h"
#include "zell/nativeSignature.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"
#include "zell/symbols.h"
#include "zellClassBinder.h"

namespace {

String concat(const char* a, const char* b) {
  const size_t la = strlen(a), lb = strlen(b);
  String s;
  char* text = s.allocZeroed(int(la + lb));
  memcpy(text, a, la);
  memcpy(text + la, b, lb);
  return s;
}

int msec_since(int64_t t0) { return get_time_msec(get_ref_time() - t0); }

using GeneratorMain = void (*)(ZellVM*, ZellTable*);

// void main(table) without captured values; null for any other function.
GeneratorMain generator_main(const ZellFuncDesc* f) {
  return f->type->outerCount == 0 ? ZellEntry<void(ZellVM*, ZellTable*)>::of(f) : nullptr;
}

}  // namespace

void declare_generator_natives(ZellSymbols& symbols, bool inViewer) {
  symbols.addBoolConst("IN_VIEWER", inViewer);
  zell_bind_function<&set_viewer_y_offset>(symbols, "set_viewer_y_offset");
  symbols.addStdLib();
  bind_generator_classes(symbols);
  zell_bind_function<&frnd>(symbols, "frnd");
  zell_bind_function<&rndi>(symbols, "rndi");
  zell_bind_function<&rndf>(symbols, "rndf");
}

GeneratorTask::GeneratorTask(const char* generatorName, GenParam* params)
    : MultiTask(concat("GEN ", generatorName).ptr()), generatorName(generatorName), params(params) {
  // Goes with the KEEP that process() returns: the registry deletes the task, so its results can
  // be read after the run.
  keptByOwner = true;
}

GeneratorTask::~GeneratorTask() {
  // release() lets go of the nested blocks; the record itself came from dlmalloc and is freed
  // separately.
  params->release();
  dlfree(params);
}

MultiTask::Result GeneratorTask::process() {
  const int64_t t0 = get_ref_time();
  debug("--- running generator '%s'", generatorName.ptr());
  failed = !compileAndRun();
  debug("--- generated '%s' in %d ms total", generatorName.ptr(), msec_since(t0));
  if (failed) fatal("ERROR: generator '%s' failed", generatorName.ptr());
  return KEEP;
}

bool GeneratorTask::compileAndRun() {
  const int64_t t0 = get_ref_time();
  ZellSymbols symbols([this](int level, const char* text) {
    debug("%s", text);
    // Every diagnostic is logged, but only the first one at error level is kept in `error`.
    if (level >= DIAG_ERROR && !error.len()) error = text;
  });
  symbols.addSourceFile(concat(generatorName.ptr(), ".zell").ptr());
  // Must be known before the natives are declared, because the script is compiled against it as
  // the constant IN_VIEWER.
  inViewer = params->getBool("inViewer", false);
  declare_generator_natives(symbols, inViewer);
  ZellCode* code = compile_script(&symbols);
  debug("compiled '%s' in %d ms", generatorName.ptr(), msec_since(t0));
  // Errors alone don't stop the run: if the compiler still returns code, `main` is called and the
  // result is false all the same.
  bool ok = true;
  if (symbols.errorCount) {
    ok = false;
    compileFailed = true;
    debug("!!! %d errors in '%s' !!!", symbols.errorCount, generatorName.ptr());
  }
  // Collected ahead of the early returns, so a failed compile also reports the modules it read.
  files.clear();
  for (int i = 0; i < symbols.modules.count(); i++) {
    const NameSlice& p = symbols.module(i).path;
    files.push(String(p.chars, p.length));
  }
  if (!code) return false;
  const ZellFuncDesc* main = code->findFunction("main");
  if (!main) {
    logMainError("no 'main' function in generator script");
    delete code;
    return false;
  }
  GeneratorMain entry = generator_main(main);
  if (!entry) {
    logMainError("invalid 'main' function type in script");
    delete code;
    return false;
  }
  runMain(code, entry);
  // runMain has destroyed its VM by now, so no VM outlives the code it was created from.
  delete code;
  return ok;
}

void GeneratorTask::logMainError(const char* what) {
  char text[1024];
  snprintf(text, sizeof text, "ERROR: %s '%s'", what, generatorName.ptr());
  debug("%s", text);
  error = text;
}

void GeneratorTask::runMain(ZellCode* code, void (*main)(ZellVM*, ZellTable*)) {
  // `seed` fills the high half and `wseed` the low half; with both left out the state is
  // 0x0000000100000001.
  uint64_t state = uint64_t(uint32_t(params->getInt("seed", 1))) << 32 | uint32_t(params->getInt("wseed", 1));
  // An xorshift generator never leaves the zero state, so two zero seeds become 1.
  if (state == 0) state = 1;
  random.wseed = uint32_t(state);
  random.seed = uint32_t(state >> 32);
  random.noise.init(state);
  ZellVM* vm = code->createVM();
  // The random natives reach the run's state through this pointer, so it has to be in place before
  // `main` is called.
  vm->user = &random;
  ZellDynamic value;
  gen_param_to_dynamic(value, *params, vm);
  // Parameters that are not a table, null included, reach `main` as a null table.
  ZellTable* table = value.tag == ZT_TABLE ? unpack_ptr32<ZellTable>(value.payload) : nullptr;
  // The call hands main one reference of its argument.
  if (table) table->addRef();
  main(vm, table);
  // The local's own reference must go while the VM still exists; the reset then leaves it without
  // a pointer into that VM.
  value.release();
  value = ZellDynamic();
  vm->destroy();
}
