// Saved games: numbered slots in the write folder's "saves", each a folder
// holding "info" (the game's description table), "uni" (the universe's script
// table) and the world files ("w000".."w999" with a universe, "world" without).
//
// Info:  u32 0x13110400, u32 0x20062200, the info table in script data.
// Uni:   u32 0x20062200, the universe table in script data.
// World: u32 0x20121300, sun direction (4 x f32), sun cosine (f32), sky name
//        (short string), camera heading, pitch and bank (3 x f32), the module's
//        generated point clouds (u32 count, then name and cloud each), and the
//        world state record to the end of the file.
//
// A save never replaces a file in place: every file of one save is written to
// a temporary beside it and all are renamed over the old ones only once each
// was written and closed, so a failure anywhere keeps the previous save whole.
//
// Everything here runs on the main thread between steps, except load_world,
// which also runs on a worker while no step runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "misc/qy_utils.h"

constexpr uint32_t SAVED_INFO_MAGIC = 0x13110400;
constexpr uint32_t SAVED_DATA_VERSION = 0x20062200;
constexpr uint32_t SAVED_WORLD_VERSION = 0x20121300;
// "w%03d" names have three digits.
constexpr int MAX_WORLD_INDEX = 999;

// The running game's slot, -1 for none. Set here only by a successful load;
// the game logic sets it for a new game.
extern int cur_game_slot;
extern char saved_games_folder[16];
// The running game's slot still holds an older game's files: a new game's,
// from its start until its first save. Nothing loads them, so a player who
// quits before that save keeps the older game; that save removes those of them
// it does not replace.
extern bool slot_holds_older_game;

// A new game takes the slot (-1: its mode keeps no saves).
void start_game_in_slot(int slot);
// A universe made anew in the running game (a reload of the world script) is
// a new game's, its info made with it: the slot's worlds are the replaced
// universe's, read by nothing, and it is saved at once, as a new game's
// universe is at its start, replacing them.
void save_new_universe();

// "saves/<slot>/<file>".
TempString<260> saved_game_path(int slot, const char* file);
// The write folder's native path, its separator and "saves"; empty write folder
// gives just the separator and "saves".
TempString<260> get_saved_games_folder();

// Each reports its failure on the error bar and returns false.
bool save_game();
bool save_world(const char* path);
bool load_saved_game(int slot);
bool load_world(int index);
bool load_world(const char* path);
bool erase_saved_game(int slot);
// Deletes the temporaries that a save of the slot cut short left behind.
void remove_save_leftovers(int slot);
// "info", "uni", "world" or "w" and three digits: `len` characters of `name`.
bool is_slot_file_name(const char* name, size_t len);
bool is_regular_file(const char* path);
// `reason`, then the slots that hold a saved game (an "info" file), into `text`.
const char* with_saved_game_slots(char (&text)[1024], const char* reason);
// Empty when the slot holds no readable game; "? ? ?" with the flag set for
// another file kind, the stored name with the flag set for other payloads.
TempString<260> get_saved_game_name(int slot, bool& versionMismatch);
