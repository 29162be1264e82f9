// The model registries of the two kinds and their per-frame draw.
#include <strings.h>

#include "dynVB.h"
#include "instRender.h"
#include "misc/qy_log.h"
#include "pcloudRender.h"

// The two registries share no state: each has its own mutex, lists and placeholder, so one name
// can have a model in both.
PCloudRigidClass pcloud_rigid;
PCloudSplineClass pcloud_spline;

namespace {

// An offset below zero marks an absent channel. Thickness is not asked for because the rebuild
// computes it, and brush, gloss and glow fall back to 0.
bool has_model_channels(const PointCloud* c) {
  return c->posiCh >= 0 && c->normCh >= 0 && c->colrCh >= 0 && c->sizeCh >= 0;
}

// buildPending<M> casts the queued pointers back to M, so a class must pass the same model type
// here as it builds.
template <class M>
PCloudModel* make_model(const char* name, PointCloud* cloud) {
  return new M(name, cloud);
}

}  // namespace

// At process exit; the placeholder goes too, so leak checks stay quiet.
PCloudClass::~PCloudClass() {
  // Models may still point at the placeholder and hand it to free_pcloud when destroyed, so they
  // go first.
  clear();
  delete placeholder;
}

// Call with the mutex held. The match ignores case and also finds models whose count is zero but
// which are not yet swept.
PCloudModel* PCloudClass::findModel(const char* name) {
  for (PCloudModel* m : models)
    if (strcasecmp(m->name, name) == 0) return m;
  return nullptr;
}

PCloudModel* PCloudClass::getModelOf(const char* name, const PCloudKind& kind, MakeModel make) {
  if (!name || !*name) return nullptr;
  {
    std::lock_guard lock(mutex);
    if (PCloudModel* m = findModel(name)) {
      // Counted under the same mutex as the lookup, so a sweep cannot take the model in between;
      // one already at zero is revived.
      m->addRef();
      return m;
    }
  }
  // The block above has ended because addModelOf locks the same mutex, which is not recursive.
  return addModelOf(name, get_pcloud(name, false), kind, make);
}

// The model takes its cloud reference before the class mutex is taken: the
// registry mutex comes first.
PCloudModel* PCloudClass::addModelOf(const char* name, PointCloud* cloud, const PCloudKind& kind, MakeModel make) {
  if (cloud && !has_model_channels(cloud))
    debug("Point cloud '%s' is missing channels required for '%s' model", cloud->name.ptr(), kind.name);
  else if (cloud && cloud->numPoints == 0)
    debug("Point cloud '%s' has no points for a '%s' model", cloud->name.ptr(), kind.name);
  // The model keeps the requested name even on the placeholder, so the next getModel for that name
  // finds it instead of loading again.
  if (!cloud || !has_model_channels(cloud) || cloud->numPoints == 0) {
    std::lock_guard lock(mutex);
    if (!placeholder) placeholder = make_placeholder_pcloud();
    cloud = placeholder;
  }
  PCloudModel* m = make(name, cloud);
  std::lock_guard lock(mutex);
  models.push(m);
  // Until the pending build runs, the model has no levels and getLod returns null.
  pending.push(m);
  return m;
}

void PCloudClass::freeModel(PCloudModel* model) {
  if (!model) return;
  std::lock_guard lock(mutex);
  // Only the count drops here; the model stays listed and drawable until sweepReleasedModels
  // deletes it.
  model->release();
}

void PCloudClass::queueRebuilds(PointCloud* cloud) {
  std::lock_guard lock(mutex);
  // A null cloud queues every model.
  for (PCloudModel* m : models)
    if (!cloud || m->cloud == cloud) pending.push(m);
}

// Under the mutex: moves the released models out of every list.
void PCloudClass::takeReleased(DynArray<PCloudModel*>& out) {
  // Walking down, an erase at i disturbs only positions already visited.
  for (int i = models.size() - 1; i >= 0; i--) {
    PCloudModel* m = models[i];
    if (!m->isReleased()) continue;
    models.eraseFast(i, 1);
    // No break after a match, because a model can be queued more than once and a leftover entry
    // would rebuild it after deletion.
    for (int k = pending.size() - 1; k >= 0; k--)
      if (pending[k] == m) pending.erase(k, 1);
    out.push(m);
    // The instancer list still points into this model's levels, so it must be refilled before the
    // next draw.
    dirty = true;
  }
}

void PCloudClass::sweepReleasedModels() {
  DynArray<PCloudModel*> released;
  {
    std::lock_guard lock(mutex);
    takeReleased(released);
  }
  for (PCloudModel* m : released) delete m;
}

// Unlike the sweep, this ignores reference counts: pointers held elsewhere are invalid afterwards.
void PCloudClass::clear() {
  DynArray<PCloudModel*> all;
  {
    std::lock_guard lock(mutex);
    all.swapWith(models);
    models.clear();
    instancers.clear();
    pending.clear();  // nothing may rebuild a deleted model
  }
  for (PCloudModel* m : all) delete m;
}

void PCloudClass::refillInstancers() {
  dirty = false;
  instancers.eraseAll();
  for (PCloudModel* m : models)
    for (PCloudLod* l : m->lods)
      for (PCloudInstancer* i : l->instancers) instancers.push(i);
}

// Copies the chain's records into the writer, one instanced draw per full buffer.
void PCloudClass::drawInstancer(PCloudInstancer* inst, int perBuffer, bool clearAfter) {
  set_vbuf(0, inst->vb, 0, vertexStride);
  int n = inst->numPoints;
  // Packs 4 vertices per point into the high half and 2 triangles per point into the low half:
  // 16375 points give 65500 and 32750, both within 16 bits.
  common_vb_writer.start(dyn_vb_draw_instanced, (4 * n) << 16 | (2 * n), 1, instanceSize);
  for (ChainBlock* b = inst->instances.first; b; b = b->next) {
    int records = int(b->used) / instanceSize;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(b->data);
    while (records > 0) {
      // Records of several blocks share a buffer. With perBuffer 1000, 900 already written and 250
      // to go, this copies 100, flushes, then copies 150.
      if (common_vb_writer.count >= perBuffer) common_vb_writer.flush(false);
      int k = perBuffer - common_vb_writer.count < records ? perBuffer - common_vb_writer.count : records;
      memcpy(common_vb_writer.reserve(k * instanceSize), src, size_t(k) * instanceSize);
      common_vb_writer.commit(k * instanceSize, k);
      src += size_t(k) * instanceSize;
      records -= k;
    }
  }
  common_vb_writer.flush(true);
  // Without clearAfter the records stay queued and the next render draws them again.
  if (clearAfter) inst->instances.clear();
}

void PCloudClass::buildQueuedModels() {
  std::lock_guard registry(pcloud_registry_mutex);
  std::lock_guard lock(mutex);
  buildPendingModels();
}

void PCloudClass::render(bool clearAfter) {
  buildQueuedModels();
  std::lock_guard lock(mutex);
  // Has to follow the build, since a rebuild deletes the old instancers and sets dirty.
  if (dirty) refillInstancers();
  set_vdecl(vdecl);
  int perBuffer = common_vb_writer.vbSize / instanceSize;
  for (PCloudInstancer* i : instancers)
    if (i->instances.first) drawInstancer(i, perBuffer, clearAfter);
}

void PCloudClass::initDecl(const VDeclElem* instanceElems, int count, int size) {
  VDeclElem elems[16] = {
      {0, 0, 4, 0, 0},   // centre and size
      {16, 0, 5, 1, 0},  // packed normal and corner
      {20, 0, 5, 2, 0},  // colour and random byte
      {24, 0, 5, 2, 1},  // brush cell, gloss, glow
  };
  // Four vertex elements and the end marker leave room for 11 of these; the spline kind's 8 bring
  // the total to 13.
  for (int i = 0; i < count; i++) elems[4 + i] = instanceElems[i];
  elems[4 + count] = {0, 255, 0, 0, 0};
  vdecl = get_vdecl(elems);
  vertexStride = PCLOUD_VERTEX_SIZE;
  instanceSize = size;
}

// Must run before the first render, which divides by instanceSize, zero until then.
void PCloudRigidClass::init() { initDecl(simple_instance_elems, 5, PCLOUD_RIGID_INSTANCE_SIZE); }
void PCloudSplineClass::init() { initDecl(spline_instance_elems, 8, PCLOUD_SPLINE_INSTANCE_SIZE); }

PCloudModel* PCloudRigidClass::getModel(const char* name) {
  return getModelOf(name, pcloud_rigid_kind, make_model<PCloudRigidModel>);
}
// Does not look for an existing model of that name, unlike getModel.
PCloudModel* PCloudRigidClass::addModel(const char* name, PointCloud* cloud) {
  return addModelOf(name, cloud, pcloud_rigid_kind, make_model<PCloudRigidModel>);
}
PCloudModel* PCloudSplineClass::getModel(const char* name) {
  return getModelOf(name, pcloud_spline_kind, make_model<PCloudSplineModel>);
}
PCloudModel* PCloudSplineClass::addModel(const char* name, PointCloud* cloud) {
  return addModelOf(name, cloud, pcloud_spline_kind, make_model<PCloudSplineModel>);
}
