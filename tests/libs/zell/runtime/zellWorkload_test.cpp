// A script-like workload over one VM: strings, boxes, arrays, tables, closures
// and outer boxes made, copied, nested and dropped in random order. Once every
// value is released the heap must be whole again: no used block left, every
// free cell counted, and the bitmaps and lists consistent.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zellTestVM.h"

namespace {

// Each step picks two of 32 registers, which may be the same one, and makes, copies, nests or
// drops a value in them. The seed is fixed and the draws use plain remainders, so every run takes
// the same path and a failure can be repeated.
struct Workload : TestVM {
  std::mt19937 rng{11};
  ZellDynamic regs[32];
  // Entries stay after a container dies. When its address is used again, made() overwrites the
  // number: a table at the address of the dead array 7 may become 12.
  std::map<uint32_t, uint64_t> serial;  // container payload -> creation order
  uint64_t nextSerial = 1;
  ZellFuncType* type = ZellFuncType::create(RST_VOID, RST_CLOSURE, 0, 2, false, true, nullptr);
  ZellFuncDesc* desc = static_cast<ZellFuncDesc*>(dlmalloc(sizeof(ZellFuncDesc)));

  Workload() {
    *desc = {};
    desc->type.set(type);
  }
  // The registers go first because the closures in them were made from desc, and desc refers to
  // type.
  ~Workload() {
    for (ZellDynamic& r : regs) r = ZellDynamic();
    dlfree(desc);
    dlfree(type);
  }
  ZellDynamic& reg() { return regs[rng() % 32]; }
  // Other values get 0, below the first serial 1, so mayHold() lets a container take them. Its
  // test is strict: container 5 may take 3, but neither 7 nor itself.
  uint64_t serialOf(const ZellDynamic& v) {
    bool container = v.tag == ZT_ARRAY || v.tag == ZT_TABLE || v.tag == ZT_CLOSURE;
    return container && v.payload ? serial[v.payload] : 0;
  }
  // Containers only take older containers, so no cycle can form.
  bool mayHold(const ZellDynamic& holder, const ZellDynamic& v) { return serialOf(v) < serialOf(holder); }
  ZellDynamic made(uint32_t tag, void* p) {
    serial[pack_ptr32(p)] = nextSerial++;
    return ZellDynamic::adopt({tag, pack_ptr32(p)});
  }
  ZellDynamic scalar() {
    switch (rng() % 6) {
      case 0: return ZellDynamic::fromInt(int(rng() % 50));
      case 1: return ZellDynamic::fromFloat(float(rng() % 50));
      case 2: return str(("s" + std::to_string(rng() % 40)).c_str());
      case 3: return vec(1, 2, 3, float(rng() % 5));
      case 4: return timer(rng() % 9);
      default: return ZellDynamic();
    }
  }
  // At most 128 different keys exist, so inserts can meet a key already present and removals can
  // find one.
  ZellDynamic key() { return rng() % 2 ? ZellDynamic::fromInt(int(rng() % 64)) : str(("k" + std::to_string(rng() % 64)).c_str()); }

  void step() {
    ZellDynamic& r = reg();
    ZellDynamic& other = reg();
    switch (rng() % 12) {
      case 0: r = scalar(); break;
      case 1: r = made(ZT_ARRAY, vm->newArray(int(rng() % 6))); break;
      case 2: r = made(ZT_TABLE, vm->newTable(int(rng() % 20))); break;
      case 3: {
        ZellClosure* c = vm->newClosure(desc);
        for (int i = 0; i < 2; i++) {
          ZellOuter* o = vm->newOuter(RST_DYNAMIC);
          // detach() hands the value over to the box, so the temporary does not release it on its
          // way out.
          o->dynamic = scalar().detach();
          c->outers[i].set(o);
        }
        r = made(ZT_CLOSURE, c);
        break;
      }
      case 4: r = other; break;
      case 5: {
        ZellDynamic a = ZellDynamic::adopt({ZT_STRING, pack_ptr32(vm->concatStrings(r.tag == ZT_STRING ? r.ptr<ZellString>() : nullptr,
                                                                                     other.tag == ZT_STRING ? other.ptr<ZellString>() : nullptr))});
        // A long result is dropped with a, and r stays as it was: two texts of 150 would give 300.
        // Without the limit, joining a register with itself could double its text again and again.
        if (a.payload && a.ptr<ZellString>()->length < 200) r = a;
        break;
      }
      case 6:
        // The copy gives the array a reference of its own, while the other register keeps its one.
        if (r.tag == ZT_ARRAY && mayHold(r, other)) r.ptr<ZellArray>()->append(ZellDynamic(other).detach());
        break;
      case 7:
        // Extending adds the other array's elements, not the array itself, so those must be older
        // than r. With array 9 holding array 5, extending 5 by 9 would put 5 into itself. An array
        // extended by itself only gains elements already known to be older.
        if (r.tag == ZT_ARRAY && other.tag == ZT_ARRAY && (r.payload == other.payload || mayHold(r, other)))
          r.ptr<ZellArray>()->extend(other.ptr<ZellArray>());
        break;
      case 8:
        // The removed value comes back raw; adopting it in a temporary releases it at once.
        if (r.tag == ZT_ARRAY) ZellDynamic::adopt(r.ptr<ZellArray>()->remove(int(rng() % 8)));
        break;
      case 9:
        // Only the value needs the age check, as key() never makes a container.
        if (r.tag == ZT_TABLE && mayHold(r, other)) r.ptr<ZellTable>()->newSlot(key(), other);
        break;
      case 10:
        if (r.tag == ZT_TABLE) r.ptr<ZellTable>()->remove(key());
        break;
      default: r = ZellDynamic(); break;
    }
  }
};

TEST(ZellWorkload, HeapIsWholeAfterEverythingIsReleased) {
  Workload w;
  for (int i = 0; i < 50000; i++) w.step();
  // Without an arena the loop below would check nothing.
  ASSERT_GT(w.vm->arenas.num, 0);
  for (ZellDynamic& r : w.regs) r = ZellDynamic();
  EXPECT_EQ(w.vm->strings.size(), 0u);
  w.vm->freeGeneric(w.vm->scratch, w.vm->scratchSize);  // the one block the VM keeps for itself
  // The VM is torn down later, with w, and must not find the freed block here.
  w.vm->scratch = nullptr;
  w.vm->scratchSize = 0;
  EXPECT_EQ(w.vm->largeBlocks.size(), 0u);
  for (ZellArena* a : w.vm->arenas) {
    const char* err = a->validate();
    EXPECT_EQ(err, nullptr) << err;
    ArenaMeta& m = a->meta();
    // Each nonzero bins field accounts for one cell that freeCells leaves out: with two of them
    // set, freeCells must be two short of the usable cells.
    EXPECT_EQ(a->info().freeCells + (m.bins1 != 0) + (m.bins2 != 0) + (m.bins3 != 0), ZELL_USABLE_CELLS);
    // A cell marked used but not free belongs to a block still held.
    for (uint32_t c = ZELL_FIRST_CELL; c < ZELL_ARENA_CELLS; c++) ASSERT_FALSE(a->isUsed(c) && !a->isFree(c)) << c;
  }
}

int freed;
void count_workload_free(ZellBaseClass*) { freed++; }

// Destroying a VM frees the memory of live objects without releasing them.
TEST(ZellWorkload, DestroyRunsNoReleaseCode) {
  // The class lives outside the VM and is destroyed last, since the instance refers to it until
  // the VM is gone.
  ZellClassDesc* cls = ZellClassDesc::create("Probe", nullptr, 0, 0, true);
  cls->freeInst = pack_ptr32(reinterpret_cast<void*>(&count_workload_free));
  freed = 0;
  {
    TestVM t;
    // Nothing releases this table, so it and both its values are still alive when t ends.
    ZellTable* tab = t.vm->newTable(0);
    tab->create("probe", TestVM::ref(ZT_INSTANCE, t.vm->allocNativeInst(cls, nullptr)));
    tab->create("big", ZellDynamic::adopt({ZT_STRING, pack_ptr32(t.vm->newString(std::string(ZELL_LARGE_BYTES, 'b').c_str(), -1))}));
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(t.vm->largeBlocks.size(), 1u);
  }
  EXPECT_EQ(freed, 0);
  cls->destroy();
}

}  // namespace
