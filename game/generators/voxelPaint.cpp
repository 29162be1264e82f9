// Painting per-point values with a weight, and relaxing the normals.
#include <cmath>

#include "generatorClasses.h"
#include "generatorRandom.h"
#include "transformSDF.h"
#include "voxelGrowth.h"
#include "zell/runtime/zellValue.h"

// The masks multiply the weight by the point's own c0..c4 before any value is written, so a
// channel that is both mask and target masks with its old value. The clamp follows and turns a NaN
// weight into 0. With v = 2, p = 6 and w = 0.25, blend gives 3, add 3.5 and subtract 0.5.
void VoxelGrowth::applyPaint(VoxelPoint& point, float w, const PaintParams& paint) {
  const float* colours = &point.c0;
  for (int k = 0; k < 5; k++)
    if (paint.flags & (PAINT_MASK0 << k)) w *= colours[k];
  w = std::fmin(std::fmax(w, 0.0f), 1.0f);
  for (int j = 0; j < 6; j++) {
    if (!(paint.flags & PaintParams::flagOf(j))) continue;
    float& v = point.values()[j];
    float p = paint.values()[j];
    if (paint.mode == PAINT_ADD)
      v += p * w;
    else if (paint.mode == PAINT_SUB)
      v -= p * w;
    else
      v += (p - v) * w;
  }
}

void VoxelGrowth::paintAll(ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  const ZellDynamic* func = table_lookup(paint, "func");
  if (!func) {
    if (paint)
      for (VoxelPoint& pt : points) applyPaint(pt, 1.0f, p);
    return;
  }
  // A func that is not a closure becomes null here and so raises the same error as a closure with
  // the wrong signature.
  zellFunction<float(VoxelGrowthPoint*)> f(func->tag == ZT_CLOSURE ? func->ptr<ZellClosure>() : nullptr);
  if (!f) throw_zell_error("invalid closure type in paintAll()");
  for (int i = 0; i < points.size(); i++) {
    // The instance owns the copy; a script may keep it.
    auto* record = static_cast<VoxelGrowthPoint*>(dlmalloc(sizeof(VoxelGrowthPoint)));
    *record = pointRecord(points[i]);
    float w = f(record);
    applyPaint(points[i], w, p);
  }
}

void VoxelGrowth::paintSphere(__m128 centre, float radius, float falloff, ZellTable* paint) {
  paintCapsule(centre, centre, radius, falloff, paint);
}

// With a positive falloff the weight drops from 1 on the segment to 0 at the radius, and a larger
// falloff keeps it high further out. At distance 1 with radius 2 and falloff 2 it is 1 - 0.5^2 =
// 0.75.
void VoxelGrowth::paintCapsule(__m128 a, __m128 b, float radius, float falloff, ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  if (!(radius > 0.0f)) return;  // the weight would divide by zero
  __m128 axis = _mm_sub_ps(b, a);
  float lenSq = dot3f(axis, axis);
  // Ends that coincide or nearly do would make the division by lenSq useless, so they become a
  // sphere around the midpoint; paintSphere relies on this.
  bool segment = lenSq > 1e-6f;
  __m128 centre = _mm_mul_ps(_mm_add_ps(a, b), _mm_set1_ps(0.5f));
  for (VoxelPoint& pt : points) {
    __m128 x = worldPosition(pt);
    __m128 v;
    if (segment) {
      __m128 xa = _mm_sub_ps(x, a);
      float t = std::fmin(std::fmax(dot3f(xa, axis) / lenSq, 0.0f), 1.0f);
      v = _mm_sub_ps(xa, _mm_mul_ps(_mm_set1_ps(t), axis));
    } else {
      v = _mm_sub_ps(x, centre);
    }
    float d2 = dot3f(v, v);
    if (d2 <= radius * radius) applyPaint(pt, 1.0f - powf(std::sqrt(d2) / radius, falloff), p);
  }
}

void VoxelGrowth::paintNoise(ZellVM* owner, __m128 offset, __m128 rotation, __m128 scale, int octaves,
                             ZellTable* paint) {
  PaintParams p = parse_paint_params(paint, voxelSize);
  float factor = 0.5f, bias = 0.0f, hardness = 1.0f;
  bool mirror[3] = {false, false, false};
  table_float(paint, "factor", &factor);
  table_float(paint, "bias", &bias);
  table_float(paint, "hardness", &hardness);
  table_bool(paint, "mirrorX", &mirror[0]);
  table_bool(paint, "mirrorY", &mirror[1]);
  table_bool(paint, "mirrorZ", &mirror[2]);
  __m128 rows[4];
  quat_rows(rotation, _mm_set1_ps(1.0f), rows);
  for (int r = 0; r < 3; r++) rows[r] = _mm_mul_ps(rows[r], scale);
  rows[3] = offset;
  const NoiseContext& ctx = generator_random(owner).noise;
  for (VoxelPoint& pt : points) {
    alignas(16) float x[4];
    _mm_store_ps(x, worldPosition(pt));
    // Folding the position before the transform gives both sides of the world plane the same
    // noise.
    for (int a = 0; a < 3; a++)
      if (mirror[a]) x[a] = std::fabs(x[a]);
    __m128 y = _mm_mul_ps(_mm_set1_ps(x[0]), rows[0]);
    for (int r = 1; r < 4; r++) y = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(x[r]), rows[r]));
    alignas(16) float c[4];
    _mm_store_ps(c, y);
    float n = noise4(ctx, c[0], c[1], c[2], c[3]);
    // The first octave has weight 1 and later ones factor, factor^2 and so on: 1, 0.5, 0.25 for
    // three octaves at the default. A count below 2 leaves just the first.
    float amplitude = factor;
    for (int o = 1; o < octaves; o++) {
      for (float& v : c) v = 2.0f * v + 0.5f;
      n += noise4(ctx, c[0], c[1], c[2], c[3]) * amplitude;
      amplitude *= factor;
    }
    // With n = 0.7, bias = 0.5 and hardness = 3 the weight is 0.6.
    float v = n - bias;
    if (v > 0.0f) applyPaint(pt, std::fmin(v * hardness, 1.0f), p);
  }
}

void VoxelGrowth::smoothNormals(float amount) {
  if (!(amount > 0.0f)) return;
  // The sums read this copy, indexed like points, so the result does not depend on the order in
  // which normals are overwritten.
  DynArray<__m128> before;
  before.reserve(points.size());
  for (const VoxelPoint& pt : points) before.push(pt.normal);
  static const int faces[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  static const int corners[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                    {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
  for (int i = 0; i < points.size(); i++) {
    VoxelPoint& pt = points[i];
    __m128 faceSum = _mm_setzero_ps(), cornerSum = _mm_setzero_ps();
    for (const auto& f : faces) {
      int j = findPoint(pt.x + f[0], pt.y + f[1], pt.z + f[2]);
      if (j >= 0) faceSum = _mm_add_ps(faceSum, before[j]);
    }
    for (const auto& c : corners) {
      int j = findPoint(pt.x + c[0], pt.y + c[1], pt.z + c[2]);
      if (j >= 0) cornerSum = _mm_add_ps(cornerSum, before[j]);
    }
    // The point itself counts 1, a face neighbour 0.5 and a corner neighbour 0.125; voxels without
    // a point add nothing, and the twelve edge neighbours are not consulted.
    __m128 s = _mm_add_ps(before[i], _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.5f), faceSum),
                                                _mm_mul_ps(_mm_set1_ps(0.125f), cornerSum)));
    __m128 u = normalize3(s);
    // If the sum cancels, u is zero and an amount below 1 still keeps the old direction: (0, 0, 1)
    // at amount 0.5 becomes (0, 0, 0.5), then (0, 0, 1) again.
    __m128 m = _mm_add_ps(before[i], _mm_mul_ps(_mm_sub_ps(u, before[i]), _mm_set1_ps(amount)));
    pt.normal = normalize3(m);
  }
}
