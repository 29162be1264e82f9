/*
 * Leads from a VM to its run's random state, and from a script instance being freed to the native
 * object behind it, which is unreferenced, freed or deleted according to its kind.
 */
#include "generatorClasses.h"

#include "generatorRandom.h"

// The cast is unchecked: `user` must be set before a script draws numbers.
GeneratorRandom& generator_random(ZellVM* vm) { return *static_cast<GeneratorRandom*>(vm->user); }

void zellFreeRefCounted(ZellBaseClass* inst) {
  // Null when the constructor never stored an object.
  if (auto* sdf = static_cast<GenericSDF*>(static_cast<ZellNativeInst*>(inst)->native.get())) sdf->delRef();
}

void zell_free_point_copy(ZellBaseClass* inst) { dlfree(static_cast<ZellNativeInst*>(inst)->native.get()); }

void zell_free_voxel_growth(ZellBaseClass* inst) {
  delete static_cast<VoxelGrowth*>(static_cast<ZellNativeInst*>(inst)->native.get());
}
