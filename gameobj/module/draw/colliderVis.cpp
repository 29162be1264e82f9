// Debug visualisation of the newest state: every ball collider as a wire
// sphere, rigid colliders ball by ball.
#include "../standIn.h"
#include "ballCollider.h"
#include "debugVis.h"
#include "moduleState.h"
#include "worldDraw.h"

namespace stand_in {

namespace {

constexpr int SEGMENTS = 8;
const D3dColor BALL_COLOUR(0xFF40FF40), RIGID_COLOUR(0xFFFFC040);

}  // namespace

void render_debug_vis_gameobj() {
  GameObjWorldState* s = render_state_1;
  if (!use_visual_debug || !s) return;
  visit_rows<Transform>(*s, [&](uint32_t* row, int c, Transform& t) {
    GameObj_Stored obj{row, s, c};
    Matrix44 tm = t.computeTM();
    if (const SingleBallCollider* b = obj.getSingleBallCollider()) draw_debug_vis_sphere(tm, b->ball, BALL_COLOUR, SEGMENTS);
    if (const RigidCollider* r = obj.getRigidCollider(); r && r->collider)
      for (__m128 ball : r->collider->balls) draw_debug_vis_sphere(tm, ball, RIGID_COLOUR, SEGMENTS);
  });
}

}  // namespace stand_in
