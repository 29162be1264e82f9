// The universe's script natives and a reload's save of a new universe, for a
// test that links neither the saved games nor the universe mode.
bool save_game() { return false; }
void leave_world() {}
void save_new_universe() {}
