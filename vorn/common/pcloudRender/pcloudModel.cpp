// Building a model's levels of detail. LOD 0 is the cloud itself with every
// point moved inward by min(size / 2, thickness); LOD k is the cloud reduced
// for point size baseSize x 1.5^k, always from the full cloud, until the
// reduction has fewer than two points or 30 levels exist.
#include <cmath>

#include "instLodParams.h"
#include "misc/qy_log.h"
#include "misc/qy_profiler.h"
#include "misc/qy_random.h"
#include "misc/qy_rounding.h"
#include "misc/qy_time.h"
#include "pcloudBrushes.h"
#include "pcloudRender.h"

const PCloudKind pcloud_rigid_kind{"rigid", false};
const PCloudKind pcloud_spline_kind{"spline", true};

PCloudInstancer::PCloudInstancer() : instances(&inst_lod_params.pool) {}

PCloudLod::~PCloudLod() {
  for (PCloudInstancer* i : instancers) {
    release_vbuf(i->vb);
    delete i;
  }
}

PCloudModel::PCloudModel(const char* n, PointCloud* c) : sphere(vzero()), name(n), cloud(c) {
  if (c) add_pcloud_ref(c);
}

PCloudModel::~PCloudModel() {
  deleteLods();
  free_pcloud(cloud);
}

void PCloudModel::deleteLods() {
  for (PCloudLod* l : lods) delete l;
  lods.clear();
}

// The last LOD whose point size baseSize x 1.5^k is at most 1 / x; an object
// so far that the ratio is not finite gets the coarsest.
PCloudLod* PCloudModel::getLod(float x) const {
  if (lods.empty()) return nullptr;
  float v = -logf(baseSize * x) / logf(1.5f);
  int last = lods.size() - 1;
  int k = v != v ? 0 : v > 1e9f ? last : v < -1e9f ? 0 : int_floor(v);
  return lods[k < 0 ? 0 : k > last ? last : k];
}

void write_pcloud_vertices(PCloudVertex* out, const PCloudVertex& v) {
  for (uint32_t corner = 0; corner < 4; corner++) {
    out[corner] = v;
    out[corner].normal = (v.normal & 0xFFFFFF) | (corner * 85) << 24;
  }
}

namespace {

struct VertexSource {
  const PointCloud& src;
  bool moveInward;   // LOD 0: the cloud itself
  float zScale;      // 1 / length for splines, else 1
  uint64_t& random;  // the model's own draws
};

// A model's draws come from a state of its own, seeded by its name: models are
// built on whichever thread publishes or first draws them, and drawn from the
// shared state they would change the numbers a world's generation or step gets.
uint64_t model_seed(const String& name) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char* c = name.ptr(); c && *c; c++) h = (h ^ uint8_t(*c)) * 0x100000001b3ull;
  return h ? h : 1;
}

PCloudVertex point_vertex(const VertexSource& s, int i) {
  const PointCloud& c = s.src;
  PCloudVertex v;
  float p[4];
  _mm_storeu_ps(p, c.position(i));
  v.size = c.sizeOf(i);
  uint32_t norm = c.readU(i, c.normCh);
  if (s.moveInward) {
    __m128 n = unpack_normal(norm);
    float nx = getx(n), ny = gety(n), nz = getz(n), len = sqrtf(nx * nx + ny * ny + nz * nz);
    if (len > 0) {
      float half = v.size / 2, thik = c.readF(i, c.thikCh), move = half < thik ? half : thik;
      p[0] -= move * nx / len, p[1] -= move * ny / len, p[2] -= move * nz / len;
    }
  }
  v.x = p[0], v.y = p[1], v.z = p[2] * s.zScale;
  v.normal = norm;
  uint32_t r = RndGen::next32(s.random);
  v.color = (c.readU(i, c.colrCh) & 0xFFFFFF) | ((r >> 8) & 0xFF) << 24;
  const uint8_t* rec = c.rec(i);
  v.extra = (c.brshCh >= 0 ? uint32_t(rec[c.brshCh] * 256 / brush_tex_cells) << 24 : 0) |
            (c.glosCh >= 0 ? uint32_t(rec[c.glosCh]) << 16 : 0) | (c.glowCh >= 0 ? uint32_t(rec[c.glowCh]) << 8 : 0);
  return v;
}

PCloudInstancer* make_chunk(const VertexSource& s, int first, int n, const String& modelName) {
  auto* inst = new PCloudInstancer;
  inst->numPoints = n;
  inst->vb = create_vbuf(n * 4 * PCLOUD_VERTEX_SIZE, BUF_STATIC);
  if (!inst->vb) fatal("can't create vertex buffer for pcloud '%s'", modelName.ptr());
  auto* vp = static_cast<PCloudVertex*>(lock_vbuf(inst->vb, 0, 0));
  ASSERT(vp);
  for (int i = 0; i < n; i++) write_pcloud_vertices(vp + 4 * i, point_vertex(s, first + i));
  unlock_vbuf(inst->vb);
  return inst;
}

void add_lod(PCloudModel& m, const VertexSource& s, bool profile) {
  auto* lod = new PCloudLod;
  m.lods.push(lod);
  if (profile) profiler_begin_block("pcloud vb", 0);
  for (int first = 0; first < s.src.numPoints; first += PCLOUD_CHUNK_POINTS) {
    int n = s.src.numPoints - first < PCLOUD_CHUNK_POINTS ? s.src.numPoints - first : PCLOUD_CHUNK_POINTS;
    lod->instancers.push(make_chunk(s, first, n, m.name));
  }
  if (profile) profiler_end_block();
}

// A cloud republished without points or without the channels a model needs
// is left without levels: nothing is drawn for it until it is fixed.
bool can_build(const PCloudModel& m, const PCloudKind& kind) {
  const PointCloud* c = m.cloud;
  if (c && c->posiCh >= 0 && c->normCh >= 0 && c->colrCh >= 0 && c->sizeCh >= 0 && c->numPoints > 0) return true;
  debug("Point cloud '%s' cannot make a '%s' model (no points or missing channels)", m.name.ptr(), kind.name);
  return false;
}

}  // namespace

void rebuild_pcloud_model(PCloudModel& m, const PCloudKind& kind) {
  int64_t start = get_ref_time();
  m.deleteLods();
  if (!can_build(m, kind)) return;
  PointCloud& cloud = *m.cloud;
  if (cloud.thikCh < 0) cloud.computeThickness();
  m.sphere = cloud.calcBoundingSphere(1);
  m.baseSize = cloud.calcMinPointSize();
  float zScale = kind.spline ? 1 / cloud.getFloat(0, "length", 1) : 1;
  float s = m.baseSize;
  const PointCloud* src = &cloud;
  uint64_t random = model_seed(m.name);
  for (;;) {
    add_lod(m, VertexSource{*src, src == &cloud, zScale, random}, !kind.spline);
    s *= 1.5f;
    if (src != &cloud) delete src;
    if (m.lods.size() == PCLOUD_MAX_LODS) break;
    PointCloud* next = cloud.reduce(s);
    if (next->numPoints < 2) {
      delete next;
      break;
    }
    src = next;
  }
  if (kind.spline)
    debug("%d LODs for '%s'", m.lods.size(), m.name.ptr());
  else
    debug("%d LODs for '%s' in %d ms", m.lods.size(), m.name.ptr(), get_time_msec(get_ref_time() - start));
}

void PCloudRigidModel::rebuild() {
  ProfilerBlock block("PCloudRigidModel::rebuild", 0);
  rebuild_pcloud_model(*this, pcloud_rigid_kind);
}

void PCloudSplineModel::rebuild() { rebuild_pcloud_model(*this, pcloud_spline_kind); }
