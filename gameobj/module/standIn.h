// The stand-in game-logic module: what the executable needs to start, step,
// draw, save and load a world, and nothing more. It links no engine library;
// every engine name it uses resolves to the executable's exports when it is
// loaded. The module's own functions are hidden, so none of them can stand in
// for an engine function of the same name.
#pragma once

#include <atomic>

#include "ecs/qy_ecsVisit.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"

struct GameObjEvent;

#pragma GCC visibility push(hidden)
namespace stand_in {

constexpr float STEP_SECONDS = 0.05f;
constexpr const char* PLAYER_FACTION = "player";
// A perception event's type: another object is near, "pres" in memory order
// (the engine's flock and mana behaviours read it so).
constexpr int PERC_PRESENCE = 0x73657270;

// The game's lifecycle: the effects script opens with it; the kept terrain
// blocks go when it closes.
void init_gameobj();
void close_gameobj();

// World lifecycle.
void new_gameobj_world();
void release_gameobj_world();
EarthseaData* alloc_earthsea();
void free_earthsea_pool();
void add_new_gameobj(GameObj* obj);
void add_remove_objects(GameObjWorldState* state);
void remove_removed_contacts(GameObjWorldState* state);
void on_GameObjWorldState_loaded(GameObjWorldState* state);
void save_generated_pclouds(GameObjWorldState* state, OutputStream& out);

// The universe screen: opening it drops a pending request to enter a world.
void open_universe_gui();

// The step.
MultiTask* update_gameobj();

// Collisions.
void update_coll_box(GameObj_Stored& obj, int kind, __m128 box, int* proxy, Transform* t);
void add_broad_phase_pair(int proxyA, int proxyB);
void update_world_contacts(PhysBody* body, SingleBallCollider* ball, Transform* t);
void update_contact(CollisionPairs::Contact* c);
void place_on_ground(Transform* t, GroundPlaced* g);

// Players. A new world's player is placed by the next process_player_input.
extern std::atomic<bool> player_start_pending;
GameObjId create_player(GameObjWorldState& state, const char* faction, __m128 pos);
GameObjId get_player_by_faction(const char* faction, GameObjWorldState& state);
void process_player_input(GameObjWorldState* state);

// Scripts: the game-object classes in the world-script VM, and the behaviour
// trees walked for every object with a Behavior.
void bind_gameobj(SQVM* vm);
void update_behaviors();
void solve_ik();

// Actors head for their goals.
void update_actors();

// Perception.
void update_perception();

// Effects: the effects script opened with the game; effects asked for during a
// step are played by its post-collision task, with the script's per-step hook.
void open_effects();
void close_effects();
void spawn_water_vapor_fx(int x, int z, float y, float amount);
void spawn_rubble_fx(int x, int z);
void update_effects_post_coll();

// Events.
void post_gameobj_event(GameObjEvent* e);
void process_events(GameObjWorldState* state);

// Start-up of the GUI: default_font, ui_icons, the standard behaviours and the
// UI primitives.
void init_new_gui();
// A new game in the current gameplay mode (start_new_world_game); the menus
// call it too. slot: -1 when the mode keeps no saves.
void start_new_game(int slot);
// The building editor and the generator viewer as the game mode, and the Tools
// menu's items that enter them.
void set_building_editor_mode();
void set_generator_viewer_mode();
void gameobj_imgui(int place);

}  // namespace stand_in
#pragma GCC visibility pop
