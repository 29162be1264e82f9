// The widgets other parts add to the tools, called per place in a fixed order:
// the curve editor, the game-logic module's hook (when it has one), the world script's and the
// sky script's. What a script hook leaves open in ImGui is closed after it.
#pragma once

void devtools_clients(int place);
