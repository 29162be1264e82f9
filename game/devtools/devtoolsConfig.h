// The developer tools' settings tree, kept in "devtools.cfg" in the write
// folder. Every tool keeps its own entries or child node in the one tree and
// asks for a save after a change; the frame writes the file at most once.
#pragma once

#include "configNode.h"

// Exported: the game-logic module reads and writes its own nodes here.
ConfigNode& get_devtools_config();
// Exported: the file is written at the start of the next tools frame.
void save_devtools_config();

// A missing or unreadable file leaves the tree empty.
void load_devtools_config();
bool devtools_config_save_requested();
// Writes the file when a save was requested and clears the request; a failed
// write is logged and the request dropped (the next change asks again).
void write_requested_devtools_config();
// An entry holding a bool as an int; any non-zero int is true.
bool get_devtools_bool(const ConfigNode& node, const char* name, bool def);
