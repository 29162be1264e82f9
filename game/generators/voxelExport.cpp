// Publishing the voxel shape as point clouds: its surface points through the
// script's per-point function, or its exposed solid voxels as plain markers.
#include <cmath>
#include <cstring>

#include "generatorClasses.h"
#include "pcloud.h"
#include "pcloudBrushes.h"
#include "pointCloudGenPoint.h"
#include "misc/qy_fatal.h"
#include "misc/qy_time.h"
#include "viewerPcloudNames.h"
#include "voxelGrowth.h"
#include "zell/runtime/zellValue.h"

namespace {

// A cloud with exactly one node, the root.
void keep_root_only(PointCloud& cloud) {
  // setPCloud writes nodes[0] right after this, so the root has to exist by then.
  cloud.nodes.resize(1);
}

// Copies bytes rather than assigning through a typed pointer, so a channel's offset needs no
// particular alignment.
void write_bytes(PointCloud& cloud, int i, int channel, const void* src, size_t n) {
  memcpy(cloud.rec(i) + channel, src, n);
}

// Takes ownership: the cloud is deleted here and the caller must not touch it afterwards. The name
// is listed last, once the cloud has been set under it.
void publish(const char* name, PointCloud* cloud) {
  set_pcloud(name, cloud);
  delete cloud;
  add_viewer_pcloud_name(name);
}

}  // namespace

// Clamps each lane to 0..1 and packs lane 3, 0, 1, 2 from the top byte down. Conversion rounds to
// nearest, so (1, 0.5, 0, 1) becomes 0xFFFF8000. A NaN lane becomes 0, because the max yields its
// second operand.
uint32_t pack_colour(__m128 v) {
  __m128 c = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)), _mm_set1_ps(255.0f));
  alignas(16) int32_t b[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_cvtps_epi32(c));
  return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[2]) | uint32_t(b[3]) << 24;
}

uint8_t unit_byte(float v) { return uint8_t(_mm_cvtss_si32(_mm_set_ss(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f))); }

// Writes one record per surface point, letting the script's function adjust each first, then
// optionally reduces the cloud before publishing it.
void VoxelGrowth::setPCloud(const char* name, ZellTable* params) {
  if (!params) throw_zell_error("null params table in setPCloud()");
  int64_t startTime = get_ref_time();
  const ZellDynamic* func = table_lookup(params, "func");
  ZellClosure* closure = func && func->tag == ZT_CLOSURE ? func->ptr<ZellClosure>() : nullptr;
  zellFunction<void(PointCloudGenPoint*)> f(closure);
  // A missing func is accepted silently. One of the wrong type is only logged, and the export goes
  // on with the default look.
  if (func && !f) {
    debug("ERROR: invalid function type in setPCloud()");
    debug("  %s", closure ? closure->typeToString().ptr() : "not a closure");
  }
  float reduce = 1.0f, sizeScale = 1.0f, sparsity = 1.0f;
  table_float(params, "reduce", &reduce);
  table_float(params, "sizeScale", &sizeScale);
  table_float(params, "sparsity", &sparsity);
  const float size = voxelSize * 1.25f * sizeScale;

  // One record for all points, on the engine heap where an instance can point.
  auto* rec = static_cast<PointCloudGenPoint*>(dlmalloc(sizeof(PointCloudGenPoint)));
  // Clears the fields that get no default below, such as glow and glos.
  memset(static_cast<void*>(rec), 0, sizeof *rec);
  rec->colr = _mm_setr_ps(127.0f / 255.0f, 127.0f / 255.0f, 127.0f / 255.0f, 1.0f);
  rec->size = size;
  rec->brsh = find_pcloud_brush("stone", 0);

  auto* cloud = new PointCloud;
  int posi = cloud->addChannel(CH_posi, 12), norm = cloud->addChannel(CH_norm, 4);
  int sizeCh = cloud->addChannel(CH_size, 4), colr = cloud->addChannel(CH_colr, 4);
  int glow = cloud->addChannel(CH_glow, 1), glos = cloud->addChannel(CH_glos, 1), brsh = cloud->addChannel(CH_brsh, 1);
  cloud->updateCommonChannelOffsets();
  cloud->numPoints = points.size();
  cloud->data.resize(points.size() * cloud->stride);
  keep_root_only(*cloud);
  cloud->nodes[0].floatParams.push(PointCloud::FloatParam{String("sparsity"), sparsity});

  // When the cloud will be reduced, points are pushed outwards by half their size; otherwise they
  // stay on the surface.
  const float push = reduce > 0.0f ? 0.5f : 0.0f;
  for (int i = 0; i < points.size(); i++) {
    const VoxelPoint& pt = points[i];
    // Only position, normal and the six values are refreshed per point. Colour, size, brush, glow
    // and gloss carry over, so what the script sets for one point stays for the next until it sets
    // it again.
    rec->p = worldPosition(pt);
    rec->n = pt.normal;
    // Relies on gdist and the five floats after it lying in the same order as the point's
    // values().
    memcpy(&rec->gdist, pt.values(), 6 * sizeof(float));
    if (f) {
      // The record is the export's: an instance the script keeps is emptied.
      ZellNativeInst* inst = zellWrapNative(f.vm(), rec);
      inst->addRef();
      f.callWith(inst);
      // Our own reference accounts for one, so a higher count means the script kept the instance.
      // Its pointer is cleared because rec is reused for the next point and freed after the loop.
      if (inst->refCount > 1) inst->native.bits = 0;
      inst->delRef();
    }
    alignas(16) float at[4];
    // Uses the shape's own position and normal, so a script's change to p does not move the point
    // and one to n alters only the stored normal. A changed size does alter the push.
    _mm_store_ps(at, _mm_add_ps(worldPosition(pt), _mm_mul_ps(_mm_set1_ps(push * rec->size), pt.normal)));
    write_bytes(*cloud, i, posi, at, 12);
    // Maps -1..1 to 0..1 before packing: (0, 1, 0, 0) is stored as 0x8080FF80.
    uint32_t packedNorm = pack_colour(_mm_add_ps(_mm_mul_ps(rec->n, _mm_set1_ps(0.5f)), _mm_set1_ps(0.5f)));
    uint32_t packedColr = pack_colour(rec->colr);
    write_bytes(*cloud, i, norm, &packedNorm, 4);
    write_bytes(*cloud, i, sizeCh, &rec->size, 4);
    write_bytes(*cloud, i, colr, &packedColr, 4);
    cloud->rec(i)[glow] = unit_byte(rec->glow);
    cloud->rec(i)[glos] = unit_byte(rec->glos);
    cloud->rec(i)[brsh] = uint8_t(rec->brsh);
  }
  dlfree(rec);
  debug("pcloud from voxels in %d ms (%s)", get_time_msec(get_ref_time() - startTime), name);
  if (reduce > 0.0f) {
    // The spacing comes from the common size, not from sizes the script set per point. The result
    // is a separate cloud, so the old one is freed.
    PointCloud* reduced = cloud->reduce(size * reduce);
    delete cloud;
    cloud = reduced;
  }
  cloud->computeThickness();
  publish(name, cloud);
}

void VoxelGrowth::setVoxelPCloud(const char* name) {
  auto* cloud = new PointCloud;
  int posi = cloud->addChannel(CH_posi, 12), norm = cloud->addChannel(CH_norm, 4);
  int colr = cloud->addChannel(CH_colr, 4), sizeCh = cloud->addChannel(CH_size, 4);
  int glow = cloud->addChannel(CH_glow, 1);
  cloud->updateCommonChannelOffsets();
  const int* o = occupancy.origin;
  const int* s = occupancy.size;
  // Solid voxels enclosed on all six sides are skipped. Neighbours may lie one step outside the
  // looped range, so test() is asked about those too.
  auto exposed = [&](int x, int y, int z) {
    return occupancy.test(x, y, z) &&
           (!occupancy.test(x - 1, y, z) || !occupancy.test(x + 1, y, z) || !occupancy.test(x, y - 1, z) ||
            !occupancy.test(x, y + 1, z) || !occupancy.test(x, y, z - 1) || !occupancy.test(x, y, z + 1));
  };
  // The first pass only counts, the second writes. Both walk the same order, so count doubles as
  // the record index.
  for (int pass = 0; pass < 2; pass++) {
    int count = 0;
    // Origin and size are in steps of two voxels: origin -1 and size 2 cover voxels -2 to 1.
    for (int z = o[2] * 2; z < (o[2] + s[2]) * 2; z++)
      for (int y = o[1] * 2; y < (o[1] + s[1]) * 2; y++)
        for (int x = o[0] * 2; x < (o[0] + s[0]) * 2; x++) {
          if (!exposed(x, y, z)) continue;
          if (pass == 1) {
            float at[3] = {(float(x) + 0.5f) * voxelSize, (float(y) + 0.5f) * voxelSize, (float(z) + 0.5f) * voxelSize};
            // 0x80808080 is what a zero normal packs to.
            uint32_t zeroNormal = 0x80808080u, white = 0xFFFFFFFFu;
            float size = voxelSize * 0.25f;
            write_bytes(*cloud, count, posi, at, 12);
            write_bytes(*cloud, count, norm, &zeroNormal, 4);
            write_bytes(*cloud, count, colr, &white, 4);
            write_bytes(*cloud, count, sizeCh, &size, 4);
            cloud->rec(count)[glow] = 0;
          }
          count++;
        }
    if (pass == 0) {
      cloud->numPoints = count;
      cloud->data.resize(count * cloud->stride);
    }
  }
  publish(name, cloud);
}
