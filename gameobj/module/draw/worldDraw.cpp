// The module's world draw. Every pass (the scene pass and each shadow pass)
// queues its own records, since drawing a pass empties the queues; only the
// building tiles, which the terrain queues once per frame, outlive the shadow
// passes.
#include "../standIn.h"
#include "buildingTiles.h"
#include "d3d_render.h"
#include "hmRender.h"
#include "instLodParams.h"
#include "instRecords.h"
#include "moduleState.h"
#include "pcloudRender.h"
#include "sceneView.h"
#include "worldDraw.h"

namespace stand_in {

namespace {

constexpr int VERTEX_SAMPLER_0 = 257;
constexpr int ADDRESS_WRAP = 0;
// A colour neither the land nor the sky has.
const D3dColor SPHERE_COLOUR(0xFFD040C0);

void queue_rigid(PCloudModel* model, const Matrix44& tm, D3dColor tint) {
  if (!model) return;
  PCloudLod* lod = model->getLod(calc_lod_scale_from_point(tm.r[3]));
  if (!lod) return;  // grabbed during this pass, or a cloud without points
  PCloudRigidInstance rec;
  for (int i = 0; i < 3; i++) {
    alignas(16) float row[4];
    _mm_store_ps(row, tm.r[i]);
    for (int j = 0; j < 3; j++) rec.row[i][j] = row[j];
  }
  rec.pos[0] = getx(tm.r[3]), rec.pos[1] = gety(tm.r[3]), rec.pos[2] = getz(tm.r[3]);
  rec.tint = tint.u;
  for (PCloudInstancer* chunk : lod->instancers) memcpy(chunk->instances.alloc(sizeof rec), &rec, sizeof rec);
}

// Past the land's reach an object would stand on nothing, over the sky; the
// haze has hidden it by then.
bool over_drawn_land(__m128 pos, __m128 eye, float reach) {
  float dx = getx(pos) - getx(eye), dz = getz(pos) - getz(eye);
  return dx * dx + dz * dz <= reach * reach;
}

const Transform* older_transform(GameObjWorldState* older, GameObjId id) {
  if (!older || !older->hasEntity(id)) return nullptr;
  return older->getGameObj(id).getTransform();
}

void draw_pass(float t) {
  GameObjWorldState* newer = render_state_1;
  if (!newer) return;
  float k = t / STEP_SECONDS;
  k = k < 0 ? 0 : k > 1 ? 1 : k;
  start_inst_render();
  // The models a world just loaded or entered grabbed have no levels yet:
  // built only when the pass draws, they would show from the next frame on.
  build_pending_pcloud_models();
  queue_gameobj_instances(render_state_0, *newer, k, cur_view_itm.r[3]);
  set_texture(VERTEX_SAMPLER_0, HeightmapRenderer::curHmapTex);
  set_texture_address(VERTEX_SAMPLER_0, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  HeightmapRenderer::renderBuildings();
  set_cull_mode(0);
  managed_inst_render();
  end_inst_render();
}

// A link of a chain ends at the next object, on its copy nearest the start;
// a link whose next object is gone draws nothing.
void queue_chain_link(GameObjWorldState* older, GameObjWorldState& newer, float k, const Matrix44& from,
                      const SplineModel& spline) {
  if (!spline.nextObj || !newer.hasEntity(spline.nextObj)) return;
  const Transform* next = newer.getGameObj(spline.nextObj).getTransform();
  if (!next) return;
  Matrix44 to = interpolated_tm(older_transform(older, spline.nextObj), *next, k, from.r[3]);
  queue_spline(spline.model, from, to, spline.color0, spline.color1);
}

}  // namespace

void queue_gameobj_instances(GameObjWorldState* older, GameObjWorldState& newer, float k, __m128 eye) {
  float reach = HeightmapRenderer::landReach();
  visit_rows<Transform>(newer, [&](uint32_t* row, int c, Transform& t) {
    GameObjId id(row[0]);
    if (id == local_player) return;
    GameObj_Stored obj{row, &newer, c};
    Matrix44 tm = interpolated_tm(older_transform(older, id), t, k, eye);
    if (!over_drawn_land(tm.r[3], eye, reach)) return;
    RigidModel* model = obj.getRigidModel();
    if (model && model->model) return queue_rigid(model->model, tm, model->color);
    SplineModel* spline = obj.getSplineModel();
    if (spline && spline->model) return queue_chain_link(older, newer, k, tm, *spline);
    if (const SingleBallCollider* ball = obj.getSingleBallCollider())
      draw_solid_sphere(transform4(ball->getCenter(), tm), ball->getRadius() * getx(length3(tm.r[0])), SPHERE_COLOUR);
  });
}

void render_gameobj(float t) { draw_pass(t); }

void render_gameobj_shadow_map(float t) {
  InstRender::renderShadow = true;
  draw_pass(t);
  InstRender::renderShadow = false;
}

}  // namespace stand_in
