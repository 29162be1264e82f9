// The sample world script: every gameplay mode runs it, learns its mode from
// game_mode_id and describes itself through the mode's info.nut.
include("gen/phases.nut")
include("gen/terrain.nut")
include("gen/water.nut")
include("gen/colour.nut")
include("gen/settle.nut")
include("gen/grown.nut")
include("gen/creatures.nut")
include("gen/hooks.nut")
include("gen/recipes.nut")
include("gameModes/" + game_mode_id + "/info.nut")

function shape_land(r) {
  if (r.shape == "arena") shape_arena(r)
  else shape_hills(r)
  if (r.range > 0.0) raise_range(r)
  if (r.mesas > 0.0) raise_mesas(r)
  if (r.bay > 0.0) sink_bay(r)
}

function add_water(r, pal) {
  local fills = []
  if (r.lake) fills.append(highland_lake())
  for (local i = 0; i < r.lava; i++) fills.append(lava_pool())
  local seaLevel = height_at_share(r.sea)
  local bands = colour_bands(seaLevel, r.beach, r.lowland, r.tops)
  colour_ground(pal, bands)
  fill_sea(seaLevel, r.beach, @() lay_cover(pal, bands))
  pour(fills)
  if (r.fields) vary_ground(pal)
}

// A world of the universe grows from its own seed: entered again after its file
// was lost, it is the same world.
function seed_entered_world() {
  if (!("universe" in getroottable()) || universe == null || universe.enteredWorld < 0) return
  set_rnd_seed(universe.worlds[universe.enteredWorld].seed)
}

function generate_world(name) {
  world_gen_times.clear()
  if (name == "game") seed_entered_world()
  local r = world_recipe(name)
  local pal = pick_palette(r)
  current_palette <- pal.name
  world_gen_made = { name = name, palette = pal.name }
  phase("shape", @() shape_land(r))
  phase("erosion", @() erode_land(r.droplets, pal))
  phase("detail", @() add_detail(r, pal))
  phase("water and colours", @() add_water(r, pal))
  phase("settlements", @() settle(r.settlements))
  phase("marks", @() mark_world())
  phase("grown things", @() add_grown_things())
  phase("creatures", @() spawn_creatures())
  place_sun()
  // Its own, not a world read before: enter_world starts the player there.
  player_pos <- get_player_pos()
  debug(format("world '%s' generated with palette %s, its start at %.1f %.1f", name, pal.name, getx(player_pos),
               getz(player_pos)))
}
