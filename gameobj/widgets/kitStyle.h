// Building the module's style sheets in code: property nodes and a sheet of them.
#pragma once

#include <initializer_list>

#include "guiProperty.h"
#include "guiStyle.h"

BaseGuiProperty* prop(int id, float v);
BaseGuiProperty* prop(int id, D3dColor c);
BaseGuiProperty* prop(int id, __m128 box);
BaseGuiProperty* prop(int id, bool v);
// NUL-separated names, ending with an empty one ("button\0solid_box\0").
BaseGuiProperty* behaviors(const char* names);
// Ids as bytes id + 1; "" for every animated id.
BaseGuiProperty* transition(GuiTransition* t, const char* ids = "");
// Links the nodes in order into one sheet of the style.
void add_sheet(GuiStyle& style, GuiSelector* selector, std::initializer_list<BaseGuiProperty*> props);
