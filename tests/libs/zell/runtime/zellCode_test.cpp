// The compiled program's records and maps.
#include "zell/runtime/zellCode.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "zell/runtime/zellVM.h"
#include "zell/staticType.h"

namespace {

// These offsets are fixed numbers, so moving or resizing a member breaks the test even if the code
// still compiles.
TEST(ZellCode, RecordLayouts) {
  EXPECT_EQ(offsetof(ZellFuncType, params), 20u);
  EXPECT_EQ(offsetof(ZellFuncDesc, closureDesc), 16u);
  EXPECT_EQ(offsetof(ZellClassDesc, base), 12u);
  EXPECT_EQ(offsetof(ZellClassDesc, fieldCount), 24u);
  EXPECT_EQ(offsetof(ZellClassDesc, slots), 28u);
  ZellClassDesc* d = ZellClassDesc::create("Shape", nullptr, 2, 3, true);
  // The name is stored in the same allocation, right behind the slots: 28 + 4 * (2 methods + 3
  // fields) = 48.
  EXPECT_EQ(d->name.get(), reinterpret_cast<char*>(d) + 28 + 4 * 5);
  EXPECT_STREQ(d->name.get(), "Shape");
  EXPECT_EQ(d->native, 1u);
  for (int i = 0; i < 2; i++) EXPECT_EQ(d->method(i), nullptr);
  for (int i = 0; i < 3; i++) EXPECT_EQ(d->field(i), nullptr);
  ZellFieldDesc* f = ZellFieldDesc::create(12, RST_FLOAT, "radius");
  d->setField(1, f);
  EXPECT_EQ(d->field(1), f);
  // Methods and fields share one slot array with the methods first, so field 1 is slot 2 + 1 = 3.
  EXPECT_EQ(d->slots[3], pack_ptr32(f));
  EXPECT_EQ(f->name.get(), reinterpret_cast<char*>(f) + 12);
  EXPECT_STREQ(f->name.get(), "radius");
  uint32_t oneInt[1] = {RST_INT};
  ZellFuncType* t = ZellFuncType::create(RST_INT, 0, 1, 0, false, true, oneInt);
  EXPECT_EQ(t->params.get()[0], uint32_t(RST_INT));
  // The list follows its own 4-byte pointer at offset 20, which puts it at 24.
  EXPECT_EQ(reinterpret_cast<char*>(t->params.get()), reinterpret_cast<char*>(t) + 24);
  dlfree(t);
  d->destroy();
}

TEST(ZellCode, MapsNamesAndVMs) {
  auto* code = new ZellCode;
  EXPECT_EQ(code->functions.bucket_count() >= 8, true);
  // The explicit zeros split the buffer into separate texts, so a name pointing at its start reads
  // as "main".
  static char text[] = "main\0Base\0Derived";
  static ZellFuncDesc descs[2];
  descs[0].name.set(text);
  descs[0].closureDesc.set(&descs[1]);
  descs[1].closureDesc.set(&descs[1]);
  // The key is a pointer into text, while the lookup below passes another literal. It succeeds
  // only if the map hashes and compares characters, not addresses.
  code->functions[descs[0].name.get()] = &descs[0];
  ZellClassDesc* base = ZellClassDesc::create("Base", nullptr, 0, 1, false);
  ZellClassDesc* derived = ZellClassDesc::create("Derived", base, 0, 0, false);
  base->setField(0, ZellFieldDesc::create(12, RST_INT, "x"));
  // The key points into the class record itself, so the record must live as long as its entry is
  // used.
  code->classes[base->name.get()] = base;
  code->classes[derived->name.get()] = derived;
  code->dataBlocks.push(ZellFuncType::create(RST_VOID, 0, 0, 0, false, false, nullptr));
  EXPECT_EQ(code->findFunction("main"), &descs[0]);
  EXPECT_EQ(code->findFunction("mai"), nullptr);
  EXPECT_EQ(code->findClass("Derived")->base.get(), base);
  EXPECT_EQ(code->findClass("Base")->base.get(), nullptr);
  EXPECT_EQ(code->findClass("Other"), nullptr);
  // The second descriptor points to itself, so following closureDesc again stays on the same
  // record.
  EXPECT_EQ(descs[0].closureDesc->closureDesc.get(), &descs[1]);
  code->addName(0x1000, "Base::newInst");
  code->addName(0x1020, "Base::freeInst");
  EXPECT_STREQ(code->nameOf(0x1000), "Base::newInst");
  EXPECT_STREQ(code->nameOf(0x1020), "Base::freeInst");
  // Only exact addresses are found. 0x1010 lies between the two entries and does not fall back to
  // the one below it.
  EXPECT_EQ(code->nameOf(0x1010), nullptr);
  void* block = low_region_map(4096, true);
  code->setCodeBlock(block, 4096, 64);
  ZellVM* vm = code->createVM();
  EXPECT_EQ(vm->code, code);
  EXPECT_EQ(vm->user, nullptr);
  // The VM points to the code, so it goes first.
  vm->destroy();
  delete code;  // frees the class records, the data blocks and the code block
}

TEST(ZellCode, NameHashIsMurmurSeedZero) {
  // With seed 0 and no input nothing is mixed in, and Murmur's final step maps 0 to 0.
  EXPECT_EQ(ZellNameHash()(""), 0u);
  EXPECT_NE(ZellNameHash()("main"), ZellNameHash()("mainx"));
}

}  // namespace
