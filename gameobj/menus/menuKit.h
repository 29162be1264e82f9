// Pieces every module menu is built from: a titled column centred on the
// screen whose rows stack, buttons whose actions run between steps, and the
// screens' shared switch.
#pragma once

#include <functional>

#include "kitScreen.h"
#include "widgetKinds.h"

// A screen whose root fills the window and holds one column `width` x `height`
// layout units, centred, titled; rows are added to the returned column.
KitScreen* new_menu_screen(const char* name, const char* title, float width, float height, Panel** column);

// A button row; `action` runs at the start of the next step on the main thread,
// never inside the GUI's own dispatch (it may switch screens or modes).
PushButton* menu_button(Widget* column, const char* name, const char* caption, std::function<void()> action);
// A sub-menu's "Back" button; Escape on the screen does the same.
PushButton* back_button(KitScreen* screen, Widget* column, std::function<void()> action);
Label* menu_label(Widget* column, const char* name, const char* classes, const char* text, float height);

// Row heights in layout units.
constexpr float MENU_ROW = 64, MENU_TITLE = 90;
