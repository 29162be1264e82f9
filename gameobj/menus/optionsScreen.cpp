// Options: the two bus volumes and the mouse's vertical sense, applied at once
// and kept in the settings; the graphics quality, kept for the next start (the
// renderers are made for one quality at start-up).
#include <strings.h>

#include "appConfig.h"
#include "appSettings.h"
#include "guiProperty.h"
#include "menuKit.h"
#include "menus.h"
#include "moduleScreens.h"
#include "sound.h"

namespace {

struct VolumeSetting {
  const char* key;  // settings key, 0 to 10000
  const char* bus;
  const char* caption;
};
const VolumeSetting volumes[] = {{"sound_volume", "bus:/sfx", "Sound volume"},
                                 {"music_volume", "bus:/music", "Music volume"}};
const int full_volume = 10000;

void add_volume_slider(Panel* col, const VolumeSetting& v) {
  menu_label(col, nullptr, "note", v.caption, 36);
  auto* s = new HSlider(v.key, "item");
  s->h = 50;
  col->addChild(s);
  int stored = full_volume;
  get_config_int(v.key, stored);
  set_gui_prop(s, GP_VALUE, double(stored) / full_volume);
  add_listener(s->valueChangedListeners, [v](BaseGuiElement* e) {
    int value = int(get_gui_double(e, GP_VALUE) * full_volume + 0.5);
    set_config_int(v.key, value);
    set_bus_volume(v.bus, float(value) * 0.0001f);
  });
}

void add_invert_box(Panel* col) {
  auto* c = new CheckBox("invert_mouse_y", "item", "Invert mouse Y");
  c->h = MENU_ROW;
  col->addChild(c);
  set_gui_prop(c, GP_CHECKED, invert_mouse_y);
  add_listener(c->checkedChangedListeners, [](bool on) {
    invert_mouse_y = on;
    set_config_bool("invert_mouse_y", on);
  });
}

// The stored choice as the settings reader takes it (a quality's name in any
// case); none, or a text naming no quality, leaves the quality this run started with.
bool stored_quality_is_high() {
  char stored[32] = "";
  bool high = gfx_quality == 1;
  if (get_config_str("gfx_quality", stored, sizeof stored))
    for (int i = 0; gfx_quality_name[i]; i++)
      if (strcasecmp(stored, gfx_quality_name[i]) == 0) high = i == 1;
  return high;
}

void add_quality_box(Panel* col) {
  auto* c = new CheckBox("gfx_quality", "item", "High quality graphics (from the next start)");
  c->h = MENU_ROW;
  col->addChild(c);
  set_gui_prop(c, GP_CHECKED, stored_quality_is_high());
  add_listener(c->checkedChangedListeners, [](bool on) { set_config_str("gfx_quality", on ? "high" : "low", -1); });
}

}  // namespace

BaseGuiScreen* build_options_menu() {
  Panel* col;
  KitScreen* screen = new_menu_screen("options_menu", "Options", 860, 600, &col);
  for (const VolumeSetting& v : volumes) add_volume_slider(col, v);
  add_invert_box(col);
  add_quality_box(col);
  back_button(screen, col, [] { open_main_menu(); });
  return screen;
}
