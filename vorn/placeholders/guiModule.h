// The GUI runtime's tooltip calls, forwarded to the module's tooltip entries
// through the binding's function table (nothing while it is unbound). The executable's
// export that the module's element classes call when they are destroyed is
// declared here for them and defined by the binding (game/moduleLink).
#pragma once

#include "misc/qy_vec4.h"

struct BaseGuiElement;

void hide_tooltip();
void show_tooltip(const char* text, __m128 rect);
void on_gui_element_destroyed(BaseGuiElement* e);
