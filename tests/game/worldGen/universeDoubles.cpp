// The universe's script natives, for a test that links neither the saved games
// nor the universe mode.
bool save_game() { return false; }
void leave_world() {}
