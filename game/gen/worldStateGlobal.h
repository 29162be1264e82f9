// The world script's global "world_state": the state its additions and
// removals go to. World generation points it at the state it fills, entering
// and leaving a world at the newest state, and each step's clone at the state
// the step builds, which the rotation then makes the current one. So between
// steps (console lines, do_imgui) it is the state the next step clones and
// whose queues that step applies, and during a step (scripted behaviours) the
// state being built. The states rotate every step, the oldest being deleted: a
// world_state kept from an earlier step is detached with its state, and its use
// is a script error instead of a touch of freed memory. Where no world is
// stepped (the universe screen) world_state is a stand-in whose every use is a
// script error saying there is no world.
#pragma once

struct SQVM;
class GameObjWorldState;

// A null state sets null. Throws sqbind::SquirrelError when the VM has no
// "GameObjWorldState" class (the game logic's classes are not bound).
void set_world_state_global(SQVM* vm, GameObjWorldState* state);

// The stand-in above; the handles on every state of `left`'s world, kept ones
// included, are cut off, so that nothing is queued into a state no step will
// apply. `left` may be null (no world was made yet).
void set_no_world_state(SQVM* vm, GameObjWorldState* left);

// The clone's call: world_state in the world-script VM, if one is open, set to
// the state the step builds. A VM without the class has no world_state to set.
void point_world_state_at_step(GameObjWorldState* state);
