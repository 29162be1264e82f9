// A hand-made script run for the generator tests: a small program with the
// generators' value classes, a VM whose user pointer is a run's random
// record, tables, and closures whose code is a C++ function.
#pragma once

#include <cstring>
#include <string_view>
#include <vector>

#include "generatorClasses.h"
#include "generatorRandom.h"
#include "pointCloudGenPoint.h"
#include "zell/runtime/zellTable.h"

// What a compiled class's release routine does: the hook, then the cell.
template <void (*Hook)(ZellBaseClass*)>
void free_as_compiled(ZellBaseClass* inst) {
  Hook(inst);
  inst->vm->freeNativeInst(static_cast<ZellNativeInst*>(inst));
}

struct TestScript {
  ZellCode* code = new ZellCode;
  ZellVM* vm = nullptr;
  GeneratorRandom random;
  std::vector<ZellFuncDesc*> descs;
  std::vector<ZellRefCounted*> held;

  explicit TestScript(uint64_t noiseSeed = 7) {
    addClass("VoxelGrowthPoint", &free_as_compiled<zell_free_point_copy>);
    addClass("PCGPoint", &free_as_compiled<zellFreeNone<PointCloudGenPoint>>);
    vm = code->createVM();
    vm->user = &random;
    random.noise.init(noiseSeed);
  }
  ~TestScript() {
    for (ZellRefCounted* r : held) r->delRef();
    vm->destroy();
    delete code;
    for (ZellFuncDesc* d : descs) dlfree(d);
  }

  ZellClassDesc* addClass(const char* name, void (*freeInst)(ZellBaseClass*)) {
    ZellClassDesc* cls = ZellClassDesc::create(name, nullptr, 0, 0, true);
    cls->freeInst = pack_ptr32(reinterpret_cast<void*>(freeInst));
    code->classes[std::string_view(cls->name.get())] = cls;
    return cls;
  }
  uint32_t instanceOf(const char* cls) { return pack_ptr32(code->findClass(cls)) | 3; }

  // A closure of the given signature whose code is entry (the closure first).
  ZellClosure* closure(void* entry, uint32_t result, std::vector<uint32_t> params) {
    ZellFuncType* type = ZellFuncType::create(result, 0, int(params.size()), 0, false, false, params.data());
    code->dataBlocks.push(type);
    auto* desc = static_cast<ZellFuncDesc*>(dlmalloc(sizeof(ZellFuncDesc)));
    memset(desc, 0, sizeof *desc);
    desc->entry = pack_ptr32(entry);
    desc->type.set(type);
    desc->closureDesc.set(desc);
    descs.push_back(desc);
    return vm->newClosure(desc);
  }

  ZellTable* table() {
    ZellTable* t = vm->newTable(0);
    t->addRef();
    held.push_back(t);
    return t;
  }
  static void put(ZellTable* t, const char* key, float v) { t->create(key, ZellDynamic::fromFloat(v)); }
  static void put(ZellTable* t, const char* key, bool v) { t->create(key, ZellDynamic::fromBool(v)); }
  void put(ZellTable* t, const char* key, const char* v) { t->create(key, ZellDynamic(v, vm)); }
  // The table takes the closure's reference.
  static void put(ZellTable* t, const char* key, ZellClosure* c) {
    t->create(key, ZellDynamic::adopt({ZT_CLOSURE, pack_ptr32(c)}));
  }
};
