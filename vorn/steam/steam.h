// The Steam client wrapper. Steam is optional: when the API cannot start,
// everything here is a no-operation and the game runs on.
#pragma once

void init_steam();
void close_steam();
bool is_steam_initialized();
// Calls fn(param) on the main thread whenever Steam delivers callbackId.
void _register_steam_callback(void* fn, int callbackId, int paramSize);
void remove_steam_callback(void* fn);
void run_steam_callbacks();
