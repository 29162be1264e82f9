// The world script's global "world_state": the state its additions and
// removals go to. World generation points it at the state it fills, entering
// and leaving a world at the newest state, and each step's clone at the state
// the step builds, which the rotation then makes the current one. So between
// steps (console lines, do_imgui) it is the state the next step clones and
// whose queues that step applies, and during a step (scripted behaviours) the
// state being built. The states rotate every step, the oldest being deleted: a
// world_state kept from an earlier step is detached with its state, and its use
// is a script error instead of a touch of freed memory.
#pragma once

struct SQVM;
class GameObjWorldState;

// A null state sets null. Throws sqbind::SquirrelError when the VM has no
// "GameObjWorldState" class (the game logic's classes are not bound).
void set_world_state_global(SQVM* vm, GameObjWorldState* state);

// The clone's call: world_state in the world-script VM, if one is open, set to
// the state the step builds. A VM without the class has no world_state to set.
void point_world_state_at_step(GameObjWorldState* state);
