// A loaded state holds names only: its models, building schemes, icons and
// colliders are grabbed again here, and the player is found again.
#include "moduleState.h"
#include "pcloudRender.h"
#include "standIn.h"
#ifdef QY_STAND_IN_GAME
#include "scriptData.h"
#include "worldScriptHost.h"
#endif

namespace stand_in {

namespace {

void regrab(GameObjWorldState& s) {
  visit_entities<RigidModel>(s, [](GameObjId, RigidModel& m) { m.grabModel(); });
  visit_entities<SplineModel>(s, [](GameObjId, SplineModel& m) { m.grabModel(); });
  visit_entities<MapIcon>(s, [](GameObjId, MapIcon& i) { i.grabIcon(); });
  // The collider is built from the model's cloud, so after the model.
  visit_entities<RigidCollider, RigidModel>(s, [](GameObjId, RigidCollider& c, RigidModel& m) {
    if (m.model) c.buildCollider(m.model->cloud);
  });
#ifdef QY_STAND_IN_GAME
  visit_entities<Building>(s, [](GameObjId, Building& b) { b.grabModel(); });
#endif
}

}  // namespace

void on_GameObjWorldState_loaded(GameObjWorldState* state) {
#ifdef QY_STAND_IN_GAME
  // The loaded globals become the world script's root-table globals.
  finish_loading_script_data(world_script_host.getVM());
#endif
  regrab(*state);
  player_start_pending = false;  // a loaded player stays where it was saved
  local_player = get_player_by_faction(PLAYER_FACTION, *state);
}

}  // namespace stand_in
