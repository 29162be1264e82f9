// Game analytics: a few events sent over plain HTTP, fire-and-forget. The player
// id comes from the server once and is kept in the settings; each run has a
// random 63-bit session id. The setting "analytics" = 0 switches it all off, and
// nothing is sent until "analyticsServer" names the server ("http://host[:port]").
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "cont/qy_string.h"

extern bool analytics_started;
extern bool analytics_enabled;
extern String analytics_game;
extern String analytics_version;
extern char analytics_player_id[64];
extern int64_t analytics_session_id;

void init_game_analytics(const char* game, const char* version);
// body may be null: the event then goes as a GET without a body.
void game_analytics_event(const char* name, nlohmann::json* body);
// Sends "SESSION_END" and waits until every request has finished.
void close_game_analytics();
// Installed as fatal_error_hook.
void send_fatal_analytics(const char* text, int length);

// A player id is stored only when it is a short token of letters, digits and '-':
// a reply must not be able to put anything else into the settings file.
bool is_valid_player_id(const char* id);
