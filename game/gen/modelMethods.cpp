// Point-cloud models, icons and colliders that components take from the
// renderer's registries (the copies' references are modelRefs.cpp's).
#include "distFont.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_profiler.h"
#include "pcloudRender.h"

namespace {

void drop_model(PCloudClass& registry, PCloudModel*& model) {
  registry.freeModel(model);
  model = nullptr;
}

template <class Registry>
void grab(PCloudModel*& model, const String& name, Registry& registry, const char* block) {
  ProfilerBlock profile(block, 0);
  if (!model && !name.empty()) model = registry.getModel(name);
}

// The name is stored; a held model is let go and the new one grabbed at once,
// while a component that never grabbed waits for the game logic's grabModel.
template <class Fields>
void set_model(Fields& c, const char* name, PCloudClass& registry) {
  c.modelName = name ? name : "";
  if (!c.model) return;
  drop_model(registry, c.model);
  c.grabModel();
}

}  // namespace

void RigidModelFields::grabModel() { grab(model, modelName, pcloud_rigid, "RigidModel::grabModel"); }
void RigidModelFields::setModel(const char* name) { set_model(*this, name, pcloud_rigid); }
void SplineModelFields::grabModel() { grab(model, modelName, pcloud_spline, "SplineModel::grabModel"); }
void SplineModelFields::setModel(const char* name) { set_model(*this, name, pcloud_spline); }

void MapIconFields::setIcon(const char* name) {
  icon = name ? name : "";
  grabIcon();
}

void MapIconFields::grabIcon() { iconId = ui_icons.getIconId(icon); }

// One collider per cloud and ball count: the cloud caches the first one built.
void RigidColliderFields::buildCollider(PointCloud* cloud) {
  ProfilerBlock profile("RigidCollider::buildCollider", 0);
  if (collider || numBalls <= 0 || !cloud) return;
  BallCollider* cached = cloud->collider;
  if (cached && cached->balls.num == numBalls) {
    cached->refCount++;
    collider = cached;
    return;
  }
  // A model keeps its cloud when the cloud is republished without points or
  // channels (a saved world carries its generated clouds): no shape then.
  if (cloud->numPoints <= 0 || cloud->posiCh < 0 || cloud->sizeCh < 0) {
    debug("Point cloud '%s' has no points or sizes for a collider", cloud->name.ptr());
    return;
  }
  DynArray<__m128> balls;
  cloud->getBalls(balls);
  collider = create_ball_collider(balls, numBalls, 100);
  if (!cloud->collider) {
    cloud->collider = collider;
    collider->refCount++;
  }
}
