// The host calls compiled functions through their descriptors' entries with
// the C++ signatures of the native signature table; a signature that does not
// match the function's gives no entry.
#include <gtest/gtest.h>
#include <physfs.h>

#include <memory>
#include <string>

#include "support/hostNatives.h"
#include "zell/compileScript.h"
#include "zell/nativeSignature.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

// __m128 in a signature loses an alignment attribute no call depends on.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace {

std::unique_ptr<ZellCode> compile_case(const char* folder) {
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  std::string mount = std::string(ZELL_PROGRAM_TESTS) + "/" + folder + "/";
  EXPECT_TRUE(PHYSFS_mount(mount.c_str(), nullptr, 0));
  ZellSymbols s([](int, const char*) {});
  register_host_natives(s);
  s.addSourceFile("main.zell");
  std::unique_ptr<ZellCode> code(compile_script(&s));
  PHYSFS_unmount(mount.c_str());
  return code;
}

TEST(ZellEntry, HostCallsCompiledFunctionsAndNatives) {
  std::unique_ptr<ZellCode> code = compile_case("calls/entries");
  ASSERT_TRUE(code);
  ZellVM* vm = code->createVM();
  auto sq = ZellEntry<int(ZellVM*, int)>::of(code->findFunction("sq"));
  ASSERT_TRUE(sq);
  EXPECT_EQ(sq(vm, 7), 49);
  auto blend = ZellEntry<float(ZellVM*, __m128, float, int)>::of(code->findFunction("blend"));
  ASSERT_TRUE(blend);
  EXPECT_EQ(blend(vm, _mm_setr_ps(1, 2, 3, 4), 0.5f, 3), 8.0f);
  auto wrap = ZellEntry<void(ZellRawValue*, ZellVM*, int)>::of(code->findFunction("wrap"));
  ASSERT_TRUE(wrap);
  ZellRawValue r{0, 0};
  wrap(&r, vm, 4);
  EXPECT_EQ(r.tag, uint32_t(ZT_INT));
  EXPECT_EQ(r.payload, 5u);
  // A counted argument hands the callee one reference.
  auto keys = ZellEntry<int(ZellVM*, ZellTable*)>::of(code->findFunction("keys"));
  ASSERT_TRUE(keys);
  ZellTable* t = vm->newTable(4);
  t->addRef();
  EXPECT_EQ(keys(vm, t), 5);
  EXPECT_EQ(t->refCount, 1);
  t->delRef();
  auto twice = ZellEntry<int(int)>::of(code->findFunction("host_twice"));
  if (twice) {
    EXPECT_EQ(twice(21), 42);
  }
  vm->destroy();
}

// Vector registers overflow to the stack, two vec4f in 16-aligned slots.
TEST(ZellEntry, HostPassesStackArguments) {
  std::unique_ptr<ZellCode> code = compile_case("calls/natives");
  ASSERT_TRUE(code);
  ZellVM* vm = code->createVM();
  using V = __m128;
  auto f = ZellEntry<float(ZellVM*, V, float, V, float, V, float, V, float, V, float, int, V, bool, int)>::of(
      code->findFunction("scriptVectors"));
  ASSERT_TRUE(f);
  auto lanes = [](float k) { return _mm_setr_ps(k, k + 1, k + 2, k + 3); };
  EXPECT_EQ(f(vm, lanes(1), 2, lanes(3), 4, lanes(5), 6, lanes(7), 8, lanes(9), 10, 11, lanes(12), true, 14), 4380.0f);
  vm->destroy();
}

TEST(ZellEntry, MismatchedSignaturesGiveNoEntry) {
  std::unique_ptr<ZellCode> code = compile_case("calls/entries");
  ASSERT_TRUE(code);
  const ZellFuncDesc* sq = code->findFunction("sq");
  EXPECT_FALSE(ZellEntry<float(ZellVM*, int)>::of(sq));   // result
  EXPECT_FALSE(ZellEntry<int(int)>::of(sq));              // the VM
  EXPECT_FALSE(ZellEntry<int(ZellVM*, float)>::of(sq));   // parameter type
  EXPECT_FALSE(ZellEntry<int(ZellVM*, int, int)>::of(sq));  // count
  EXPECT_FALSE(ZellEntry<int(ZellVM*, int)>::of(code->findFunction("wrap")));  // dynamic result
  EXPECT_FALSE(ZellEntry<int(ZellVM*, int)>::of(nullptr));
}

}  // namespace
