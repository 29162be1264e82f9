// One table in registration order: each declaration is one line of the
// declarations module, so diagnostics about natives name this order.
#include "bindGeneratorClasses.h"

#include <cstddef>

#include "generatorClasses.h"
#include "pcloudBrushes.h"
#include "pointCloudGenPoint.h"
#include "sdfCombiners.h"
#include "sdfPrimitives.h"
#include "transformSDF.h"
#include "voxelizeSdf.h"
#include "zellClassBinder.h"

NegSDF* new_neg_sdf(GenericSDF* child) { return new NegSDF(child); }
TransformSDF* new_transform_sdf(GenericSDF* child, __m128 position, __m128 rotation, __m128 scale) {
  return new TransformSDF(child, position, rotation, scale);
}

namespace {

SphereSDF* new_sphere_sdf(__m128 centre, float radius) { return new SphereSDF(centre, radius); }
CapsuleSDF* new_capsule_sdf(__m128 a, __m128 b, float radius) { return new CapsuleSDF(a, b, radius); }
// Takes a normal and a point from the script; the plane is built by value first, then copied to
// the heap.
PlaneSDF* new_plane_sdf(__m128 normal, __m128 point) { return new PlaneSDF(PlaneSDF::fromNormalAndPoint(normal, point)); }
VoxelGrowth* new_voxel_growth(float voxelSize) { return new VoxelGrowth(voxelSize); }

// Make is a template argument, not a runtime pointer, so each field class gets a constructor bound
// to its own factory. Every class bound here has GenericSDF as its base and gives up its instances
// through the reference-counted hook, so T must be a counted type.
template <class T, auto Make>
void bind_sdf(ZellSymbols& context, const char* name) {
  ZellClassBinder<T> binder(context, name, "GenericSDF");
  binder.freeInst(&zellFreeRefCounted).template constructor<Make>();
}

// The counterpart of bind_sdf for combiners that take a variable number of arguments: one shared
// factory template, instantiated for T, receives them instead of a fixed parameter list.
template <class T>
void bind_array_sdf(ZellSymbols& context, const char* name) {
  ZellClassBinder<T> binder(context, name, "GenericSDF");
  binder.freeInst(&zellFreeRefCounted).template variadicConstructor<&make_array_sdf_from_args<T>>();
}

// A null name gives def without a lookup; otherwise def is passed on to the brush search.
int find_brush(const char* name, int def) { return name ? find_pcloud_brush(name, def) : def; }

// Scripts reach these fields by byte offset into the native struct. offsetof follows a reordering
// of the struct, but the type written in each line must be changed by hand together with the
// member's. No constructor is bound, so this declaration gives scripts no way to build a point
// themselves.
void bind_pcg_point(ZellSymbols& context) {
  using P = PointCloudGenPoint;
  ZellClassBinder<P>(context, "PCGPoint", nullptr)
      .field<__m128>("p", offsetof(P, p))
      .field<__m128>("n", offsetof(P, n))
      .field<float>("gdist", offsetof(P, gdist))
      .field<float>("c0", offsetof(P, c0))
      .field<float>("c1", offsetof(P, c1))
      .field<float>("c2", offsetof(P, c2))
      .field<float>("c3", offsetof(P, c3))
      .field<float>("c4", offsetof(P, c4))
      .field<__m128>("colr", offsetof(P, colr))
      .field<float>("size", offsetof(P, size))
      .field<float>("glow", offsetof(P, glow))
      .field<float>("glos", offsetof(P, glos))
      .field<int>("brsh", offsetof(P, brsh));
}

// Has the geometry and c0 to c4 fields of PCGPoint but none of its colour, size or brush fields.
// Unlike that class it registers a free hook, so its instances are released through
// zell_free_point_copy.
void bind_voxel_growth_point(ZellSymbols& context) {
  using P = VoxelGrowthPoint;
  ZellClassBinder<P>(context, "VoxelGrowthPoint", nullptr)
      .freeInst(&zell_free_point_copy)
      .field<__m128>("p", offsetof(P, p))
      .field<__m128>("n", offsetof(P, n))
      .field<float>("gdist", offsetof(P, gdist))
      .field<float>("c0", offsetof(P, c0))
      .field<float>("c1", offsetof(P, c1))
      .field<float>("c2", offsetof(P, c2))
      .field<float>("c3", offsetof(P, c3))
      .field<float>("c4", offsetof(P, c4));
}

// Uses a free hook of its own rather than the counted one of the fields. The constructor takes the
// voxel size alone; shapes and paint are added afterwards through the methods.
void bind_voxel_growth(ZellSymbols& context) {
  using G = VoxelGrowth;
  ZellClassBinder<G>(context, "VoxelGrowth", nullptr)
      .freeInst(&zell_free_voxel_growth)
      .method<&G::addSDF>("addSDF")
      .method<&G::intersectSDF>("intersectSDF")
      .method<&G::cutSDF>("cutSDF")
      .method<&G::addSphere>("addSphere")
      .method<&G::addCapsule>("addCapsule")
      .method<&G::cutCapsule>("cutCapsule")
      .method<&G::paintCapsule>("paintCapsule")
      .method<&G::paintSphere>("paintSphere")
      .method<&G::paintAll>("paintAll")
      .method<&G::paintNoise>("paintNoise")
      .method<&G::grow>("grow")
      .method<&G::smoothNormals>("smoothNormals")
      .method<&G::numPoints>("numPoints")
      .method<&G::getPoint>("getPoint")
      .method<&G::setPCloud>("setPCloud")
      .method<&G::setVoxelPCloud>("setVoxelPCloud")
      .constructor<&new_voxel_growth>();
}

}  // namespace

void bind_generator_classes(ZellSymbols& context) {
  // Registered first because each field class below names GenericSDF as its base. It has no
  // constructor here, so scripts get one only through a derived class.
  ZellClassBinder<GenericSDF>(context, "GenericSDF", nullptr).freeInst(&zellFreeRefCounted);
  bind_sdf<NegSDF, &new_neg_sdf>(context, "NegSDF");
  bind_array_sdf<UnionSDF>(context, "UnionSDF");
  bind_array_sdf<IntersectSDF>(context, "IntersectSDF");
  bind_array_sdf<CutSDF>(context, "CutSDF");
  bind_sdf<TransformSDF, &new_transform_sdf>(context, "TransformSDF");
  bind_sdf<SphereSDF, &new_sphere_sdf>(context, "SphereSDF");
  bind_sdf<CapsuleSDF, &new_capsule_sdf>(context, "CapsuleSDF");
  bind_sdf<PlaneSDF, &new_plane_sdf>(context, "PlaneSDF");
  bind_pcg_point(context);
  bind_voxel_growth_point(context);
  bind_voxel_growth(context);
  // Binds the null-tolerant wrapper under the public name, so scripts do not call the native
  // search directly.
  zell_bind_function<&find_brush>(context, "find_pcloud_brush");
  zell_bind_function<&voxelize_sdf>(context, "voxelize_sdf");
  context.addStringConst("DEFAULT_PCLOUD_BRUSH_NAME", "stone");
}
