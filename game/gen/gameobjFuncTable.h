// The table of the game-logic module's entries, one slot per entry in the
// order the module binding resolves them by name. A slot is null while the
// module is unbound; every caller reads its slot at the moment of the call.
// Entries whose arguments no caller here fixes yet keep the plain `Entry` shape
// until their caller's subsystem gives them one.
#pragma once

#include "gen/gameobjModuleInterface.h"

namespace gameobj_entry {
using Entry = void (*)();
}

// X(name, type of its slot), in table order.
#define QY_GAMEOBJ_FUNCS(X) \
  X(is_gatherer_cheat_active, Entry) \
  X(toggle_monster_spawn, Entry) \
  X(toggle_mana_cheat, Entry) \
  X(set_mana_cheat, Entry) \
  X(warp_to_universe, Entry) \
  X(set_showoff_mode, Entry) \
  X(lazy_gen_world, Entry) \
  X(add_all_spells, Entry) \
  X(on_devmode_click, DevmodeClick) \
  X(init_gameobj, Entry) \
  X(close_gameobj, Entry) \
  X(release_gameobj_world, WorldLifecycle) \
  X(new_gameobj_world, WorldLifecycle) \
  X(add_new_gameobj, AddNewGameobj) \
  X(remove_gameobj, Entry) \
  X(add_remove_objects, AddRemoveObjects) \
  X(save_generated_pclouds, SaveGeneratedPclouds) \
  X(on_GameObjWorldState_loaded, OnGameObjWorldStateLoaded) \
  X(update_gameobj, UpdateGameobj) \
  X(set_world_icon_params, Entry) \
  X(open_universe_gui, Entry) \
  X(safely_close_game_menu, Entry) \
  X(reset_game_ui_screen, Entry) \
  X(set_game_ui_screen, Entry) \
  X(open_game_menu, Entry) \
  X(open_main_menu, Entry) \
  X(open_cheat_menu, Entry) \
  X(open_boss_fight_end_screen, Entry) \
  X(close_game_menu, Entry) \
  X(update_game_menu, TimedHook) \
  X(game_menu_before_render, Entry) \
  X(draw_game_menu, TimedHook) \
  X(set_building_editor_mode, Entry) \
  X(set_generator_viewer_mode, Entry) \
  X(set_dev_cam_mode, Entry) \
  X(set_warp_mode, Entry) \
  X(start_new_game, StartNewGame) \
  X(init_spells_ui, Entry) \
  X(close_spells_ui, Entry) \
  X(spells_ui_after_resize, Entry) \
  X(set_spells_ui_actions, SetSpellsUiActions) \
  X(start_spell_pick_up_anim, Entry) \
  X(start_res_pick_up_anim, Entry) \
  X(show_screen_message, ScreenText) \
  X(show_screen_sub_message, ScreenText) \
  X(reset_crafting_ui, Entry) \
  X(show_crafting_ui, Entry) \
  X(add_crafting_cost, Entry) \
  X(hide_crafting_ui, Entry) \
  X(draw_spells_ui, TimedHook) \
  X(update_spells_ui, StateWork) \
  X(update_spells_ui_mouse, SpellsUiMouse) \
  X(render_world_map, TimedHook) \
  X(render_dev_world_map, TimedHook) \
  X(init_map_ui, Entry) \
  X(set_radio, Entry) \
  X(get_radio, Entry) \
  X(set_slider, Entry) \
  X(set_text_input, Entry) \
  X(place_popup, Entry) \
  X(init_new_gui, Entry) \
  X(hide_tooltip, Entry) \
  X(show_tooltip, ShowTooltip) \
  X(update_tooltip, Entry) \
  X(render_tooltip, Entry) \
  X(init_tooltip, Entry) \
  X(update_sounds, StepWork) \
  X(interpolate_sounds, TimedHook) \
  X(update_trees, StepWork) \
  X(add_spinning_trail_point, Entry) \
  X(update_missile_effect, Entry) \
  X(get_emitter_point, Entry) \
  X(update_burnable, Entry) \
  X(add_source_water, Entry) \
  X(add_source_lava, Entry) \
  X(carve_crack, Entry) \
  X(volcano_cone, Entry) \
  X(add_magic_volcano, Entry) \
  X(update_volcano_source, Entry) \
  X(update_effects_post_coll, StepWork) \
  X(select_object_for_debug, Entry) \
  X(save_vis_debug_settings, Entry) \
  X(get_debug_ui_name, Entry) \
  X(do_world_contact_imgui, Entry) \
  X(do_object_debug_imgui, Entry) \
  X(objects_debug_imgui, Entry) \
  X(init_gameobj_imgui, Entry) \
  X(gameobj_imgui, DevtoolsHook) \
  X(render_gameobj, TimedHook) \
  X(render_gameobj_shadow_map, RenderFrame) \
  X(draw_steering_map_debug, Entry) \
  X(render_debug_vis_gameobj, Entry) \
  X(update_missiles_post_coll, Entry) \
  X(add_spell_to_caster, Entry) \
  X(pick_up_spell, Entry) \
  X(consume_caster_mana, Entry) \
  X(pick_lightning_target, Entry) \
  X(cast_lightning, Entry) \
  X(update_spells, StepWork) \
  X(get_local_player, Entry) \
  X(set_local_player, Entry) \
  X(set_combat_timer, Entry) \
  X(get_player_by_faction, GetPlayerByFaction) \
  X(get_castle_by_faction, Entry) \
  X(distance_to_castle, Entry) \
  X(create_player, Entry) \
  X(use_spell, Entry) \
  X(process_player_input, StateWork) \
  X(find_nearest_mana, Entry) \
  X(calc_fluid_damage, Entry) \
  X(apply_damage, Entry) \
  X(start_fire, Entry) \
  X(quench_fire, Entry) \
  X(process_damage, StepWork) \
  X(place_on_curve, Entry) \
  X(place_on_ground, PlaceOnGround) \
  X(remove_removed_contacts, Entry) \
  X(exclude_collision_pair, Entry) \
  X(update_coll_box, UpdateCollBox) \
  X(add_broad_phase_pair, AddBroadPhasePair) \
  X(test_coll_ball_rigid, Entry) \
  X(test_coll_ball_ball, Entry) \
  X(update_contact, UpdateContact) \
  X(update_world_contacts, UpdateWorldContacts) \
  X(post_gameobj_event, PostGameobjEvent) \
  X(post_custom_event, Entry) \
  X(post_custom_str_event, ScreenText) \
  X(process_events, StateWork) \
  X(process_add_obj_event, Entry) \
  X(process_remove_obj_event, Entry) \
  X(process_event, Entry) \
  X(soft_constraint_plot, SoftConstraintPlot) \
  X(solve_ik, StepWork) \
  X(stop_moving, Entry) \
  X(add_perc_event, Entry) \
  X(update_perception, StepWork) \
  X(update_steering, Entry) \
  X(update_actors, StepWork) \
  X(spawn_rubble_from_building, Entry) \
  X(reshape_building, Entry) \
  X(update_buildings, StepWork) \
  X(get_weapon_pos, Entry) \
  X(get_weapon_dir, Entry) \
  X(can_shoot_at, Entry) \
  X(shoot_at, Entry) \
  X(update_weapons, StepWork) \
  X(update_behaviors, StepWork) \
  X(on_death, Entry) \
  X(play_sound_source, Entry) \
  X(get_sensor_touched_object, Entry) \
  X(alloc_earthsea, AllocEarthsea) \
  X(init_fx_data, Entry) \
  X(create_hill, Entry) \
  X(spawn_fire_particle, Entry) \
  X(spawn_smoke_particle, Entry) \
  X(spawn_rubble_fx, SpawnRubbleFx) \
  X(gatherer_death_fx, Entry) \
  X(gatherer_summon_fx, Entry) \
  X(spawn_water_vapor_fx, SpawnWaterVaporFx) \
  X(spawn_volcano_smoke_fx, Entry) \
  X(MFX_thunderstorm, Entry) \
  X(thunderstorm_fx, Entry) \
  X(lightning_hit_fx, Entry) \
  X(spawn_resobj_fx, Entry) \
  X(spawn_spellobj_fx, Entry) \
  X(wyvern_death_fx, Entry) \
  X(spawn_meteor_fx, Entry) \
  X(meteor_explode_fx, Entry) \
  X(MFX_meteor, Entry) \
  X(apply_crater, Entry) \
  X(spawn_water_sink_fx, Entry) \
  X(spawn_water_source_fx, Entry) \
  X(spawn_magic_missile_fx, Entry) \
  X(MFX_magic_missile, Entry) \
  X(spawn_waterball_missile_fx, Entry) \
  X(MFX_waterball, Entry) \
  X(add_water_globe, Entry) \
  X(add_lava_globe, Entry) \
  X(spawn_fireball_fx, Entry) \
  X(MFX_fireball, Entry) \
  X(fireball_explode_fx, Entry) \
  X(apply_fireball, Entry) \
  X(bind_gameobj, BindGameobj)

// A plain run of function pointers with nothing else in it. Its fields come from QY_GAMEOBJ_FUNCS,
// and the name array expands the same list, so position i here and string i there describe the
// same entry: index 0 is is_gatherer_cheat_active, index 8 is on_devmode_click. Adding, moving or
// dropping an entry is therefore one edit in the list, but it shifts the index of each entry after
// it. Keep hand-written members, virtual functions and base classes out, since both the count
// below and the pairing with the names rest on this layout.
struct GameObjFuncTable {
// The second list column is pasted after gameobj_entry::, so it must name a function pointer type
// in that namespace; Entry is declared above, the others in the interface header. X(update_trees,
// StepWork) becomes a field update_trees of type gameobj_entry::StepWork that starts null. The
// type has to match the real signature of the module's function, because calling through a pointer
// of another type is undefined behaviour that the compiler can't report here. The null start lets
// a slot be tested before use; a call through a null slot is undefined too.
#define QY_FUNC_SLOT(name, type) gameobj_entry::type name = nullptr;
  // The list macro takes another macro as its argument and applies it to each row, which is how
  // one list yields both fields here and strings in the source file. The helper is undefined
  // straight afterwards so that it can't leak into files including this header.
  QY_GAMEOBJ_FUNCS(QY_FUNC_SLOT)
#undef QY_FUNC_SLOT
};

// Bytes of the table divided by bytes of one pointer, which equals the number of slots because
// each member is a function pointer, taken to be as large as void*. With 8-byte pointers, three
// slots would make 24 bytes and a count of 3. A stray int member would be padded to 8 bytes and
// raise the count by one; the name array would then still compile, with a null string pointer at
// its end. Being constexpr, the value can serve as that array's bound.
constexpr int GAMEOBJ_FUNC_COUNT = sizeof(GameObjFuncTable) / sizeof(void*);

// A single mutable instance for the whole executable. Its initializers are all constant nulls, so
// the slots already read as null before other globals' constructors run. A pointer copied out of a
// slot doesn't follow later changes to it.
extern GameObjFuncTable gameobj_func_table;
// The entry names in slot order.
extern const char* const gameobj_func_names[GAMEOBJ_FUNC_COUNT];
