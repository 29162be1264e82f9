// A new game: its gameplay mode, its slot and, optionally, the seed its
// universe or world grows from. A seed that is not a number up to 2^64 - 1
// shows why under the field and starts nothing. Each slot says whether it
// holds a game, and the line under them which game the new one would replace.
#include <cctype>

#include "gen/gameobjFuncTable.h"
#include "guiProperty.h"
#include "menuKit.h"
#include "menus.h"
#include "misc/qy_log.h"
#include "misc/qy_random.h"
#include "moduleScreens.h"
#include "worldScriptHost.h"

namespace {

struct NewGameChoice {
  DynArray<MenuGameMode> modes;
  int mode = 0;
  int slot = 1;
  RadioButton* slots[NEW_GAME_SLOTS] = {};
  Label* slotNote = nullptr;
};
NewGameChoice choice;

Panel* radio_group(Panel* col, const char* name) {
  auto* group = new Panel(name);
  group->h = MENU_ROW;
  col->addChild(group);
  return group;
}

// One radio button per entry, side by side; the first is checked.
template <class OnPick>
RadioButton* add_radio(Panel* group, int index, const char* name, const char* caption, float width, OnPick onPick) {
  auto* r = new RadioButton(name, "item", caption);
  r->x = float(index) * width, r->w = width - 10;
  r->cutToFit = true;  // a mode's title is its script's
  group->addChild(r);
  if (index == 0) set_gui_prop(r, GP_CHECKED, true);
  add_listener(r->checkedChangedListeners, [index, onPick](bool on) {
    if (on) onPick(index);
  });
  return r;
}

// The slots as they are on disk now: a used one is marked, and the note names
// the game the new one would replace, or says that its mode keeps none.
void show_slots() {
  const MenuGameMode* mode = choice.modes.size() ? &choice.modes[choice.mode] : nullptr;
  for (int i = 0; i < NEW_GAME_SLOTS; i++) {
    char caption[16];
    snprintf(caption, sizeof caption, read_menu_slot(i + 1).state == MenuSlot::Empty ? "%d" : "%d (used)", i + 1);
    choice.slots[i]->text = caption;
    choice.slots[i]->enabled = !mode || mode->keepsSaves;
  }
  char note[360];
  MenuSlot s = read_menu_slot(choice.slot);
  if (mode && !mode->keepsSaves)
    snprintf(note, sizeof note, "%s keeps no saved game", mode->title.ptr());
  else if (s.state == MenuSlot::Empty)
    snprintf(note, sizeof note, "Slot %d is empty", choice.slot);
  else if (s.state == MenuSlot::Unreadable)
    snprintf(note, sizeof note, "Replaces slot %d, whose file is damaged", choice.slot);
  else  // the name last: a long one is cut at the line's end
    snprintf(note, sizeof note, "Replaces slot %d%s: %s", choice.slot,
             s.state == MenuSlot::OtherVersion ? ", made by another version" : "", s.name.ptr());
  choice.slotNote->text = note;
}

void add_mode_choice(Panel* col) {
  Panel* group = radio_group(col, "modes");
  for (int i = 0; i < choice.modes.size(); i++)
    add_radio(group, i, choice.modes[i].id.ptr(), choice.modes[i].title.ptr(), 230, [](int m) {
      choice.mode = m;
      show_slots();
    });
}

void add_slot_choice(Panel* col) {
  menu_label(col, nullptr, "note", "Slot", 36);
  Panel* group = radio_group(col, "slots");
  for (int i = 0; i < NEW_GAME_SLOTS; i++) {
    char name[16];
    snprintf(name, sizeof name, "slot_%d", i + 1);
    choice.slots[i] = add_radio(group, i, name, "", 230, [](int s) {
      choice.slot = s + 1;
      show_slots();
    });
  }
  choice.slotNote = menu_label(col, "slot_note", "note", "", 36);
  choice.slotNote->cutToFit = true;
}

// The mode's own script is set up before the module starts the game, as "-start" does.
void start_game(const MenuGameMode& mode, int slot) {
  debug("new game in mode %s, slot %d, game_rnd_seed=%llu", mode.id.ptr(), slot,
        static_cast<unsigned long long>(game_rnd_seed.load()));
  init_world_script(mode.id.ptr());
  if (gameobj_func_table.start_new_game) gameobj_func_table.start_new_game(game_mode_has_saves ? slot : -1);
}

void on_start(TextInput* seedField, Label* error) {
  uint64_t seed = game_rnd_seed;
  if (!parse_seed(get_gui_string(seedField, GP_TEXT), seed)) {
    error->text = "The seed is a whole number from 0 to 18446744073709551615";
    return;
  }
  error->text = "";
  if (choice.modes.size() == 0) return;
  game_rnd_seed = seed;
  start_game(choice.modes[choice.mode], choice.slot);
}

}  // namespace

bool parse_seed(const char* text, uint64_t& seed) {
  uint64_t v = 0;
  for (const char* p = text; *p; p++) {
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    unsigned d = unsigned(*p - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  if (*text) seed = v;
  return true;
}

BaseGuiScreen* build_new_game_menu() {
  choice = NewGameChoice{};
  choice.modes = list_new_game_modes();
  Panel* col;
  KitScreen* screen = new_menu_screen("new_game_menu", "New game", 1000, 700, &col);
  add_mode_choice(col);
  add_slot_choice(col);
  menu_label(col, nullptr, "note", "Seed (empty: a new one)", 36);
  auto* seed = new TextInput("seed", "item");
  seed->h = 56;
  col->addChild(seed);
  Label* error = menu_label(col, "seed_error", "error", "", 36);
  PushButton* start = menu_button(col, "start", "Start", [seed, error] { on_start(seed, error); });
  set_gui_prop(start, GP_TOOLTIP, "Generate the world and play");
  back_button(screen, col, [] { open_main_menu(); });
  show_slots();
  return screen;
}

void open_new_game_menu() {
  show_menu(game_slot_screen, game_slot_screen_Class::createScreen);
  show_slots();
}
