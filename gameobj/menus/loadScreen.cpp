// Loading a saved game: one row per slot with its game's name, Load and Erase.
// A slot that cannot be read, or holds another version's game, says so and
// cannot be loaded; erasing asks first.
#include "menuKit.h"
#include "menus.h"
#include "sceneInit.h"
#include "savedGames.h"

BaseGuiScreen* load_game_screen = nullptr;

namespace {

struct SlotRow {
  Label* name;
  PushButton* load;
  PushButton* erase;
};
struct LoadMenu {
  SlotRow rows[NEW_GAME_SLOTS];
  Panel* confirm = nullptr;
  Label* question = nullptr;
  int erasing = -1;  // the slot the confirmation asks about
};
LoadMenu menu;

// A saved game's name ("Explore, started 2026-12-13 21:47:17 in v0.46.0")
// takes most of the row: the buttons are narrow and to the right.
constexpr float NAME_W = 680, BUTTON_W = 110, LOAD_X = 700, ERASE_X = 824;

const char* describe(const MenuSlot& s) {
  switch (s.state) {
    case MenuSlot::Empty: return "empty";
    case MenuSlot::OtherVersion: return "made by another version";
    case MenuSlot::Unreadable: return "unreadable: its file is damaged";
    case MenuSlot::Readable: break;
  }
  return nullptr;
}

void refresh() {
  for (int i = 0; i < NEW_GAME_SLOTS; i++) {
    MenuSlot s = read_menu_slot(i + 1);
    const char* why = describe(s);
    char text[320];
    if (why && s.name.len() > 0)  // the note first: a long name is cut at the row's end
      snprintf(text, sizeof text, "%d  %s: %s", i + 1, why, s.name.ptr());
    else
      snprintf(text, sizeof text, "%d  %s", i + 1, why ? why : s.name.ptr());
    SlotRow& row = menu.rows[i];
    row.name->text = text;
    row.load->enabled = s.state == MenuSlot::Readable;
    row.erase->enabled = s.state != MenuSlot::Empty;
  }
  menu.confirm->hidden = true;
  menu.erasing = -1;
}

void ask_erase(int slot) {
  char text[64];
  snprintf(text, sizeof text, "Erase the game in slot %d?", slot);
  menu.question->text = text;
  menu.confirm->hidden = false;
  menu.erasing = slot;
}

PushButton* row_button(Panel* row, const char* prefix, int slot, const char* caption, float x,
                       std::function<void()> action) {
  char name[24];
  snprintf(name, sizeof name, "%s_%d", prefix, slot);
  PushButton* b = menu_button(row, name, caption, std::move(action));
  b->x = x, b->w = BUTTON_W;
  return b;
}

void add_slot_row(Panel* col, int slot) {
  auto* row = new Panel(nullptr, "bare");
  row->h = MENU_ROW;
  col->addChild(row);
  SlotRow& r = menu.rows[slot - 1];
  r.name = menu_label(row, nullptr, "note", "", MENU_ROW);
  r.name->w = NAME_W;
  r.name->cutToFit = true;
  r.load = row_button(row, "load", slot, "Load", LOAD_X, [slot] { enter_saved_game(slot); });
  r.erase = row_button(row, "erase", slot, "Erase", ERASE_X, [slot] { ask_erase(slot); });
}

void add_confirmation(Panel* col) {
  menu.confirm = new Panel("confirm", "bare");
  menu.confirm->h = MENU_ROW;
  col->addChild(menu.confirm);
  menu.question = menu_label(menu.confirm, nullptr, "error", "", MENU_ROW);
  menu.question->w = NAME_W;
  PushButton* yes = menu_button(menu.confirm, "erase_yes", "Erase", [] {
    if (menu.erasing > 0) erase_saved_game(menu.erasing);
    refresh();
  });
  yes->x = LOAD_X, yes->w = BUTTON_W;
  PushButton* no = menu_button(menu.confirm, "erase_no", "Keep", [] { refresh(); });
  no->x = ERASE_X, no->w = BUTTON_W;
}

}  // namespace

BaseGuiScreen* build_load_menu() {
  menu = LoadMenu{};
  Panel* col;
  KitScreen* screen = new_menu_screen("load_menu", "Load game", 1000, 620, &col);
  for (int slot = 1; slot <= NEW_GAME_SLOTS; slot++) add_slot_row(col, slot);
  add_confirmation(col);
  back_button(screen, col, [] { open_main_menu(); });
  return screen;
}

void open_load_menu() {
  show_menu(load_game_screen, build_load_menu);
  refresh();
}
