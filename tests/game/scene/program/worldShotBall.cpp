// The world shot's object: a ball without a model, which the module draws as
// a sphere, handed to it ahead of the camera.
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_fatal.h"
#include "sceneView.h"

namespace {
constexpr float BALL_DISTANCE = 2.5f;
}

void place_ball_in_view() {
  GameObj* ball = new GameObj;
  ball->compTransform = new Transform;
  ball->compTransform->pos = cur_view_itm.r[3] + cur_view_itm.r[2] * BALL_DISTANCE;
  ball->compSingleBallCollider = new SingleBallCollider;
  ball->compSingleBallCollider->setBall(vzero(), 1);
  gameobj_func_table.add_new_gameobj(ball);
  debug("world shot: ball placed in view");
}
