// The main menu's background world: no saves, no universe.
game_mode_info <- {
  title = "Main menu"
  noSavedGame = true
  sortOrder = 100
}
