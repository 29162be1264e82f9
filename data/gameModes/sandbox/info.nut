// One world, saved, without a universe.
game_mode_info <- {
  title = "Sandbox"
}
