// The hooks the engine calls besides generate_world.

// A world entered starts where its generation put the player, also when read
// back from its file after other worlds were made or read: the start the
// engine holds is the last world's, the global the world's own.
function enter_world() {
  if ("player_pos" in getroottable()) set_player_pos(player_pos)
  local start = get_player_pos()
  debug(format("entered world with %d settlements, its start at %.1f %.1f",
               "settlements_built" in getroottable() ? settlements_built : 0, getx(start), getz(start)))
}

function exit_world() {
  debug("left world")
}

// Each world state keeps its own copy of a behaviour's data: tables and arrays
// are copied, every other value shared.
function deepcopy(value) {
  if (typeof value == "table") {
    local copy = {}
    foreach (key, v in value) copy[key] <- deepcopy(v)
    return copy
  }
  if (typeof value == "array") return value.map(deepcopy)
  return value
}

// What a saved game keeps of the script's own globals; a world loaded sets
// them again. Its start and the description of its making go with the world,
// so that it is entered at its own start and the tools' window tells of the
// world loaded, not of the one made last.
function get_savegame_globals() {
  return {
    settlements_built = "settlements_built" in getroottable() ? settlements_built : 0
    player_pos = get_player_pos()
    world_gen_made = world_gen_made
    world_gen_times = world_gen_times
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

// The explore mode's universe: worlds scattered over a map a few hundred units
// across, each with its seed, place, icon size and colour. The player starts on
// the universe screen (no world entered).
function generate_universe() {
  local worlds = []
  for (local i = 0; i < 5; i++) {
    local angle = i * 2.0 * PI / 5 + srnd() * 0.4
    local r = rndf(120.0, 260.0)
    worlds.append({
      name = format("world %d", i)
      seed = irnd()
      x = r * cos(angle)
      y = r * sin(angle)
      size = rndf(10.0, 18.0)
    })
  }
  // Each world shows in the map colour of the palette it will be generated
  // with: its kind's, drawn first from its seed as generate_world draws it.
  // Done last, as it sets the seed.
  foreach (w in worlds) {
    set_rnd_seed(w.seed)
    w.color <- world_palettes[draw_explore_kind().palettes[0]].map
  }
  return { worlds = worlds, enteredWorld = -1 }
}

// The developer tools' window (F5 with "devkeys" set): what made the world
// shown and how long each phase of its generation took.
function do_imgui(place) {
  if (place != DevTools_Main || world_gen_made == null) return
  ImGuiBegin("World script")
  ImGuiTextColored(0xFFFFD060, format("world '%s', palette %s", world_gen_made.name, world_gen_made.palette))
  local total = 0
  foreach (t in world_gen_times) {
    ImGuiText(format("%6d ms  %s", t[1], t[0]))
    total += t[1]
  }
  ImGuiSeparator()
  ImGuiText(format("%6d ms  in all", total))
  ImGuiEnd()
}
