// The player's settings: one flat "settings.cfg" of key=value lines in the user
// folder, read lazily into a list of texts on first use and written back by the
// main loop when something changed. The list does not know its keys: analytics,
// key bindings, volumes and the game-logic module keep their own entries in it.
#pragma once

#include <cstdio>

#include "cont/qy_dynArray.h"

struct AppConfigEntry {
  char* key;  // heap copies, NUL-terminated
  char* value;
  int keyLength;  // characters without the NUL
  int valueLength;
};

extern DynArray<AppConfigEntry> app_config;  // file order; duplicates kept, lookups find the first
extern bool app_config_loaded;
extern bool app_config_saved;  // the list equals the file

bool get_config_str(const char* key, char* buf, int size);
bool get_config_int(const char* key, int& out);
bool get_config_bool(const char* key, bool& out);
bool get_config_float(const char* key, float& out);
bool set_config_str(const char* key, const char* value, int length = -1);
bool set_config_int(const char* key, int value);
bool set_config_bool(const char* key, bool value);
bool set_config_float(const char* key, float value);
bool flush_app_config();
// As flush_app_config without its log line: the shutdown's own log stays as it is.
bool save_app_config_quietly();

// The file behind the list: "settings.cfg" in the user folder unless set
// before the first access.
extern char app_config_path[260];

// Empties the list and appends what the text holds.
void parse_app_config(const char* text, int length);
// Header and entries; false when a write fails.
bool write_app_config(FILE* f);
// Frees every entry and forgets that the file was read.
void reset_app_config();
