// The shipped sample generators: each one's compile time with its source
// size (the sample and the modules it imports), its run (main alone), and the
// run of a C++ twin making the same native calls in the same order, its
// per-point functions closures whose code is C++ (checked to publish the same
// cloud).
// Then every variant the sample world grows, started at once, timed on one
// task thread and on all of them (child processes of this program).
#include <physfs.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "generatorClasses.h"
#include "generatorNatives.h"
#include "generatorRandom.h"
#include "generatorTask.h"
#include "generatorTasks.h"
#include "misc/qy_time.h"
#include "mtask/multiTask.h"
#include "pcloud.h"
#include "pcloudBrushes.h"
#include "pointCloudGenPoint.h"
#include "sdfCombiners.h"
#include "sdfPrimitives.h"
#include "squirrel/sqbind.h"
#include "transformSDF.h"
#include "voxelGrowth.h"
#include "voxelizeSdf.h"
#include "zellBind.h"
#include "zell/compileScript.h"
#include "zell/nativeSignature.h"
#include "zell/runtime/zellClosure.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"
#include "zell/symbols.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

__m128 v4(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }

// The caller gets the one reference taken here and must call delRef when done. Slots are made in
// list order, with the name last when one is given.
ZellTable* table_of(ZellVM* vm, std::initializer_list<std::pair<const char*, float>> floats, const char* name = nullptr) {
  ZellTable* t = vm->newTable(4);
  t->addRef();
  for (auto [key, value] : floats) t->newSlot(ZellDynamic(key, vm), ZellDynamic::fromFloat(value));
  if (name) t->newSlot(ZellDynamic("name", vm), ZellDynamic(name, vm));
  return t;
}

// blob.zell in C++, its draws in the script's order.
void blob_twin(ZellVM* vm, const char* name) {
  // The draws here are four per capsule (x, y, z, then the radius) and three for the noise offset,
  // 4 * 4 + 3 = 19 in all. Adding, dropping or swapping one shifts every later number, and the
  // cloud no longer matches the script's.
  const float size = 1.0f;
  ZellTable* grow = table_of(vm, {{"gdist", 0.15f * size}});
  ZellTable* noise = table_of(vm, {{"factor", 0.5f}});
  auto* g = new VoxelGrowth(0.04f * size);
  const __m128 centre = v4(0, size, 0, 1);
  g->addSphere(centre, 0.5f * size, grow);
  for (int i = 0; i < 4; i++) {
    // Each draw is a declaration of its own because declarations run left to right, while C++
    // leaves the order of a call's arguments open. Only the radius may be drawn inside the call
    // below, as it is the only draw there.
    const float x = rndf(vm, -0.5f, 0.5f) * size, y = size + rndf(vm, -0.4f, 0.4f) * size;
    const float z = rndf(vm, -0.5f, 0.5f) * size;
    g->addCapsule(centre, v4(x, y, z, 1), (0.2f + frnd(vm) * 0.15f) * size, grow);
  }
  g->grow(-1.0f, 0.5f);
  const float ox = frnd(vm), oy = frnd(vm), oz = frnd(vm);
  g->paintNoise(vm, v4(ox, oy, oz, 0), v4(0, 0, 0, 1), v4(3, 3, 3, 1), 3, noise);
  g->smoothNormals(0.5f);
  g->setVoxelPCloud(name);
  delete g;
  grow->delRef();
  noise->delRef();
}

// rock.zell in C++.
void rock_twin(ZellVM* vm, const char* name) {
  const float size = 1.0f;
  ZellTable* params = table_of(vm, {}, name);
  ZellTable* noise = table_of(vm, {{"factor", 0.4f}});
  // Four draws in this order: n1x, p1y, n2y, p2x. They are taken before any shape is built, so the
  // array below holds no draws.
  const float n1x = rndf(vm, -0.3f, 0.3f), p1y = rndf(vm, 0.4f, 0.7f) * size;
  const float n2y = rndf(vm, -0.3f, 0.3f), p2x = rndf(vm, 0.5f, 0.8f) * size;
  GenericSDF* cuts[] = {new SphereSDF(v4(0, 0, 0, 1), size),
                        new PlaneSDF(PlaneSDF::fromNormalAndPoint(v4(n1x, -1, 0, 0), v4(0, p1y, 0, 0))),
                        new PlaneSDF(PlaneSDF::fromNormalAndPoint(v4(-1, n2y, 0, 0), v4(p2x, 0, 0, 0)))};
  CutSDF* body = make_array_sdf<CutSDF>(cuts, 3);
  auto* capsule = new CapsuleSDF(v4(-2 * size, 0, 0, 1), v4(2 * size, 0, 0, 1), 0.8f * size);
  auto* trim = new TransformSDF(capsule, v4(0, 0.1f * size, 0, 1), v4(0, 0, 0.2f, 0.98f), v4(1, 1.3f, 1, 1));
  GenericSDF* parts[] = {body, trim};
  IntersectSDF* shape = make_array_sdf<IntersectSDF>(parts, 2);
  auto* g = new VoxelGrowth(0.04f * size);
  // The same params table goes to addSDF and, at the end, to setPCloud, so it is released only
  // after the export.
  g->addSDF(shape, params);
  const float ox = frnd(vm), oy = frnd(vm), oz = frnd(vm);
  g->paintNoise(vm, v4(ox, oy, oz, 0), v4(0, 0, 0, 1), v4(2, 2, 2, 1), 4, noise);
  g->smoothNormals(0.5f);
  g->setPCloud(name, params);
  delete g;
  // Drops the creator's reference of each of the seven shapes. Children go before the shapes built
  // from them, which works because a combiner or transform holds references of its own.
  for (GenericSDF* s : {cuts[0], cuts[1], cuts[2], static_cast<GenericSDF*>(capsule), static_cast<GenericSDF*>(body),
                        static_cast<GenericSDF*>(trim), static_cast<GenericSDF*>(shape)})
    s->delRef();
  params->delRef();
  noise->delRef();
}

// The script library's math, as the samples call it.
float lane(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}
__m128 at(float x, float y, float z) { return v4(x, y, z, 1); }
__m128 dir(float x, float y, float z) { return v4(x, y, z, 0); }
__m128 rgb(float r, float g, float b) { return v4(r, g, b, 1); }
float dot3(__m128 a, __m128 b) { return lane(a, 0) * lane(b, 0) + lane(a, 1) * lane(b, 1) + lane(a, 2) * lane(b, 2); }
// A zero vector gives zero instead of a division by zero. The length comes from x, y and z, but
// the division covers w too, so a direction's w of 0 stays 0.
__m128 norm3(__m128 v) {
  const float len = sqrtf(dot3(v, v));
  return len == 0 ? _mm_setzero_ps() : _mm_div_ps(v, _mm_set1_ps(len));
}
// t is not clamped: 0 gives a, and a value above 1 runs on past b. All four lanes are blended, so
// two colours with w 1 keep w 1.
__m128 lerp4f(__m128 a, __m128 b, float t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(t))); }
// The axis is a lane number: 0 for x, 1 for y, 2 for z. A 3 would overwrite the cosine in w. Half
// the angle goes in, so a half turn about y gives nearly (0, 1, 0, 0).
__m128 quat_about(int axis, float a) {
  const float h = a * 0.5f;
  alignas(16) float q[4] = {0, 0, 0, cosf(h)};
  q[axis] = sinf(h);
  return _mm_load_ps(q);
}
// The cross terms have the opposite sign to the usual Hamilton product, so quat_mul(p, q) equals
// Hamilton's q times p: the x unit with the y unit gives -z. Swapping the arguments gives a
// different rotation in lean.
__m128 quat_mul(__m128 p, __m128 q) {
  const float ax = lane(p, 0), ay = lane(p, 1), az = lane(p, 2), aw = lane(p, 3);
  const float bx = lane(q, 0), by = lane(q, 1), bz = lane(q, 2), bw = lane(q, 3);
  return _mm_setr_ps(aw * bx + ax * bw - ay * bz + az * by, aw * by + ay * bw + ax * bz - az * bx,
                     aw * bz + az * bw + ay * bx - ax * by, aw * bw - ax * bx - ay * by - az * bz);
}
__m128 lean(float yaw, float pitch) { return quat_mul(quat_about(1, yaw), quat_about(2, pitch)); }
// p is a fraction of a full turn in the xz plane: 0 gives +x and 0.25 gives +z. The angle is
// computed in double and rounded to float once.
__m128 make_dir_xz(float p) {
  const float a = float(double(p) * 6.283185307179586);
  return _mm_setr_ps(cosf(a), 0, sinf(a), 0);
}
// Takes four draws: x, y and z in declaration order, then w as the only draw inside the call.
__m128 noise_offset(ZellVM* vm) {
  const float x = rndf(vm, -50, 50), y = rndf(vm, -50, 50), z = rndf(vm, -50, 50);
  return v4(x, y, z, frnd(vm));
}
// c0 runs from dark to light, then c1 pulls up to 60% of the way to a near-black brown. With light
// red 0.35, c0 = 1 and c1 = 1, red ends at 0.35 + (0.08 - 0.35) * 0.6 = 0.188.
__m128 shade(const PointCloudGenPoint* q, __m128 dark, __m128 light) {
  return lerp4f(lerp4f(dark, light, q->c0), rgb(0.08f, 0.07f, 0.05f), q->c1 * 0.6f);
}

// The shapes the twins make, released together at the end.
struct Shapes {
  DynArray<GenericSDF*> made;
  template <class T>
  T* keep(T* s) {
    // Takes over the creator's reference and returns the same pointer, so calls can be nested.
    // Each new shape must pass through here exactly once: twice would release it twice, and never
    // would leak it.
    made.push(s);
    return s;
  }
  ~Shapes() {
    // Runs in order of creation, so children lose this reference before their parents do. The
    // parents' own references keep them alive until then.
    for (GenericSDF* s : made) s->delRef();
  }
  // A unit sphere at the origin, scaled by the radii and moved to the centre without rotation. The
  // sphere and the transform are both recorded, as each has a creator's reference to drop.
  TransformSDF* ellipsoid(__m128 centre, __m128 radii) {
    return keep(new TransformSDF(keep(new SphereSDF(at(0, 0, 0), 1)), centre, v4(0, 0, 0, 1), radii));
  }
  PlaneSDF* plane(__m128 normal, __m128 point) {
    return keep(new PlaneSDF(PlaneSDF::fromNormalAndPoint(normal, point)));
  }
  template <class T>
  T* combine(std::initializer_list<GenericSDF*> children) {
    return keep(make_array_sdf<T>(children.begin(), int(children.size())));
  }
};

// A closure whose code is a C++ function of (closure, param), and its table slot.
struct TwinClosure {
  // Built by hand and owned by this object, so it must outlive every use of the closure.
  ZellFuncDesc* desc;
  ZellClosure* closure;
  // The entry must be a plain function taking the closure and one argument of the type given as
  // param, and returning what result says. Nothing checks this, since the function arrives as a
  // void pointer.
  TwinClosure(ZellVM* vm, void* entry, uint32_t result, uint32_t param) {
    desc = static_cast<ZellFuncDesc*>(dlmalloc(sizeof(ZellFuncDesc)));
    // dlmalloc returns memory with arbitrary contents, so the fields not set below would otherwise
    // be garbage.
    memset(desc, 0, sizeof *desc);
    desc->entry = pack_ptr32(entry);
    desc->type.set(ZellFuncType::create(result, 0, 1, 0, false, false, &param));
    // The one block describes both the function and its closure, so it points at itself and is
    // freed once.
    desc->closureDesc.set(desc);
    closure = vm->newClosure(desc);
    closure->addRef();
  }
  ~TwinClosure() {
    // The closure goes first, while its descriptor still exists. Tables holding the closure must
    // be released before this runs, which is why the twins drop their tables inside the
    // TwinClosure's scope.
    closure->delRef();
    dlfree(desc->type.get());
    dlfree(desc);
  }
  void putIn(ZellTable* t, ZellVM* vm) const {
    // This extra reference belongs to the table's slot. The one from the constructor stays for the
    // destructor to drop.
    closure->addRef();
    t->newSlot(ZellDynamic("func", vm), ZellDynamic::adopt({ZT_CLOSURE, pack_ptr32(closure)}));
  }
};

// An unchecked cast: T must be the type whose runtime type was given to the TwinClosure.
template <class T>
T* native_of(ZellNativeInst* inst) {
  return static_cast<T*>(inst->native.get());
}

// tree.zell's outer values its closures read.
struct TreeOuter {
  // The closures are plain functions and capture nothing, so tree_twin passes them its values
  // through this global. Each field must be set before the call that runs a closure reading it,
  // and only one tree can be built at a time. g is valid only while tree_twin runs.
  float size, height, leaf;
  int barkBrush, leafBrush;
  __m128 sun;
  VoxelGrowth* g;
  ZellVM* vm;
} tree;

float tree_moss(ZellClosure*, ZellNativeInst* inst) {
  const VoxelGrowthPoint* q = native_of<VoxelGrowthPoint>(inst);
  // More weight for normals facing +x and for points with growth left, less with height. With n.x
  // = 1 and gdist = 2 the foot gets 0.8 + 0.1 = 0.9, and a point at full height gets -0.1.
  // Negative weights are returned as they are.
  const float w = lane(q->n, 0) * 0.8f + q->gdist * 0.05f - lane(q->p, 1) / tree.height;
  // The callee drops the reference to its argument, so this comes after the last read through q.
  inst->delRef();
  return w;
}

void tree_leaf(ZellClosure*, __m128 c) {
  // The radius is drawn before the c0 value below, and the two must stay in that order. The centre
  // comes by value, so there is no reference to drop here.
  const float radius = tree.leaf * rndf(tree.vm, 0.8f, 1.3f);
  // c2 = 1 marks these points as leaf; tree_look tells leaf from bark by it.
  ZellTable* paint = table_of(tree.vm, {{"c2", 1.0f}, {"c0", frnd(tree.vm)}});
  tree.g->addSphere(c, radius, paint);
  paint->delRef();
}

void tree_look(ZellClosure*, ZellNativeInst* inst) {
  PointCloudGenPoint* q = native_of<PointCloudGenPoint>(inst);
  if (q->c2 > 0.5f) {
    q->colr = shade(q, rgb(0.12f, 0.3f, 0.08f), rgb(0.35f, 0.62f, 0.18f));
    q->brsh = tree.leafBrush;
    q->glos = 0.4f;
    // With a unit normal the dot product is the cosine of the angle to the sun, so only normals
    // within about 37 degrees of it glow, by at most 0.2.
    const float lit = dot3(q->n, tree.sun) - 0.8f;
    q->glow = lit > 0.0f ? lit : 0.0f;
    q->size = tree.leaf * 0.9f;
  } else {
    q->colr = shade(q, rgb(0.2f, 0.13f, 0.08f), rgb(0.42f, 0.3f, 0.2f));
    q->brsh = tree.barkBrush;
    q->glos = 0.05f;
    q->glow = 0.0f;
    // 0.035 * size is the voxel size tree_twin grows with, so bark points are a quarter larger
    // than a voxel.
    q->size = 0.035f * tree.size * 1.25f;
  }
  inst->delRef();
}

// tree.zell in C++.
void tree_twin(ZellVM* vm, const char* name) {
  // Declared first, so the shapes are released on return, after every call that uses them.
  Shapes shapes;
  const float size = 1.0f;
  tree.vm = vm;
  tree.size = size;
  const float height = tree.height = size * rndf(vm, 2.4f, 3.0f);
  const __m128 foot = at(0, 0, 0), top = at(0, height * 0.75f, 0);
  GenericSDF* wood = shapes.keep(new CapsuleSDF(foot, top, 0.12f * size));
  const int count = rndi(vm, 4, 6);
  for (int i = 0; i < count; i++) {
    // Limbs are spread evenly round the trunk, then each is turned by a draw: with 5 limbs, number
    // 2 starts from 2 * 6.283 / 5 = 2.51 radians. Each limb draws yaw, height, pitch and length in
    // that order.
    const float yaw = float(i) * float(6.283185307179586) / float(count) + frnd(vm);
    const float y = height * rndf(vm, 0.4f, 0.6f);
    const __m128 rotation = lean(yaw, rndf(vm, 0.5f, 0.9f));
    const float length = height * rndf(vm, 0.3f, 0.42f);
    auto* unit = shapes.keep(new CapsuleSDF(at(0, 0, 0), at(0, 1, 0), 0.1f));
    // One scale for all three axes keeps the capsule round: a limb 0.9 long is 0.09 in radius.
    auto* limb = shapes.keep(new TransformSDF(unit, at(0, y, 0), rotation, v4(length, length, length, 1)));
    // Each limb wraps the wood so far in another two-child union, so the tree of shapes grows one
    // level deeper per limb. The older unions stay recorded in shapes.
    wood = shapes.combine<UnionSDF>({wood, limb});
  }
  auto* g = tree.g = new VoxelGrowth(0.035f * size);
  auto paint = [&](std::initializer_list<std::pair<const char*, float>> floats, const char* mode = nullptr,
                   const char* flag = nullptr) {
    ZellTable* t = table_of(vm, floats);
    if (mode) t->newSlot(ZellDynamic("mode", vm), ZellDynamic(mode, vm));
    if (flag) t->newSlot(ZellDynamic(flag, vm), ZellDynamic::fromBool(true));
    return t;
  };
  // Releases the table as soon as the call is over, so a closure put in it loses the table's
  // reference before its TwinClosure ends.
  auto once = [](ZellTable* t, auto&& use) {
    use(t);
    t->delRef();
  };
  once(paint({{"gdist", 0.03f * size}}), [&](ZellTable* t) { g->addSDF(wood, t); });
  once(paint({{"gdist", 0.2f * size}}), [&](ZellTable* t) { g->paintSphere(foot, 0.6f * size, 1.0f, t); });
  {
    TwinClosure moss(vm, reinterpret_cast<void*>(&tree_moss), RST_FLOAT, zellRuntimeType<VoxelGrowthPoint>(vm));
    once(paint({{"c1", 1.0f}}), [&](ZellTable* t) {
      moss.putIn(t, vm);
      g->paintAll(t);
    });
  }
  g->grow(-1.0f, 0.5f);
  // Drawn as statements before the call, so that the offset's four draws come before the
  // rotation's one.
  const __m128 offset = noise_offset(vm);
  // A pitch of 0 makes the second factor the identity, leaving a plain turn about y.
  const __m128 rotation = lean(frnd(vm), 0.0f);
  once(paint({{"c0", 1.0f}, {"hardness", 2.0f}}),
       [&](ZellTable* t) { g->paintNoise(vm, offset, rotation, v4(2, 12, 2, 1), 3, t); });
  once(paint({{"c1", 0.3f}}, "sub"), [&](ZellTable* t) { g->paintCapsule(foot, top, 0.4f * size, 2.0f, t); });

  GenericSDF* crown = shapes.ellipsoid(at(0, height * 0.8f, 0), v4(height * 0.4f, height * 0.3f, height * 0.4f, 1));
  // Must be set before the voxelizing below, as tree_leaf takes its radius from it.
  tree.leaf = 0.12f * size;
  {
    TwinClosure leaves(vm, reinterpret_cast<void*>(&tree_leaf), RST_VOID, RST_VEC4F);
    // This call is not given the growth: tree_leaf adds its spheres to it through tree.g, and
    // makes its draws from tree.vm as it is called.
    voxelize_sdf(vm, crown, 0.17f * size, 4.0f / size, leaves.closure);
  }
  once(paint({{"c0", 0.0f}}, "sub", "mask2"),
       [&](ZellTable* t) { g->paintSphere(at(0, height * 0.8f, 0), height * 0.45f, 1.0f, t); });
  g->smoothNormals(0.5f);

  // The brushes and the sun are worked out once here and must be in place before setPCloud runs
  // tree_look.
  tree.barkBrush = find_pcloud_brush("bark", 0);
  tree.leafBrush = find_pcloud_brush("leaf", tree.barkBrush);
  // (0.4, 1, 0.3) has length 1.118, so this is about (0.358, 0.894, 0.268). Without unit length
  // the 0.8 threshold in tree_look would not be a cosine.
  tree.sun = norm3(dir(0.4f, 1.0f, 0.3f));
  {
    TwinClosure look(vm, reinterpret_cast<void*>(&tree_look), RST_VOID, zellRuntimeType<PointCloudGenPoint>(vm));
    once(paint({{"sizeScale", 1.0f}}), [&](ZellTable* t) {
      look.putIn(t, vm);
      g->setPCloud(name, t);
    });
  }
  delete g;
}

// ornament.zell's outer values its closure reads.
struct OrnamentOuter {
  // Plays the same part as the tree's global: h is set at the start of ornament_twin and stone
  // just before the export that runs ornament_look.
  float h;
  int stone;
} ornament;

void ornament_look(ZellClosure*, ZellNativeInst* inst) {
  PointCloudGenPoint* q = native_of<PointCloudGenPoint>(inst);
  // Replaces the painted c0 with the height as a fraction of h, and must come before shade, which
  // reads it. With h = 1.8 a point at y = 0.9 gets 0.5; above h the value passes 1.
  q->c0 = lane(q->p, 1) / ornament.h;
  q->colr = shade(q, rgb(0.45f, 0.42f, 0.38f), rgb(0.82f, 0.78f, 0.7f));
  q->brsh = ornament.stone;
  // Gloss runs from 0.15 at c4 = 0 to 0.45 at c4 = 1, the value given to the cut and intersect
  // calls.
  q->glos = 0.15f + q->c4 * 0.3f;
  q->glow = 0.0f;
  // Blends over the shaded colour, so it must follow the shade call. c3 is the channel given to
  // the groove cuts, and at 1 it darkens by 40%.
  q->colr = lerp4f(q->colr, rgb(0.3f, 0.28f, 0.25f), q->c3 * 0.4f);
  inst->delRef();
}

// ornament.zell in C++.
void ornament_twin(ZellVM* vm, const char* name) {
  Shapes s;
  const float size = 1.0f;
  const float h = ornament.h = size * rndf(vm, 1.6f, 2.0f);
  // The two planes face up at 0.15 and down at 0, leaving only that slab of an ellipsoid that
  // would reach from -0.3 to 0.3.
  GenericSDF* base = s.combine<IntersectSDF>({s.ellipsoid(at(0, 0, 0), v4(0.55f * size, 0.3f * size, 0.55f * size, 1)),
                                              s.plane(dir(0, 1, 0), at(0, 0.15f * size, 0)),
                                              s.plane(dir(0, -1, 0), at(0, 0, 0))});
  GenericSDF* shaft = s.keep(new CapsuleSDF(at(0, 0.1f * size, 0), at(0, h, 0), 0.16f * size));
  GenericSDF* bulb = s.ellipsoid(at(0, h * 0.55f, 0), v4(0.34f * size, 0.22f * size, 0.34f * size, 1));
  GenericSDF* cap = s.ellipsoid(at(0, h, 0), v4(0.18f * size, 0.36f * size, 0.18f * size, 1));
  // A flat disc minus a sphere at the same centre leaves a ring, from 0.24 to 0.4 out at its
  // middle height.
  GenericSDF* collar = s.combine<IntersectSDF>(
      {s.ellipsoid(at(0, h * 0.3f, 0), v4(0.4f * size, 0.06f * size, 0.4f * size, 1)),
       s.keep(new NegSDF(s.keep(new SphereSDF(at(0, h * 0.3f, 0), 0.24f * size))))});
  auto* g = new VoxelGrowth(0.025f * size);
  auto with = [&](std::initializer_list<std::pair<const char*, float>> floats, auto&& use, const char* mode = nullptr) {
    ZellTable* t = table_of(vm, floats);
    if (mode) t->newSlot(ZellDynamic("mode", vm), ZellDynamic(mode, vm));
    use(t);
    t->delRef();
  };
  with({{"c0", 0.5f}}, [&](ZellTable* t) { g->addSDF(s.combine<UnionSDF>({base, shaft, bulb, cap, collar}), t); });
  with({{"c0", 0.5f}}, [&](ZellTable* t) {
    // Reuses the collar as the child of a second shape. Its centre moves from 0.3h to 0.48h, and
    // the ring narrows to between 0.192 and 0.32.
    g->addSDF(s.keep(new TransformSDF(collar, at(0, h * 0.18f, 0), v4(0, 0, 0, 1), v4(0.8f, 1, 0.8f, 1))), t);
  });
  const int grooves = rndi(vm, 6, 8);
  for (int i = 0; i < grooves; i++) {
    // Spaces the grooves evenly round the axis: with 8 of them, number 2 is a quarter turn round,
    // on +z. At distance 0.36 a cutter of radius 0.05 reaches in to 0.31, so it cuts 0.03 deep
    // where the bulb is widest, at 0.34.
    const __m128 out = _mm_mul_ps(make_dir_xz(float(i) * 1.0f / float(grooves)), _mm_set1_ps(0.36f * size));
    const float x = lane(out, 0), z = lane(out, 2);
    with({{"c1", 1.0f}, {"c3", 1.0f}},
         [&](ZellTable* t) { g->cutCapsule(at(x, h * 0.45f, z), at(x, h * 0.65f, z), 0.05f * size, t); });
  }
  with({{"c4", 1.0f}}, [&](ZellTable* t) {
    g->cutSDF(s.combine<CutSDF>({s.keep(new SphereSDF(at(0, h + 0.5f * size, 0), 0.5f * size)),
                                 s.plane(dir(0, -1, 0), at(0, h + 0.3f * size, 0))}),
              t);
  });
  // The sphere reaches from -0.5h to 1.5h, beyond the cap's top at h + 0.36, since h is at least
  // 1.6.
  with({{"c4", 1.0f}}, [&](ZellTable* t) { g->intersectSDF(s.keep(new SphereSDF(at(0, h * 0.5f, 0), h)), t); });
  const __m128 offset = noise_offset(vm);
  with({{"c1", 1.0f}, {"bias", 0.2f}},
       [&](ZellTable* t) { g->paintNoise(vm, offset, v4(0, 0, 0, 1), v4(6, 6, 6, 1), 2, t); }, "add");
  g->smoothNormals(0.3f);

  ornament.stone = find_pcloud_brush("stone", 0);
  // Outlives the table made below, which is released before this closure is dropped at the end of
  // the function.
  TwinClosure look(vm, reinterpret_cast<void*>(&ornament_look), RST_VOID, zellRuntimeType<PointCloudGenPoint>(vm));
  with({{"reduce", 1.0f}}, [&](ZellTable* t) {
    look.putIn(t, vm);
    g->setPCloud(name, t);
  });
  delete g;
}

// Copies the bytes under the registry's lock, so the caller can compare them after it is released.
// An unknown name gives an empty string.
std::string cloud_bytes(const char* name) {
  std::lock_guard lock(pcloud_registry_mutex);
  for (PointCloud* c : pcloud_registry)
    if (strcmp(c->name.ptr(), name) == 0) return std::string(reinterpret_cast<const char*>(c->data.data), size_t(c->data.num));
  return {};
}

// Puts the generator back to one fixed state, numbers and noise alike. It must run before the
// script and again before the twin, or the two would draw different numbers.
void seed(GeneratorRandom& r) {
  r = GeneratorRandom();
  r.wseed = r.seed = 1;
  r.noise.init(uint64_t(1) << 32 | 1);
}

struct Sample {
  const char* name;
  void (*twin)(ZellVM*, const char*);
};

void bench_sample(const Sample& s) {
  const std::string file = std::string("pcgen/") + s.name + ".zell";
  // The compile time is the mean of these ten passes, with fresh symbols each time, while the run
  // times below are the best of five.
  const int compiles = 10;
  std::unique_ptr<ZellCode> code;
  int64_t bytes = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < compiles; i++) {
    ZellSymbols symbols([](int level, const char* text) {
      if (level > 1) fprintf(stderr, "%s\n", text);
    });
    symbols.addSourceFile(file.c_str());
    declare_generator_natives(symbols, false);
    code.reset(compile_script(&symbols));
    // A sample that does not compile is skipped without a result line; the compiler's messages
    // above level 1 have gone to stderr.
    if (!code) return;
    // Reset on each pass, so the size printed is that of one compile. The sum starts at module 1.
    bytes = 0;
    for (int m = 1; m < symbols.modules.count(); m++) bytes += symbols.module(m).textLength;
  }
  const double compileMs = ms_since(t0) / compiles;
  auto main_fn = ZellEntry<void(ZellVM*, ZellTable*)>::of(code->findFunction("main"));
  // Declared outside the loop because each VM points at it through vm->user until it is destroyed.
  GeneratorRandom random;
  const std::string scriptCloud = std::string("bench_") + s.name, twinCloud = scriptCloud + "_twin";
  double script = 1e30, twin = 1e30;
  for (int run = 0; run < 5; run++) {
    ZellVM* vm = code->createVM();
    vm->user = &random;
    ZellTable* params = table_of(vm, {}, scriptCloud.c_str());
    seed(random);
    t0 = Clock::now();
    main_fn(vm, params);
    script = std::min(script, ms_since(t0));
    params->delRef();
    seed(random);
    t0 = Clock::now();
    s.twin(vm, twinCloud.c_str());
    twin = std::min(twin, ms_since(t0));
    vm->destroy();
  }
  printf("%-9s compile %6.2f ms for %5lld bytes (goal <= 30 ms); run %7.2f ms", s.name, compileMs,
         static_cast<long long>(bytes), script);
  const std::string scriptBytes = cloud_bytes(scriptCloud.c_str());
  // Two missing clouds would both read as empty and compare equal, so the script's must have bytes
  // for the match to count.
  const bool same = !scriptBytes.empty() && scriptBytes == cloud_bytes(twinCloud.c_str());
  printf("; C++ twin %7.2f ms, ratio %.2f (goal <= 1.5)%s", twin, script / twin, same ? "" : " CLOUDS DIFFER");
  printf("\n");
}

// Every variant the sample world grows (gen/grown.nut), at once, with the world's waits.
const char* const GROWN = R"(
  local ids = []
  foreach (kind in [["tree", 2.0], ["rock", 1.0], ["blob", 0.5], ["ornament", 0.7]])
    for (local v = 0; v < 3; v++)
      ids.append(add_generator_task("pcgen/" + kind[0], { wseed = 77, seed = v + 1, size = kind[1], name = kind[0] + v }))
  wait_for_generators(ids)
  remove_finished_generator_tasks()
)";

// Runs in a child process and returns its exit code: 1 if the script does not compile, 2 if a
// round fails. The parent reports any code but 0.
int grown_world() {
  init_multi_task(8);
  SQVM* vm = sqbind::create_vm(1024);
  bind_generators(vm);
  if (!sqbind::compile_buffer(vm, GROWN, int(strlen(GROWN)), "grown")) return 1;
  double best = 1e30;
  for (int round = 0; round < 3; round++) {
    auto t0 = Clock::now();
    // sq_call removes its arguments but leaves the closure on the stack. Calling a copy and
    // popping that copy after each round keeps the stack level and the original in place.
    sq_push(vm, -1);  // the compiled closure, kept for the next round
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) return 2;
    sq_pop(vm, 1);
    best = std::min(best, ms_since(t0));
  }
  printf("sample world's 12 generator runs at once: %.1f ms on %d worker threads and the waiting thread\n", best,
         task_worker_count.load());
  // The workers are stopped before the finished tasks are freed, and the script VM goes last.
  close_multi_task();
  free_generator_tasks();
  sqbind::close_vm(vm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  PHYSFS_init(nullptr);
  PHYSFS_mount(DATA_DIR, nullptr, 1);
  // The mode the parent starts itself in below. It must return here, or each child would start
  // children of its own.
  if (argc > 1 && strcmp(argv[1], "grown") == 0) return grown_world();
  for (const Sample& s : {Sample{"blob", &blob_twin}, Sample{"rock", &rock_twin}, Sample{"tree", &tree_twin},
                          Sample{"ornament", &ornament_twin}})
    bench_sample(s);
  // The children write to the same output. Lines still buffered here would otherwise appear after
  // theirs when the output goes to a file or pipe.
  fflush(stdout);
  for (const char* threads : {"1", "8"}) {
    // The thread count is set in the child's environment, so each child starts its task system
    // afresh with it. The child's stderr is dropped, leaving its one result line.
    std::string cmd = std::string("QY_TASK_THREADS=") + threads + " " + argv[0] + " grown 2>/dev/null";
    if (system(cmd.c_str()) != 0) printf("grown world run with %s threads failed\n", threads);
  }
  free_all_pclouds();
  PHYSFS_deinit();
  return 0;
}
