/*
 * Holds the two global script handles and releases them together on request.
 */
#include "universe.h"

sqbind::SqObject universe;
sqbind::SqObject cur_game_info;

void bind_universe(SQVM*) {}

void release_universe_data() {
  universe.release();
  cur_game_info.release();
}

void fetch_universe_data() {}
