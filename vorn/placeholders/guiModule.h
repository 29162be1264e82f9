// Placeholders for the game-logic module's binding (subsystem 5) until it
// provides them: the module's tooltip entries, which the GUI runtime calls
// through the binding's function table; each does nothing. The executable's
// export that the module's element classes call when they are destroyed is
// declared here for them and defined by the binding (game/moduleLink).
#pragma once

#include "misc/qy_vec4.h"

struct BaseGuiElement;

void hide_tooltip();
void show_tooltip(const char* text, __m128 rect);
void on_gui_element_destroyed(BaseGuiElement* e);
