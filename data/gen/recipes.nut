// What each world is made of. Heights are in cells: roll and hills the broad
// forms, range and mesas the slope and height those add (0 for none), an exact
// range follows the slower exact skeleton of its blobs, detail the small
// bumps, rough worlds more of them, fields worlds sandy patches in the grass;
// sea the share of cells under water, beach the sand band above it, lowland
// and tops the shares of the rise above the sea where the grass and the high
// colour start; lava the
// number of lava pools; island the arena's radius, bay the radius of the bay
// at the corner where the main menu's camera starts.

function base_recipe() {
  return {
    shape = "hills", roll = 18.0, hills = 34.0, range = 0.0, exactRange = false, mesas = 0.0,
    detail = 0.8, rough = false, fields = false, droplets = 20000,
    sea = 0.16, beach = 0.6, lowland = 0.3, tops = 0.75, lake = false, lava = 0, bay = 0.0,
    settlements = 7, palettes = null
  }
}

function modified(recipe, changes) {
  foreach (key, value in changes) recipe[key] <- value
  return recipe
}

// Explore worlds differ by shape and palette, one palette to each kind, so
// that the universe map can show a world in its palette's colour.
explore_kinds <- [
  { kind = "ranges", range = 0.35, exactRange = true, sea = 0.2, lake = true, palettes = ["meadow"] },
  { kind = "mesas", roll = 10.0, hills = 14.0, mesas = 12.0, sea = 0.1, lava = 1, palettes = ["autumn"] },
  { kind = "ash hills", hills = 30.0, range = 0.3, sea = 0.25, lava = 2, rough = true, fields = true, palettes = ["ashland"] },
]

// A world's kind is the first draw after its seed is set.
function draw_explore_kind() { return explore_kinds[rndi(0, explore_kinds.len() - 1)] }

function explore_recipe() {
  local kind = draw_explore_kind()
  debug("explore world of " + kind.kind)
  return modified(base_recipe(), kind)
}

function world_recipe(name) {
  if (name == "main_menu") return modified(base_recipe(), { droplets = 14000, bay = 90.0, settlements = 3,
                                                           palettes = ["meadow"] })
  if (game_mode_id == "arena")
    return modified(base_recipe(), { shape = "arena", roll = 8.0, hills = 16.0, detail = 1.2, rough = true,
                                 island = 150.0, sea = 0.3, lowland = 0.1, tops = 0.9, lava = 1, droplets = 12000,
                                 settlements = 2, palettes = ["meadow"] })
  if (game_mode_id == "explore") return explore_recipe()
  return modified(base_recipe(), { range = 0.3, lake = true })
}
