// The sample world script: every gameplay mode runs it, learns its mode from
// game_mode_id and describes itself through the mode's info.nut.
include("gen/phases.nut")
include("gen/terrain.nut")
include("gen/water.nut")
include("gen/colour.nut")
include("gen/settle.nut")
include("gen/creatures.nut")
include("gen/grown.nut")
include("gen/hooks.nut")
include("gameModes/" + game_mode_id + "/info.nut")

// How much work one world gets: the main menu's background world is smaller.
function world_size(name) {
  if (name == "main_menu")
    return { droplets = 4000, hills = 4, settlements = 3, exactSkeleton = false }
  return { droplets = 20000, hills = 8, settlements = 7, exactSkeleton = true }
}

function generate_world(name) {
  world_gen_times.clear()
  local size = world_size(name)
  local pal = pick_palette()
  phase("base land", @() shape_base_land(size, pal))
  phase("mask shaping", @() shape_with_masks(size))
  phase("faults and craters", @() add_faults_and_craters(pal))
  phase("colours", @() colour_land(pal, name))
  phase("erosion", @() erode_land(size.droplets, pal))
  phase("ridges", @() raise_ridges(size))
  phase("lakes", @() make_lakes(pal))
  phase("grass", @() add_grass(pal))
  phase("settlements", @() settle(size.settlements))
  phase("marks", @() mark_world())
  phase("grown things", @() add_grown_things())
  phase("creatures", @() spawn_creatures())
  place_sun()
  debug(format("world '%s' generated with palette %s", name, pal.name))
}
