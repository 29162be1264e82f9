// Point-cloud models: a cloud turned into static quads at several levels of
// detail and drawn by hardware instancing.
//
// A model is built once per cloud name and kind. Each LOD holds the cloud (or
// its reduction for a 1.5x coarser point size) as four vertices per point in
// static buffers of at most 16,375 points, so every chunk fits 16-bit indices
// and the shared quad index buffer. Game objects queue small per-object
// instance records into a LOD's instancers; once per frame `render` streams
// them through the shared vertex-buffer writer, one instanced draw per chunk
// and writer buffer.
//
// Locking: each class's `mutex` guards its model list, pending list,
// instancer list and every model's reference count. `render` takes the point
// cloud registry mutex before the class mutex (the order of pcloud.h), so a
// rebuild reads and fills in a cloud that no `set_pcloud` or reload is
// changing; models are destroyed only after the class mutex is released,
// because destroying one releases its cloud under the registry mutex.
#pragma once

#include <atomic>

#include <mutex>

#include "cont/qy_chainBuf.h"
#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "d3d_tables.h"
#include "pcloud.h"

enum : int {
  PCLOUD_CHUNK_POINTS = 16375,  // 4 x points fits the 16-bit vertex count of a draw
  PCLOUD_VERTEX_SIZE = 28,
  PCLOUD_MAX_LODS = 30,
  QUAD_IBUF_QUADS = 16384,
  PCLOUD_RIGID_INSTANCE_SIZE = 52,
  PCLOUD_SPLINE_INSTANCE_SIZE = 72,
};

// One point's vertex; the four of a point differ only in the corner number.
struct PCloudVertex {
  float x, y, z, size;
  uint32_t normal;  // packed normal, corner 0 / 85 / 170 / 255 in bits 24-31
  uint32_t color;   // colr with a random byte in bits 24-31
  uint32_t extra;   // brush cell start in 1/256 of the atlas << 24 | gloss << 16 | glow << 8
};
static_assert(sizeof(PCloudVertex) == PCLOUD_VERTEX_SIZE);

struct PCloudInstancer {
  ChainBuf<uint8_t> instances;  // records queued for the next draw
  VBuffer* vb = nullptr;
  int numPoints = 0;

  PCloudInstancer();
};

struct PCloudLod {
  DynArray<PCloudInstancer*> instancers;  // one per chunk

  PCloudLod() = default;
  PCloudLod(const PCloudLod&) = delete;
  PCloudLod& operator=(const PCloudLod&) = delete;
  ~PCloudLod();
};

class PCloudModel {
 public:
  __m128 sphere;  // bounding sphere of the cloud: centre, radius
  float baseSize = 0;
  DynArray<PCloudLod*> lods;
  String name;
  PointCloud* cloud;
  // Changed atomically (also under the class mutex here): the game-object world
  // counts its copies without taking the class mutex.
  int refCount = 1;

  void addRef() { std::atomic_ref<int>(refCount).fetch_add(1); }
  void release() { std::atomic_ref<int>(refCount).fetch_sub(1); }
  bool isReleased() const { return std::atomic_ref<int>(const_cast<int&>(refCount)).load() == 0; }

  PCloudModel(const char* name, PointCloud* cloud);
  PCloudModel(const PCloudModel&) = delete;
  PCloudModel& operator=(const PCloudModel&) = delete;
  ~PCloudModel();

  PCloudLod* getLod(float x) const;
  void deleteLods();
};

// What differs between the two kinds of model.
struct PCloudKind {
  const char* name;  // "rigid" or "spline", for the log
  bool spline;       // z divided by the root's "length"; no profiler blocks
};
extern const PCloudKind pcloud_rigid_kind, pcloud_spline_kind;

struct PCloudRigidModel : PCloudModel {
  using PCloudModel::PCloudModel;
  void rebuild();
};

struct PCloudSplineModel : PCloudModel {
  using PCloudModel::PCloudModel;
  void rebuild();
};

// The rebuild both kinds share; also advances game_rnd_seed once per point and LOD.
void rebuild_pcloud_model(PCloudModel& m, const PCloudKind& kind);

class PCloudClass {
 public:
  DynArray<PCloudModel*> models;
  DynArray<PCloudModel*> pending;  // may hold a model twice
  DynArray<PCloudInstancer*> instancers;
  IDirect3DVertexDeclaration9* vdecl = nullptr;
  int vertexStride = 0;
  int instanceSize = 0;
  bool dirty = false;
  std::mutex mutex;
  PointCloud* placeholder = nullptr;

  virtual void buildPendingModels() = 0;
  // Under the registry's and the class's locks; `render` does it first too.
  void buildQueuedModels();

  PCloudModel* findModel(const char* name);
  void freeModel(PCloudModel* model);
  void sweepReleasedModels();
  void render(bool clearAfter);
  void clear();

 protected:
  PCloudClass() = default;
  ~PCloudClass();
  using MakeModel = PCloudModel* (*)(const char*, PointCloud*);
  PCloudModel* getModelOf(const char* name, const PCloudKind& kind, MakeModel make);
  PCloudModel* addModelOf(const char* name, PointCloud* cloud, const PCloudKind& kind, MakeModel make);
  void queueRebuilds(PointCloud* cloud);
  void initDecl(const VDeclElem* instanceElems, int count, int size);
  template <class M>
  void buildPending() {
    for (PCloudModel* m : pending) {
      static_cast<M*>(m)->rebuild();
      dirty = true;
    }
    pending.clear();
  }

 private:
  void refillInstancers();
  void drawInstancer(PCloudInstancer* inst, int perBuffer, bool clearAfter);
  void takeReleased(DynArray<PCloudModel*>& out);
};

class PCloudRigidClass final : public PCloudClass {
 public:
  void buildPendingModels() override { buildPending<PCloudRigidModel>(); }
  void init();
  PCloudModel* getModel(const char* name);
  PCloudModel* addModel(const char* name, PointCloud* cloud);
  void rebuildModels(PointCloud* cloud) { queueRebuilds(cloud); }
};

class PCloudSplineClass final : public PCloudClass {
 public:
  void buildPendingModels() override { buildPending<PCloudSplineModel>(); }
  void init();
  PCloudModel* getModel(const char* name);
  PCloudModel* addModel(const char* name, PointCloud* cloud);
  void rebuildModels(PointCloud* cloud) { queueRebuilds(cloud); }
};

extern PCloudRigidClass pcloud_rigid;
extern PCloudSplineClass pcloud_spline;
extern IBuffer* quad_ibuf;

void init_quad_ibuf();
void close_quad_ibuf();
// The 384-point cube [-1, 1]^3 that stands in for missing clouds.
PointCloud* make_placeholder_pcloud();
// The four vertices of one point, written at out.
void write_pcloud_vertices(PCloudVertex* out, const PCloudVertex& v);

