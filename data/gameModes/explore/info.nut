// A universe of worlds to warp between, saved per slot.
game_mode_info <- {
  title = "Explore"
  hasUniverse = true
  sortOrder = -1
}
