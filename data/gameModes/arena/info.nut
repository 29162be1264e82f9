// A short unsaved match; the world keeps running a while after leaving it.
game_mode_info <- {
  title = "Arena"
  noSavedGame = true
  worldSimAfterLeaveTime = 30.0
  sortOrder = 2
}
