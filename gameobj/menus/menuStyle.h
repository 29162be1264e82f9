// The module's menu style sheets, built in code into a style (the common one in
// the game): dark translucent columns, buttons that brighten and grow under the
// mouse through an eased transition, the value widgets, key boxes, tooltips and
// error lines.
#pragma once

#include "guiStyle.h"

void add_menu_sheets(GuiStyle& style);

// The padding of a column of key rows on the controls screen, in layout units.
constexpr float KEY_COLUMN_PAD = 6;
