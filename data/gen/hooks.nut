// The hooks the engine calls besides generate_world.

function enter_world() {
  debug(format("entered world with %d settlements", "settlements_built" in getroottable() ? settlements_built : 0))
}

function exit_world() {
  debug("left world")
}

// What a saved game keeps of the script's own globals.
function get_savegame_globals() {
  return {
    settlements_built = "settlements_built" in getroottable() ? settlements_built : 0
    player_pos = get_player_pos()
  }
}

function get_world_tooltip(world) {
  if (typeof world == "table" && "name" in world) return world.name
  return "an uncharted world"
}

// Named objects are the game logic's; the sample script knows none.
function spawn_named_object(name, params) {
  debug("no named object " + name)
  return null
}

// The palette colours the interface may ask for, from gen/palettes.csv.
current_palette <- "meadow"

function get_cur_pal_color(name) {
  return world_palettes[current_palette][name]
}

function set_pal_color(name, color) {
  world_palettes[current_palette][name] <- color
}

// The explore mode's universe: a ring of worlds named by their seed.
function generate_universe() {
  local worlds = []
  for (local i = 0; i < 5; i++) worlds.append({ name = format("world %d", i), seed = irnd() })
  return { worlds = worlds }
}
