// A new game in a used slot and the older game's files there.
#pragma once

#include "atomicSave.h"

// Deletes the slot's files that the save does not replace, before the save is
// committed; throws naming a file that cannot be deleted.
void remove_older_game(int slot, const AtomicSave& save);
