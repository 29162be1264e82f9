// Rebindable buttons: 36 logical buttons mapped to virtual-key codes (mouse
// buttons 1 left, 2 right, 4 middle), loaded from the settings and written
// back when one changes. Every query takes a button index; one outside the
// table gets a neutral answer.
#pragma once

#include "guiBehavior.h"
#include "misc/qy_utils.h"

enum Button : int {
  B_forward, B_back, B_left, B_right, B_up, B_down, B_turbo, B_lspell, B_rspell, B_map, B_spells,
  B_devcam, B_editcam, B_tile_tool, B_ht_tool, B_sel_tool, B_paste_tool, B_x_mirror, B_z_mirror,
  B_sel_tile, B_sel_tex, B_pick_tile, B_flip, B_rotate, B_save, B_load, B_new, B_test, B_undo,
  B_redo, B_sel_all, B_invert, B_similar, B_flatten, B_copy, B_move_sun, NUM_BUTTONS
};

struct ButtonInfo {
  const char* configKey;
  const char* uiName;
  int category;  // 0 game, 1 developer and editor
  int defaultKey;
};
extern const ButtonInfo button_info[NUM_BUTTONS];

extern int button_keys[NUM_BUTTONS];

// Defaults, then the settings' "#<code>" values; registers "keybox".
void init_controls();
void set_button_key(int button, int code);
bool button_down(int button);
bool button_up(int button);
bool button_state(int button);
// The same questions asked of ImGui, for editors inside ImGui windows.
bool button_down_imgui(int button);
bool button_up_imgui(int button);
bool button_state_imgui(int button);
TempString<260> get_button_key_name(int button);
const char* get_button_ui_name(int button);
int get_button_category(int button);

// Turns the next key or mouse press over a key box into a click carrying
// the code; the controls screen's listener rebinds with it.
class KeyBoxBehavior : public NewGuiEventHandler {
 public:
  KeyBoxBehavior();
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int mode) override;
  void attach(GuiElement* element) override;
  void detach(GuiElement* element) override;
};
