// The mode the game menu goes back to: the one it was opened over. For the
// game-logic module's menu, which offers what that mode allows.
#pragma once

class GameMode;

GameMode* game_menu_return_mode();
