// The fixture world the module's step tests run: every collision kind on flat
// land with a pool of water, mana to recount, and objects added and removed
// while it runs.
#pragma once

struct GameObj;
struct SQVM;

// A falling ball: Transform, Moving, PhysBody and a ball collider of that radius.
GameObj* fixture_ball(float x, float y, float z, float radius);
// Fills the current state of a world made by make_flat_world.
void fill_fixture_world();
// Opens a world-script VM (left set as the world VM) whose script queues
// `groups` groups of eight objects: flocking actors following a scripted
// leader, and a rig carrying a lantern with the leader; they appear at the
// next step. False when the script fails.
bool fill_fixture_scripts(SQVM** vm, int groups);
// What the fixture does before step n (1-based): additions and removals.
void fixture_before_step(int n);
