// Adding and carving signed-distance fields into the voxel shape.
#include <cmath>
#include <cstdio>

#include "sdfCombiners.h"
#include "sdfPrimitives.h"
#include "voxelGrowth.h"
#include "zell/runtime/zellValue.h"

namespace {

// Voxel coordinates alias beyond this many voxels on an axis.
constexpr float MAX_BOX_VOXELS = float(1 << 20);

// Both ends are inclusive.
struct VoxelBox {
  int lo[3], hi[3];
};

// Halves go to the even neighbour under the default rounding mode.
int round_nearest(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// The voxels around a field's bounds, with one voxel of margin; bounds that
// are not finite or too wide for the keys are a script error.
VoxelBox box_of(const GenericSDF& sdf, float vs) {
  __m128 mn, mx;
  sdf.getBounds(mn, mx);
  alignas(16) float lo[4], hi[4];
  _mm_store_ps(lo, _mm_div_ps(mn, _mm_set1_ps(vs)));
  _mm_store_ps(hi, _mm_div_ps(mx, _mm_set1_ps(vs)));
  VoxelBox box;
  for (int a = 0; a < 3; a++) {
    // The subtracted 4 leaves room for the margin and rounding added below, and the 1e9 limit
    // keeps the conversion within int range.
    if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || hi[a] - lo[a] > MAX_BOX_VOXELS - 4 ||
        std::fabs(lo[a]) > 1e9f || std::fabs(hi[a]) > 1e9f) {
      char text[200];
      snprintf(text, sizeof text, "SDF bounds %g..%g on axis %d give no voxel box of at most 2^20 voxels (voxel size %g)",
               double(lo[a] * vs), double(hi[a] * vs), a, double(vs));
      throw_zell_error(text);
    }
    // Rounding to nearest after shifting by almost a half acts as floor and ceiling: lo 2.3
    // becomes 1 and hi 5.6 becomes 7, each one voxel beyond the voxel boundary.
    box.lo[a] = round_nearest(lo[a] - 1.0f - 0.4999999f);
    box.hi[a] = round_nearest(hi[a] + 1.0f + 0.4999999f);
  }
  return box;
}

// Looks at x, y and z only, with both ends included. A NaN fails the comparisons and counts as
// outside.
bool inside_unit(__m128 q) {
  __m128 ok = _mm_and_ps(_mm_cmpge_ps(q, _mm_setzero_ps()), _mm_cmple_ps(q, _mm_set1_ps(1.0f)));
  return (_mm_movemask_ps(ok) & 7) == 7;
}

GenericSDF* need(GenericSDF* sdf) {
  if (!sdf) throw_zell_error("null instance");
  return sdf;
}

}  // namespace

// The voxel coordinates stay as they are, so the map entry remains valid.
void VoxelGrowth::replacePoint(VoxelPoint& k, __m128 q, __m128 n, const float values[6]) {
  k.offset = q;
  k.normal = n;
  for (int j = 0; j < 6; j++) k.values()[j] = values[j];
}

// The mean of two offsets inside the unit cube is inside it too, so the point keeps its voxel. The
// normals must not be nearly opposite; callers collapse that case instead.
void VoxelGrowth::mergePoint(VoxelPoint& k, __m128 q, __m128 n, const float values[6]) {
  k.offset = _mm_mul_ps(_mm_add_ps(k.offset, q), _mm_set1_ps(0.5f));
  k.normal = merge_normals(k.normal, n);
  for (int j = 0; j < 6; j++) k.values()[j] = (k.values()[j] + values[j]) * 0.5f;
}

// A voxel is either solid or holds a surface point, so a point already here is unmapped and queued
// for removal.
void VoxelGrowth::solidify(int x, int y, int z) {
  occupancy.set(x, y, z, true);
  unmapForKill(x, y, z);
}

// A queued point stays in the map until killPoints, which erases the entry because this voxel is
// not solid.
void VoxelGrowth::clearOrKill(int x, int y, int z) {
  if (occupancy.test(x, y, z)) {
    occupancy.set(x, y, z, false);
    return;
  }
  int k = findPoint(x, y, z);
  if (k >= 0) killList.push(k);
}

// Unites the shape with a field, judging each voxel by the distance at its centre. T is half a
// voxel's diagonal (0.866 of its edge): beyond it the surface cannot cross the voxel, so the voxel
// is left alone or made solid. In between, the nearest surface point becomes the voxel's point.
void VoxelGrowth::addField(const GenericSDF& sdf, const PaintParams& paint) {
  const float vs = voxelSize, T = vs * 0.866f;
  const __m128 m = _mm_setr_ps(vs, vs, vs, 1.0f);
  VoxelBox box = box_of(sdf, vs);
  for (int x = box.lo[0]; x <= box.hi[0]; x++)
    for (int y = box.lo[1]; y <= box.hi[1]; y++)
      for (int z = box.lo[2]; z <= box.hi[2]; z++) {
        if (occupancy.test(x, y, z)) continue;
        __m128 voxel = _mm_setr_ps(float(x), float(y), float(z), 1.0f);
        __m128 centre = _mm_mul_ps(_mm_add_ps(voxel, _mm_setr_ps(0.5f, 0.5f, 0.5f, 0.0f)), m);
        __m128 g;
        float d = sdf.distance(centre, g);
        if (d > T) continue;
        if (d < -T) {
          solidify(x, y, z);
          continue;
        }
        __m128 n = normalize3(g);
        // Steps from the centre to the surface and converts to an offset within the voxel. With
        // voxel size 0.5 and x = 3 the centre is 1.75; d = 0.1 along +x gives 1.65, or 3.3 voxels,
        // so the offset is 0.3.
        __m128 q = _mm_sub_ps(_mm_div_ps(_mm_sub_ps(centre, _mm_mul_ps(_mm_set1_ps(d), n)), m), voxel);
        // The surface point falls in another voxel, so this one stores none and only the side its
        // centre lies on counts.
        if (!inside_unit(q)) {
          if (d < 0.0f) solidify(x, y, z);
          continue;
        }
        int k = findPoint(x, y, z);
        if (k < 0) {
          addPoint(q, n, x, y, z, paint.values());
          continue;
        }
        VoxelPoint& pt = points[k];
        __m128 unused;
        // An old point buried in the new field gives way to the new one. If instead the new point
        // lies in front of the old surface, the two are averaged, or the voxel turns solid when
        // the surfaces face each other. A new point behind the old surface changes nothing.
        if (sdf.distance(worldPosition(pt), unused) < 0.0f)
          replacePoint(pt, q, n, paint.values());
        else if (dot3f(_mm_sub_ps(q, pt.offset), pt.normal) >= 0.0f) {
          if (dot3f(pt.normal, n) < -0.999f)
            collapsePoint(k);
          else
            mergePoint(pt, q, n, paint.values());
        }
      }
  // Must run before killPoints, which moves points and would invalidate the indices held in
  // collapsed.
  checkCollapsedPoints();
  killPoints();
}

// Keeps what lies inside the field, with addField's tests mirrored. The box spans the stored
// points and getBounds is not called, so unbounded fields such as a plane work; voxels outside
// that box are not visited.
void VoxelGrowth::intersectField(const GenericSDF& sdf, const PaintParams& paint) {
  if (points.empty()) return;
  const float vs = voxelSize, T = vs * 0.866f;
  const __m128 m = _mm_setr_ps(vs, vs, vs, 1.0f);
  VoxelBox box{{points[0].x, points[0].y, points[0].z}, {points[0].x, points[0].y, points[0].z}};
  for (const VoxelPoint& pt : points) {
    int c[3] = {pt.x, pt.y, pt.z};
    for (int a = 0; a < 3; a++) {
      box.lo[a] = std::min(box.lo[a], c[a]);
      box.hi[a] = std::max(box.hi[a], c[a]);
    }
  }
  for (int x = box.lo[0]; x <= box.hi[0]; x++)
    for (int y = box.lo[1]; y <= box.hi[1]; y++)
      for (int z = box.lo[2]; z <= box.hi[2]; z++) {
        __m128 voxel = _mm_setr_ps(float(x), float(y), float(z), 1.0f);
        __m128 centre = _mm_mul_ps(_mm_add_ps(voxel, _mm_setr_ps(0.5f, 0.5f, 0.5f, 0.0f)), m);
        __m128 g;
        float d = sdf.distance(centre, g);
        if (d < -T) continue;
        if (d > T) {
          clearOrKill(x, y, z);
          continue;
        }
        __m128 n = normalize3(g);
        __m128 q = _mm_sub_ps(_mm_div_ps(_mm_sub_ps(centre, _mm_mul_ps(_mm_set1_ps(d), n)), m), voxel);
        if (!inside_unit(q)) {
          if (d > 0.0f) clearOrKill(x, y, z);
          continue;
        }
        int k = findPoint(x, y, z);
        if (k < 0) {
          // Only solid voxels gain a point here, since an intersection must not add material to an
          // empty one.
          if (occupancy.test(x, y, z)) {
            occupancy.set(x, y, z, false);
            addPoint(q, n, x, y, z, paint.values());
          }
          continue;
        }
        VoxelPoint& pt = points[k];
        __m128 unused;
        // An old point outside the field is replaced. A new point behind the old surface is
        // averaged in, unless the normals are opposite: that thin sheet becomes one solid voxel
        // whose neighbours are refilled.
        if (sdf.distance(worldPosition(pt), unused) > 0.0f)
          replacePoint(pt, q, n, paint.values());
        else if (dot3f(_mm_sub_ps(q, pt.offset), pt.normal) <= 0.0f) {
          if (dot3f(pt.normal, n) < -0.999f)
            collapsePoint(k);
          else
            mergePoint(pt, q, n, paint.values());
        }
      }
  checkCollapsedPoints();
  killPoints();
}

void VoxelGrowth::addSDF(GenericSDF* sdf, ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  addField(*need(sdf), p);
}

void VoxelGrowth::intersectSDF(GenericSDF* sdf, ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  intersectField(*need(sdf), p);
}

void VoxelGrowth::cutSDF(GenericSDF* sdf, ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  // Cutting is intersecting with the complement. need() runs first because NegSDF's constructor
  // uses the child at once.
  NegSDF neg(need(sdf));
  intersectField(neg, p);
}

void VoxelGrowth::addSphere(__m128 centre, float radius, ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  SphereSDF sphere(centre, radius);
  addField(sphere, p);
}

void VoxelGrowth::addCapsule(__m128 a, __m128 b, float radius, ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  __m128 axis = _mm_sub_ps(b, a);
  // Ends within about 0.001 of each other are treated as a sphere at their midpoint.
  if (dot3f(axis, axis) <= 1e-6f) {
    SphereSDF sphere(_mm_mul_ps(_mm_add_ps(a, b), _mm_set1_ps(0.5f)), radius);
    addField(sphere, p);
    return;
  }
  CapsuleSDF capsule(a, b, radius);
  addField(capsule, p);
}

void VoxelGrowth::cutCapsule(__m128 a, __m128 b, float radius, ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  // Lives on the heap because it is reference counted: the complement's destructor drops the last
  // reference.
  auto* capsule = new CapsuleSDF(a, b, radius);
  NegSDF neg(capsule);
  capsule->delRef();  // the complement holds it now
  intersectField(neg, p);
}
