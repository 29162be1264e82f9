#include "generatorClasses.h"

#include "generatorRandom.h"

GeneratorRandom& generator_random(ZellVM* vm) { return *static_cast<GeneratorRandom*>(vm->user); }

void zell_free_none(ZellBaseClass* inst) { inst->vm->freeNativeInst(static_cast<ZellNativeInst*>(inst)); }

void zell_free_point_copy(ZellBaseClass* inst) {
  auto* native = static_cast<ZellNativeInst*>(inst);
  dlfree(native->native.get());
  inst->vm->freeNativeInst(native);
}
