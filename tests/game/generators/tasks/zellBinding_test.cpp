// The generator classes as compiled scripts see them: registration (names,
// parameters, hooks), calls of constructors, methods and functions through
// their thunks, instance checks, reference counts and the variadic children
// of unions.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bindGeneratorClasses.h"
#include "generatorClasses.h"
#include "generatorNatives.h"
#include "generatorRandom.h"
#include "misc/qy_heapStats.h"
#include "misc/qy_log.h"
#include "physfsScratch.h"
#include "sdfPrimitives.h"
#include "zell/compileScript.h"
#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellVM.h"
#include "zell/symbols.h"
#include "zellClassBinder.h"

namespace {

// Natives only these tests declare, to look at what scripts made.
float sdf_distance(GenericSDF* sdf, __m128 p) {
  // Scripts ignore the gradient, so it is dropped here. A null SDF reads as 1000, far outside
  // every shape the program builds, so a lost object can't pass for a correct distance.
  __m128 grad;
  return sdf ? sdf->distance(p, grad) : 1000.0f;
}
// Counts what holds the native object, which is its instance and any parent SDFs, not the script
// variables that refer to the instance. A null argument gives -1, which no live object has.
int sdf_refs(GenericSDF* sdf) { return sdf ? sdf->refCount : -1; }
int same_point(VoxelGrowthPoint* a, VoxelGrowthPoint* b) { return a == b; }
// Shared by every run in this process, so a test must clear it before it calls a script that
// records points.
std::vector<__m128> recorded;
void record_point(__m128 p) { recorded.push_back(p); }

// Every test compiles this program afresh in SetUp() and runs its functions by name through
// call(). The C++ types given there must match the script's signatures, since nothing checks them.
// The sdf_distance, sdf_refs, same_point and record_point it uses are the test natives above, so
// they have to be bound before it is compiled.
const char* const PROGRAM = R"(
function sphere(table paint) : int {
  VoxelGrowth g = VoxelGrowth(0.1)
  g.addSDF(SphereSDF(vec4f(0.0, 0.0, 0.0, 1.0), 1.0), paint)
  return g.numPoints()
}
function twoSpheres(table paint) : int {
  VoxelGrowth g = VoxelGrowth(0.1)
  g.addSDF(UnionSDF(SphereSDF(vec4f(-3.0, 0.0, 0.0, 1.0), 1.0), null, SphereSDF(vec4f(3.0, 0.0, 0.0, 1.0), 1.0)), paint)
  return g.numPoints()
}
function transformed() : float {
  GenericSDF s = TransformSDF(SphereSDF(vec4f(0.0, 0.0, 0.0, 1.0), 2.0), vec4f(5.0, 0.0, 0.0, 1.0), vec4f(0.0, 0.0, 0.0, 1.0), vec4f(1.0, 1.0, 1.0, 1.0))
  return sdf_distance(s, vec4f(7.0, 0.0, 0.0, 1.0))
}
function planeAndCapsule() : float {
  return sdf_distance(PlaneSDF(vec4f(0.0, 2.0, 0.0, 0.0), vec4f(0.0, 2.0, 0.0, 0.0)), vec4f(0.0, 5.0, 0.0, 1.0)) + sdf_distance(CutSDF(CapsuleSDF(vec4f(0.0, 0.0, 0.0, 1.0), vec4f(0.0, 0.0, 0.0, 1.0), 1.0), NegSDF(SphereSDF(vec4f(9.0, 0.0, 0.0, 1.0), 1.0))), vec4f(3.0, 0.0, 0.0, 1.0))
}
function keepChild() : UnionSDF {
  SphereSDF s = SphereSDF(vec4f(0.0, 0.0, 0.0, 1.0), 1.0)
  return UnionSDF(s)
}
function childAlive() : float { return sdf_distance(keepChild(), vec4f(0.0, 0.0, 0.0, 1.0)) }
function refsInUnion() : int {
  SphereSDF s = SphereSDF(vec4f(0.0, 0.0, 0.0, 1.0), 1.0)
  IntersectSDF u = IntersectSDF(s, s)
  return sdf_refs(s) * 10 + sdf_refs(u)
}
function newPointEachCall(table paint) : int {
  VoxelGrowth g = VoxelGrowth(0.1)
  g.addSphere(vec4f(0.0, 0.0, 0.0, 1.0), 0.5, paint)
  return same_point(g.getPoint(0), g.getPoint(0)) + same_point(g.getPoint(1), g.getPoint(1))
}
function grown(table paint) : bool {
  VoxelGrowth g = VoxelGrowth(0.1)
  g.addSphere(vec4f(0.0, 0.0, 0.0, 1.0), 0.5, paint)
  g.smoothNormals(0.5)
  return g.grow(0.0, 0.0)
}
function voxels() : int {
  voxelize_sdf(SphereSDF(vec4f(0.0, 0.0, 0.0, 1.0), 1.0), 0.25, 0.0, function(vec4f p) { record_point(p) })
  return 0
}
function wrongCallback() : int {
  voxelize_sdf(SphereSDF(vec4f(0.0, 0.0, 0.0, 1.0), 1.0), 0.25, 0.0, function(float x) { record_point(vec4f(x, x, x, x)) })
  return 0
}
function painted(table paint) : int {
  VoxelGrowth g = VoxelGrowth(0.1)
  g.addSphere(vec4f(0.0, 0.0, 0.0, 1.0), 0.5, paint)
  g.paintSphere(vec4f(0.0, 0.5, 0.0, 1.0), 0.3, 0.5, paint)
  g.paintCapsule(vec4f(0.0, 0.0, 0.0, 1.0), vec4f(0.0, 1.0, 0.0, 1.0), 0.2, 0.5, paint)
  g.paintNoise(vec4f(0.0, 0.0, 0.0, 0.0), vec4f(0.0, 0.0, 0.0, 1.0), vec4f(1.0, 1.0, 1.0, 1.0), 2, paint)
  g.paintAll(paint)
  g.cutCapsule(vec4f(0.0, 0.0, 0.0, 1.0), vec4f(0.0, 1.0, 0.0, 1.0), 0.1, paint)
  g.intersectSDF(SphereSDF(vec4f(0.0, 0.0, 0.0, 1.0), 0.45), paint)
  g.cutSDF(SphereSDF(vec4f(0.0, 0.5, 0.0, 1.0), 0.1), paint)
  g.setPCloud("gen_binding_painted", paint)
  return g.numPoints()
}
function dice() : int { return rndi(7, 3) * 10 + rndi(5, 5) }
function brush() : int { return find_pcloud_brush("no such brush", 7) }
function brushName() : string { return DEFAULT_PCLOUD_BRUSH_NAME }
)";

// Compiles PROGRAM against the generator classes and gives each test a VM of its own. Control runs
// from bound symbols to compiled code to VM, and teardown goes the other way. Tests either enter
// script functions through call() or build instances by hand and drive the thunks directly.
class ZellBindingTest : public PhysfsScratch {
 protected:
  std::unique_ptr<ZellSymbols> symbols;
  std::unique_ptr<ZellCode> code;
  ZellVM* vm = nullptr;
  std::string diagnostics;
  // The VM holds a plain pointer to this through its user field, so it has to live as long as the
  // VM. The random natives find their state there.
  GeneratorRandom random;

  void SetUp() override {
    PhysfsScratch::SetUp();
    std::ofstream(dir / "binding.zell") << PROGRAM;
    // Compiler messages are collected rather than printed, so that a failed compile can show them
    // in the assertion below.
    symbols = std::make_unique<ZellSymbols>([this](int, const char* text) { diagnostics += text + std::string("\n"); });
    bind_generator_classes(*symbols);
    zell_bind_function<&sdf_distance>(*symbols, "sdf_distance");
    zell_bind_function<&sdf_refs>(*symbols, "sdf_refs");
    zell_bind_function<&same_point>(*symbols, "same_point");
    zell_bind_function<&record_point>(*symbols, "record_point");
    zell_bind_function<&rndi>(*symbols, "rndi");
    symbols->addSourceFile("binding.zell");
    // Everything scripts can name must be declared by now: the classes, the natives and the source
    // file. The fixture owns the code it gets back, and a null result stops SetUp() before a VM is
    // made.
    code.reset(compile_script(symbols.get()));
    ASSERT_TRUE(code) << diagnostics;
    vm = code->createVM();
    vm->user = &random;
    random.wseed = random.seed = 1;
    random.noise.init(7);
  }
  void TearDown() override {
    // The VM is still null when compiling failed, because TearDown() runs even after a fatal
    // failure in SetUp(). It goes before the code it was created from, and the code before its
    // symbols.
    if (vm) vm->destroy();
    code.reset();
    symbols.reset();
    PhysfsScratch::TearDown();
  }

  // The argument types are deduced and become the signature the entry is called with. A bare
  // nullptr would deduce as nullptr_t, so callers cast null tables to ZellTable*, and float
  // parameters need float arguments.
  template <class R, class... A>
  R call(const char* name, A... args) {
    ZellFuncDesc* f = code->findFunction(name);
    EXPECT_TRUE(f) << name;
    // The compiled entry takes the VM ahead of the script's own parameters.
    return reinterpret_cast<R (*)(ZellVM*, A...)>(uintptr_t(f->entry))(vm, args...);
  }
  // Wraps a native object in a script instance of the named class. The instance takes over the
  // object and frees it with its last reference unless something else, such as a union, holds it
  // too. A null object makes an empty instance, as a constructor thunk expects to fill.
  ZellNativeInst* instance(const char* cls, void* native) { return vm->allocNativeInst(code->findClass(cls), native); }
  // Cells in use over all arenas.
  int usedCells() const {
    // Also validates each arena on the way, so a damaged one fails the test even when the count
    // comes out right.
    int n = 0;
    for (ZellArena* a : vm->arenas) {
      EXPECT_EQ(a->validate(), nullptr);
      for (uint32_t c = ZELL_FIRST_CELL; c < ZELL_ARENA_CELLS; c++) n += a->isUsed(c);
    }
    return n;
  }
};

TEST_F(ZellBindingTest, EveryEntryIsDeclaredWithNumberedParameters) {
  int classes = 0, methods = 0;
  for (auto ref : symbols->globals) {
    auto* cls = ast_as<AstClass>(ref.value());
    // Script classes and the built-in array class are left out, so the totals below cover the
    // generator's bindings alone.
    if (!cls || !cls->native || cls == symbols->arrayClass) continue;
    classes++;
    for (AstFunc* m : cls->methods) {
      methods++;
      int n = 0;
      for (AstFuncParam* p : m->params) {
        // Numbering starts again at p1 for each method; a method with three parameters must name
        // them p1, p2 and p3.
        const std::string want = "p" + std::to_string(++n);
        EXPECT_EQ(std::string(p->name.chars, size_t(p->name.length)), want);
      }
    }
  }
  EXPECT_EQ(classes, 12);
  EXPECT_EQ(methods, 8 + 17);  // eight SDF constructors, VoxelGrowth's methods and constructor
  for (const char* name : {"GenericSDF", "PCGPoint", "VoxelGrowthPoint"}) {
    ZellClassDesc* cls = code->findClass(name);
    ASSERT_TRUE(cls) << name;
    // The native side can still make an instance of these classes; only creation from a script is
    // refused. The exit check runs in a child process, so this instance remains to be released
    // here.
    ZellNativeInst* inst = instance(name, nullptr);
    // Scripts cannot create these: the creation routine has no hook to call.
    EXPECT_EXIT(unpack_ptr32<void*(ZellVM*)>(cls->newInst)(vm), ::testing::ExitedWithCode(100),
                "you can't create instances of this native class from script");
    inst->delRef();
  }
}

TEST_F(ZellBindingTest, ConstructorsMethodsAndFunctionsRunFromScripts) {
  const int one = call<int>("sphere", static_cast<ZellTable*>(nullptr));
  EXPECT_GT(one, 500);
  ZellTable* paint = vm->newTable(0);
  paint->addRef();  // the call's reference
  const int painted = call<int>("painted", paint);
  EXPECT_GT(painted, 50);
  EXPECT_LT(painted, one);
  for (int i = 0; i < 20; i++) {
    // The bounds 7 and 3 are given in reverse and still draw 3 to 7, while 5 and 5 can only give
    // 5. A draw of 4 makes 4 * 10 + 5 = 45, so results run from 35 to 75 and end in 5.
    const int dice = call<int>("dice");
    EXPECT_TRUE(dice >= 35 && dice <= 75 && dice % 10 == 5) << dice;
  }
  // The VM's first arena is made and the painted cloud published by now.
  const int64_t blocks = heap_thread_live_blocks();
  const int two = call<int>("twoSpheres", static_cast<ZellTable*>(nullptr));
  // The spheres sit at x = -3 and x = 3 with radius 1, so they don't overlap and give about twice
  // the points of one. The null between them must be skipped. The slack of a fiftieth allows for
  // how each centre falls on the grid.
  EXPECT_NEAR(two, 2 * one, one / 50);
  // The sphere of radius 2 is moved to x = 5, so x = 7 lies exactly on its surface.
  EXPECT_NEAR(call<float>("transformed"), 0.0f, 1e-5f);
  // The plane 2 (5 - 2) for its normal of length 2; the capsule (2 away) cut by the complement of a
  // sphere 5 away.
  EXPECT_NEAR(call<float>("planeAndCapsule"), 6.0f + 5.0f, 1e-5f);
  // The script's own variable for the sphere is gone when keepChild() returns, so the union's
  // reference alone keeps it alive. The centre of a unit sphere is at distance -1.
  EXPECT_NEAR(call<float>("childAlive"), -1.0f, 1e-6f);
  EXPECT_EQ(call<int>("refsInUnion"), 31);  // the instance and the union's two; the union's own
  EXPECT_EQ(call<int>("newPointEachCall", static_cast<ZellTable*>(nullptr)), 0);
  // The script returns a bool but is called as returning int, so only the low byte is meaningful.
  EXPECT_EQ(call<int>("grown", static_cast<ZellTable*>(nullptr)) & 0xFF, 1);
  EXPECT_EQ(call<int>("brush"), 7);
  ZellString* name = call<ZellString*>("brushName");
  ASSERT_TRUE(name);
  EXPECT_STREQ(name->chars, "stone");
  // A returned string comes with a reference that the caller has to give up.
  name->delRef();
  // Every native object went with the last instance that held it.
  EXPECT_EQ(heap_thread_live_blocks(), blocks);
  // Both functions have run once already, so running them again must leave as many cells in use as
  // before; a higher count means an instance was leaked.
  const int cells = usedCells();
  call<float>("childAlive");
  call<int>("refsInUnion");
  EXPECT_EQ(usedCells(), cells);
}

TEST_F(ZellBindingTest, ScriptClosuresAreCalledPerPointWhenTheirSignatureMatches) {
  recorded.clear();
  call<int>("voxels");
  ASSERT_GT(recorded.size(), 8u);
  for (__m128 p : recorded) {
    alignas(16) float v[4];
    _mm_store_ps(v, p);
    EXPECT_LE(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f + 1e-4f);
  }
  recorded.clear();
  // Remembers where the log ends, so that the search below can't match a message from an earlier
  // call.
  const int logStart = debug_log_text.num;
  // This closure takes a float where a vec4f is passed. The mismatch is logged and no point is
  // delivered, but the program goes on.
  call<int>("wrongCallback");
  EXPECT_TRUE(recorded.empty());
  EXPECT_NE(std::string(debug_log_text.data + logStart, size_t(debug_log_text.num - logStart))
                .find("ERROR: invalid closure type in voxelize_sdf()"),
            std::string::npos);
}

TEST_F(ZellBindingTest, InstanceArgumentsAreCheckedByClass) {
  auto* sphere = new SphereSDF(_mm_setr_ps(0, 0, 0, 1), 1.0f);
  ZellNativeInst* s = instance("SphereSDF", sphere);
  ZellNativeInst* g = instance("VoxelGrowth", new VoxelGrowth(0.1f));
  // A SphereSDF instance is accepted where its base class is asked for. The last argument says
  // whether null is allowed; it doesn't relax the class check, as the VoxelGrowth case below
  // shows.
  EXPECT_EQ(zellGetNative<GenericSDF>(vm, s, false), sphere);
  EXPECT_EQ(zellGetNative<GenericSDF>(vm, nullptr, true), nullptr);
  // The raw-value form is lenient: a null instance or a value of another type gives null instead
  // of ending the program, which lets the variadic constructors skip such arguments.
  EXPECT_EQ(zellGetNative<GenericSDF>(vm, ZellRawValue{ZT_INSTANCE, 0}), nullptr);
  EXPECT_EQ(zellGetNative<GenericSDF>(vm, ZellRawValue{ZT_INT, 5}), nullptr);
  EXPECT_EXIT(zellGetNative<GenericSDF>(vm, nullptr, false), ::testing::ExitedWithCode(100), "Zell error: null instance");
  EXPECT_EXIT(zellGetNative<GenericSDF>(vm, g, true), ::testing::ExitedWithCode(100),
              "Zell error: expected instance of GenericSDF");
  // A method given null where it needs an SDF, and a constructor of a field without a child.
  EXPECT_EXIT(
      {
        g->addRef();  // the call's own reference
        ZellMethodThunk<&VoxelGrowth::addSDF>::call(g, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(100), "Zell error: null instance");
  ZellNativeInst* neg = instance("NegSDF", nullptr);
  EXPECT_EXIT((ZellCtorThunk<&new_neg_sdf>::call(neg, nullptr)),
              ::testing::ExitedWithCode(100), "Zell error: null instance");
  neg->delRef();
  // A null native result is an instance without an object.
  ZellNativeInst* none = ZellResult<VoxelGrowthPoint*>::out(vm, nullptr);
  EXPECT_EQ(none->native.get(), nullptr);
  EXPECT_EQ(none->classDesc(), code->findClass("VoxelGrowthPoint"));
  none->delRef();
  s->delRef();
  // The extra reference taken in the exit check above existed only in its child process, so this
  // one is the last.
  g->delRef();
}

TEST_F(ZellBindingTest, VariadicUnionsCollectChildrenOneArrayLevelDeep) {
  auto sphere_inst = [&](float x) { return instance("SphereSDF", new SphereSDF(_mm_setr_ps(x, 0, 0, 1), 1.0f)); };
  ZellNativeInst* s1 = sphere_inst(0);
  ZellNativeInst* s2 = sphere_inst(3);
  ZellNativeInst* s3 = sphere_inst(6);
  auto raw = [](ZellRefCounted* r, uint32_t tag) { return ZellRawValue{tag, pack_ptr32(r)}; };
  auto array_of = [&](std::initializer_list<ZellRawValue> values) {
    ZellArray* a = vm->newArray(4);
    for (ZellRawValue v : values) {
      // The array owns a reference to each counted value it stores. Integers, floats and null
      // payloads have nothing to count.
      if (v.tag & ZT_COUNTED && v.payload) unpack_ptr32<ZellRefCounted>(v.payload)->addRef();
      a->append(v);
    }
    return a;
  };
  ZellArray* inner = array_of({raw(s2, ZT_INSTANCE), {ZT_INT, 4}});
  ZellArray* nested = array_of({raw(inner, ZT_ARRAY)});
  ZellArray* empty = array_of({});
  auto children = [&](std::initializer_list<ZellRawValue> args) {
    UnionSDF* u = make_array_sdf_from_args<UnionSDF>(vm, args.begin(), int(args.size()));
    int n = u->children.size();
    // This union was never given to an instance, so it is deleted directly, which also drops its
    // references to the children.
    delete u;
    return n;
  };
  // Three children: s1, s2 from inside the array, and s3. The integer beside s2 and the null
  // instance are skipped.
  EXPECT_EQ(children({raw(s1, ZT_INSTANCE), raw(inner, ZT_ARRAY), raw(s3, ZT_INSTANCE), {ZT_INSTANCE, 0}}), 3);
  // Only s1 counts. The array inside nested is a second level and isn't opened, so s2 is not
  // reached.
  EXPECT_EQ(children({raw(s1, ZT_INSTANCE), raw(nested, ZT_ARRAY)}), 1);
  EXPECT_EQ(children({raw(s1, ZT_INSTANCE), {ZT_NULL, 0}, {ZT_FLOAT, 0}}), 1);
  const ZellRawValue none[] = {{ZT_INSTANCE, 0}, {ZT_NULL, 0}, raw(empty, ZT_ARRAY), raw(nested, ZT_ARRAY)};
  // Each n passes the first n values of the list, and every such prefix lacks a usable child. At 4
  // the list ends with nested, whose sphere lies one level too deep.
  for (int n : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(n);
    EXPECT_EXIT(make_array_sdf_from_args<CutSDF>(vm, n ? none : nullptr, n), ::testing::ExitedWithCode(100),
                "Zell error: need at least one child");
  }
  // Each child holds its own reference: the instances' and the union's.
  ZellNativeInst* u = instance("UnionSDF", nullptr);
  // The thunk gives up one reference to the instance it constructs, so the test takes an extra one
  // to keep its own.
  u->addRef();
  const ZellRawValue args[] = {raw(s1, ZT_INSTANCE), raw(inner, ZT_ARRAY)};
  ZellVarargsCtorThunk<&make_array_sdf_from_args<UnionSDF>>::call(u, const_cast<ZellRawValue*>(args), 2);
  EXPECT_EQ(static_cast<GenericSDF*>(s1->native.get())->refCount, 2);
  for (ZellRefCounted* r : std::initializer_list<ZellRefCounted*>{nested, empty, s1, s2, s3}) r->delRef();
  // The point is the centre of s2, which reached the union through the array, so -1 shows that
  // child is in place; s1 alone would give 2.
  EXPECT_NEAR(sdf_distance(static_cast<GenericSDF*>(u->native.get()), _mm_setr_ps(3, 0, 0, 1)), -1.0f, 1e-6f);
  u->delRef();
}

}  // namespace
