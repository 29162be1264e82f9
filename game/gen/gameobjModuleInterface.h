// What the executable hands the game-logic module's entries that drive a step
// and a world's life, and what it relies on when they return. The executable
// tests no result for an error. The table that holds the bound entries is the
// module binding's; these are the shapes of the entries it calls from here.
#pragma once

#include "gen/gameobjWorldState.h"

class MultiTask;
class OutputStream;
struct GameObjEvent;
struct EarthseaData;
struct SQVM;
namespace sqbind {
class SqObject;
}

namespace gameobj_entry {

// The module's developer-tools hook, called with a place DevTools_Main .. DevTools_Help.
using DevtoolsHook = void (*)(int place);
// Returns the root task of this step's graph of step tasks.
using UpdateGameobj = MultiTask* (*)();
// Queues a builder (the module takes it) for the next step's additions.
using AddNewGameobj = void (*)(GameObj* obj);
// Applies the state's queued additions and removals.
using AddRemoveObjects = void (*)(GameObjWorldState* state);
// Keeps a broad-phase proxy over `box` {xmin, zmin, xmax, zmax} for the object and
// writes its id back through `proxy`; kind is 0 to 3, `transform` may be null.
using UpdateCollBox = void (*)(GameObj_Stored& obj, int kind, __m128 box, int* proxy, Transform* transform);
// Records a contact of the state's CollisionPairs for a new broad-phase pair.
using AddBroadPhasePair = void (*)(int proxyA, int proxyB);
// Fills the body's land, water and lava records (p0, p1, bit 0 of the flags).
using UpdateWorldContacts = void (*)(PhysBody* body, SingleBallCollider* ball, Transform* transform);
// Sets the contact's touching bit and its points p0, p1.
using UpdateContact = void (*)(CollisionPairs::Contact* contact);
// update_weapons, update_behaviors, update_actors, update_buildings, update_spells,
// update_trees, solve_ik, update_perception, process_damage,
// update_effects_post_coll, update_sounds: their work on new_state is done.
using StepWork = void (*)();
// process_player_input, process_events: their work on the given state is done.
using StateWork = void (*)(GameObjWorldState* state);
using PlaceOnGround = void (*)(Transform* transform, GroundPlaced* placed);
// Takes ownership of a heap event.
using PostGameobjEvent = void (*)(GameObjEvent* event);
// The id of the player of that faction in the state, 0 when there is none.
using GetPlayerByFaction = GameObjId (*)(const char* faction, GameObjWorldState& state);
// new_gameobj_world: afterwards gameobj_world and an empty cur_state exist;
// release_gameobj_world: both are released.
using WorldLifecycle = void (*)();
// A terrain block for a new or cloned state.
using AllocEarthsea = EarthseaData* (*)();
using OnGameObjWorldStateLoaded = void (*)(GameObjWorldState* state);
// Appends the world file's point-cloud block for the state: a u32 count, then
// per cloud its name (short string) and the cloud; throws the stream's errors.
using SaveGeneratedPclouds = void (*)(GameObjWorldState* state, OutputStream& out);
// Binds the module's script classes in the VM.
using BindGameobj = void (*)(SQVM* vm);
// The script closures of the spells interface; a null object drops those held.
using SetSpellsUiActions = void (*)(const sqbind::SqObject& actions);
// Vapour where water met lava at a cell, at height y.
using SpawnWaterVaporFx = void (*)(int x, int z, float y, float amount);
// The rubble effect of building placement at a cell.
using SpawnRubbleFx = void (*)(int x, int z);
// The value getter of the developer view's plot of a soft length constraint:
// sample idx of the IKLengthConstraint at data.
using SoftConstraintPlot = float (*)(void* data, int idx);
// render_gameobj, render_gameobj_shadow_map: draw at t between the two render states.
using RenderFrame = void (*)(float t);
// Called once, when the module is bound.
using LinkGui = void (*)();
// Per-step and per-frame hooks given the step length, the frame's time into the
// step or its interpolation factor.
using TimedHook = void (*)(float t);
// True when the spells interface took this frame's mouse motion.
using SpellsUiMouse = bool (*)(float dt);
// A left click in the developer mode: the camera position and forward axis.
using DevmodeClick = void (*)(__m128 pos, __m128 forward);
// show_screen_message, show_screen_sub_message (an empty text clears them) and
// post_custom_str_event.
using ScreenText = void (*)(const char* text);
// Starts a game of the current gameplay mode in the slot (-1: a mode without saves).
using StartNewGame = void (*)(int slot);
// The tooltip over a GUI element: its text and the element's rect.
using ShowTooltip = void (*)(const char* text, __m128 rect);

}  // namespace gameobj_entry
