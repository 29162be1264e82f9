// Timing of the generation phases: each is logged and kept for the tools,
// with the world's name and palette.
world_gen_times <- []
world_gen_made <- null

function phase(label, fn) {
  show_progress(label, -1.0)
  local start = PerfTimer()
  fn()
  local ms = ((PerfTimer() - start) * 1000.0).tointeger()
  world_gen_times.append([label, ms])
  debug(format("world gen phase %s: %d ms", label, ms))
}

// A palette row of gen/palettes.csv by a random pick among the recipe's
// (every palette when it names none); each colour an integer.
function pick_palette(recipe) {
  local names = []
  if (recipe.palettes) names.extend(recipe.palettes.filter(@(i, n) n in world_palettes))
  if (names.len() == 0) foreach (key, row in world_palettes) names.append(key)
  names.sort()
  local pick = names[rndi(0, names.len() - 1)]
  local pal = { name = pick }
  foreach (key, value in world_palettes[pick])
    if (typeof value == "integer") pal[key] <- value
  return pal
}
