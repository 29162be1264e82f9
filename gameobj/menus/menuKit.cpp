#include "menuKit.h"

#include <algorithm>

#include "guiQueue.h"

namespace {
const float screen_units = 1000;  // a layout unit is a thousandth of the screen height
}

KitScreen* new_menu_screen(const char* name, const char* title, float width, float height, Panel** column) {
  auto* screen = new KitScreen;
  auto* root = new Panel(name, "menu_root");
  auto* col = new Panel("column", "menu");
  col->w = width, col->h = height;
  // Centred on a 4:3 screen; on wider ones it keeps to the left, clear of the
  // middle of the view. A wide one moves left to end within a 5:4 screen, the
  // narrowest window the game opens.
  col->x = std::min(screen_units * 4 / 3 * 0.5f - width * 0.5f, screen_units * 5 / 4 - width);
  col->y = (screen_units - height) * 0.5f;
  col->stack = true;
  root->addChild(col);
  menu_label(col, "title", "title", title, MENU_TITLE);
  screen->root = root;
  *column = col;
  return screen;
}

PushButton* menu_button(Widget* column, const char* name, const char* caption, std::function<void()> action) {
  auto* b = new PushButton(name, "item", caption);
  b->h = MENU_ROW;
  column->addChild(b);
  add_listener(b->clickListeners, [action](BaseGuiElement*, int) { run_when_safe(action); });
  return b;
}

Label* menu_label(Widget* column, const char* name, const char* classes, const char* text, float height) {
  auto* l = new Label(name, classes, text);
  l->h = height;
  column->addChild(l);
  return l;
}

PushButton* back_button(KitScreen* screen, Widget* column, std::function<void()> action) {
  screen->onEscape = [action] { run_when_safe(action); };
  return menu_button(column, "back", "Back", action);
}
