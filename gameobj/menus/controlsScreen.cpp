// Controls: one key box per rebindable button, grouped by category in columns.
// A key pressed over a box binds it at once. A click picks a box, and the key
// or mouse button pressed next over it is bound: the picking click itself
// would otherwise always bind the left mouse button.
#include "keyBindings.h"
#include "menuKit.h"
#include "menuStyle.h"
#include "menus.h"

namespace {

// The box picked by a click, waiting for its key; null when none waits.
struct Waiting {
  KeyBox* box = nullptr;
  int button = -1;
} waiting;

bool is_mouse_button(int code) { return code == 1 || code == 2 || code == 4 || code == 5 || code == 6; }

void show_bound_key(KeyBox* box, int button) { box->text = get_button_key_name(button).buf; }

void stop_waiting() {
  if (waiting.box) show_bound_key(waiting.box, waiting.button);
  waiting = {};
}

void key_box_pressed(KeyBox* box, int button, int code) {
  bool picking = is_mouse_button(code) && waiting.box != box;
  stop_waiting();
  if (picking) {
    waiting = {box, button};
    box->text = "Press a key";
    return;
  }
  set_button_key(button, code);
  show_bound_key(box, button);
}

const int rows_per_column = 13;
const float row_height = 34, title_height = 40, name_width = 224, key_gap = 10, key_width = 140;
// A row fills its column inside the column's padding; three columns, their
// gaps and the menu's padding (56) fit a 5:4 screen.
const float column_width = name_width + key_gap + key_width + 2 * KEY_COLUMN_PAD, column_gap = 16;
const char* const category_titles[] = {"Game", "Developer and editor"};

Panel* new_column(Panel* grid, int index, const char* title) {
  auto* c = new Panel(nullptr, "key_column");
  c->x = float(index) * (column_width + column_gap), c->w = column_width;
  c->stack = true;
  grid->addChild(c);
  menu_label(c, nullptr, "note", title, title_height);
  return c;
}

void add_key_row(Panel* column, int button) {
  auto* row = new Panel(nullptr, "key_row");
  row->h = row_height;
  column->addChild(row);
  auto* name = new Label(nullptr, "key_name", get_button_ui_name(button));
  name->w = name_width;
  row->addChild(name);
  TempString<260> keyName = get_button_key_name(button);
  auto* box = new KeyBox(button_info[button].configKey, nullptr, keyName.buf);
  box->x = name_width + key_gap, box->w = key_width;
  row->addChild(box);
  add_listener(box->clickListeners, [box, button](BaseGuiElement*, int code) { key_box_pressed(box, button, code); });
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
  waiting = {};
  Panel* col;
  KitScreen* screen = new_menu_screen("controls_menu", "Controls", 3 * column_width + 2 * column_gap + 56, 740, &col);
  auto* grid = new Panel("keys", "bare");
  grid->h = title_height + rows_per_column * row_height + 2 * KEY_COLUMN_PAD;
  col->addChild(grid);
  add_key_grid(grid);
  back_button(screen, col, [] {
    stop_waiting();
    open_main_menu();
  });
  return screen;
}
