// Controls: one key box per rebindable button, grouped by category in columns.
// Pressing a key or mouse button over a box binds it to that button at once.
#include "keyBindings.h"
#include "menuKit.h"
#include "menus.h"

namespace {

const int rows_per_column = 13;
const float row_height = 34, column_width = 400, name_width = 220, key_width = 160;
const char* const category_titles[] = {"Game", "Developer and editor"};

Panel* new_column(Panel* grid, int index, const char* title) {
  auto* c = new Panel(nullptr, "group");
  c->x = float(index) * (column_width + 20), c->w = column_width;
  c->stack = true;
  grid->addChild(c);
  menu_label(c, nullptr, "note", title, 40);
  return c;
}

void add_key_row(Panel* column, int button) {
  auto* row = new Panel;
  row->h = row_height;
  column->addChild(row);
  auto* name = new Label(nullptr, "key_name", get_button_ui_name(button));
  name->w = name_width;
  row->addChild(name);
  TempString<260> keyName = get_button_key_name(button);
  auto* box = new KeyBox(button_info[button].configKey, nullptr, keyName.buf);
  box->x = name_width + 10, box->w = key_width;
  row->addChild(box);
  add_listener(box->clickListeners, [box, button](BaseGuiElement*, int code) {
    set_button_key(button, code);
    box->text = get_button_key_name(button).buf;
  });
}

// Buttons in table order; a new category or a full column starts a column.
void add_key_grid(Panel* grid) {
  Panel* column = nullptr;
  int columns = 0, rows = 0, category = -1;
  for (int b = 0; b < NUM_BUTTONS; b++) {
    int c = get_button_category(b);
    if (c != category || rows == rows_per_column) {
      column = new_column(grid, columns++, c != category ? category_titles[c] : "");
      category = c, rows = 0;
    }
    add_key_row(column, b);
    rows++;
  }
}

}  // namespace

BaseGuiScreen* build_controls_menu() {
  Panel* col;
  KitScreen* screen = new_menu_screen("controls_menu", "Controls", 3 * column_width + 2 * 20 + 56, 740, &col);
  auto* grid = new Panel("keys");
  grid->h = rows_per_column * row_height + 40;
  col->addChild(grid);
  add_key_grid(grid);
  menu_button(col, "back", "Back", [] { open_main_menu(); });
  return screen;
}
