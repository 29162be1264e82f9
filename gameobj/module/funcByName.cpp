// The module's one export: the address of an entry by name. Entries the stand-in
// implements have their own functions; every other name of the table answers
// with a function that does nothing.
#include <cstring>

#include "standIn.h"
#ifdef QY_STAND_IN_GAME
#include "draw/worldDraw.h"
#include "kitScreen.h"
#include "menus.h"
#include "playDisplay.h"
#include "universeScreen.h"
#endif

namespace {

void do_nothing() {}

// Idle entries with a result answer "nothing" in their own type (do_nothing
// would leave whatever the result register held): the spells interface never
// takes the mouse, a constraint plot has no value.
bool spells_ui_takes_no_mouse(float) { return false; }
float no_plot_value(void*, int) { return 0; }

struct Named {
  const char* name;
  // The signature is lost here, so the caller must cast the address back to the entry's own type
  // before calling it.
  void* fn;
};

// The static_cast comes first so that a function whose signature differs from the entry's type
// fails to build; once it is a void* nothing can check it. The key is the function's own
// identifier: QY_OWN(solve_ik, StepWork) makes the row "solve_ik" with the address of
// stand_in::solve_ik.
#define QY_OWN(name, type) {#name, reinterpret_cast<void*>(static_cast<gameobj_entry::type>(&stand_in::name))}
// Takes the function from the global namespace instead of stand_in. open_universe_gui exists in
// both: the game build lists this one, other builds the one in stand_in, and the #ifndef below
// keeps the two rows apart.
#define QY_MENU(name, type) {#name, reinterpret_cast<void*>(static_cast<gameobj_entry::type>(&::name))}
// A row is written out by hand where the function is not called what the entry is, as with
// show_tooltip and kit_show_tooltip.
const Named own_entries[] = {
    QY_OWN(new_gameobj_world, WorldLifecycle),
    QY_OWN(release_gameobj_world, WorldLifecycle),
    QY_OWN(alloc_earthsea, AllocEarthsea),
    QY_OWN(add_new_gameobj, AddNewGameobj),
    QY_OWN(add_remove_objects, AddRemoveObjects),
    QY_OWN(on_GameObjWorldState_loaded, OnGameObjWorldStateLoaded),
    QY_OWN(save_generated_pclouds, SaveGeneratedPclouds),
#ifndef QY_STAND_IN_GAME
    QY_OWN(open_universe_gui, Entry),
#endif
    QY_OWN(update_gameobj, UpdateGameobj),
    QY_OWN(update_coll_box, UpdateCollBox),
    QY_OWN(add_broad_phase_pair, AddBroadPhasePair),
    QY_OWN(update_world_contacts, UpdateWorldContacts),
    QY_OWN(update_contact, UpdateContact),
    QY_OWN(place_on_ground, PlaceOnGround),
    QY_OWN(get_player_by_faction, GetPlayerByFaction),
    QY_OWN(process_player_input, StateWork),
    QY_OWN(post_gameobj_event, PostGameobjEvent),
    QY_OWN(process_events, StateWork),
    QY_OWN(update_perception, StepWork),
    QY_OWN(update_behaviors, StepWork),
    QY_OWN(update_actors, StepWork),
    QY_OWN(solve_ik, StepWork),
    QY_OWN(bind_gameobj, BindGameobj),
    QY_OWN(spawn_water_vapor_fx, SpawnWaterVaporFx),
    QY_OWN(spawn_rubble_fx, SpawnRubbleFx),
    QY_OWN(init_gameobj, Entry),
    QY_OWN(close_gameobj, Entry),
    QY_OWN(update_effects_post_coll, StepWork),
#ifdef QY_STAND_IN_GAME
    QY_OWN(init_new_gui, Entry),
    QY_OWN(start_new_game, StartNewGame),
    QY_OWN(set_building_editor_mode, Entry),
    QY_OWN(set_generator_viewer_mode, Entry),
    QY_OWN(gameobj_imgui, DevtoolsHook),
    QY_OWN(render_gameobj, TimedHook),
    QY_OWN(render_gameobj_shadow_map, RenderFrame),
    QY_OWN(render_debug_vis_gameobj, Entry),
    QY_OWN(render_dev_world_map, TimedHook),
    QY_OWN(render_world_map, TimedHook),
    QY_MENU(open_main_menu, Entry),
    QY_MENU(open_game_menu, Entry),
    QY_MENU(close_game_menu, Entry),
    QY_MENU(update_game_menu, TimedHook),
    QY_MENU(draw_game_menu, TimedHook),
    QY_MENU(open_universe_gui, Entry),
    QY_MENU(show_screen_message, ScreenText),
    QY_MENU(show_screen_sub_message, ScreenText),
    QY_MENU(draw_spells_ui, TimedHook),
    {"show_tooltip", reinterpret_cast<void*>(static_cast<gameobj_entry::ShowTooltip>(&kit_show_tooltip))},
    {"hide_tooltip", reinterpret_cast<void*>(&kit_hide_tooltip)},
#endif
    {"remove_removed_contacts", reinterpret_cast<void*>(&stand_in::remove_removed_contacts)},
    {"update_spells_ui_mouse", reinterpret_cast<void*>(static_cast<gameobj_entry::SpellsUiMouse>(&spells_ui_takes_no_mouse))},
    {"soft_constraint_plot", reinterpret_cast<void*>(static_cast<gameobj_entry::SoftConstraintPlot>(&no_plot_value))},
};
#undef QY_OWN
#undef QY_MENU

// Keeps the name as a string and drops the type. The comma after each name lets the array go on
// with "link_gui" or end there.
#define QY_NAME(name, type) #name,
const char* const table_names[] = {QY_GAMEOBJ_FUNCS(QY_NAME)
#ifndef QY_STAND_IN_WITHOUT_LINK_GUI
                                       "link_gui"
#endif
};
#undef QY_NAME

}  // namespace

// extern "C" keeps the symbol unmangled, so it can be looked up by its plain name, and the
// attribute exports it even where the build hides symbols by default.
extern "C" __attribute__((visibility("default"))) void* get_gameobj_func_by_name(const char* name) {
  // strcmp must not be given a null pointer; a null name gets the same answer as an unknown one.
  if (!name) return nullptr;
  // Searched before table_names: a name found in both must answer with its real function, not with
  // do_nothing.
  for (const Named& e : own_entries)
    if (strcmp(e.name, name) == 0) return e.fn;
  for (const char* n : table_names)
    if (strcmp(n, name) == 0) return reinterpret_cast<void*>(&do_nothing);
  // A name in neither list gets null rather than do_nothing, so the caller can tell an unknown
  // entry from an idle one.
  return nullptr;
}
