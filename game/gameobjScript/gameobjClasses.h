// The game-object classes in a world-script VM, as the game-logic module binds
// them. What a world script can then do:
//   local b = GameObj()                    // a builder, freed with its instance
//   b.addTransform().setPos(vec4f(x, y, z, 1))
//   local root = SequenceBehavior(); root.append(ScriptedBehavior(fn))
//   b.addBehavior().setBehavior(root)
//   local id = world_state.addLater(b)     // the entity appears at the next step
// Scripted nodes are called with a "GameObj_Stored" handle whose getters
// (getTransform, getMoving, ...) reach the entity's components in its state.
#pragma once

struct SQVM;

// GameObjWorldState, GameObj_Stored, the 44 component classes, the builder
// "GameObj", then the behaviour-node and inverse-kinematics classes.
void bind_gameobj_classes(SQVM* vm);
