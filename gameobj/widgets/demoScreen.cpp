// The demo menu, built as the module builds its screens: one function for the
// tree (names, classes, texts, actions) and one per style sheet.
#include "demoScreen.h"

#include "easedTransition.h"
#include "guiQueue.h"
#include "guiStdBehaviors.h"
#include "kitProps.h"
#include "kitSelector.h"
#include "kitStyle.h"
#include "uiPrimitives.h"
#include "widgetKinds.h"

// Written by the listeners below and by nothing in the tree code itself, so it holds its defaults
// until a widget reports something.
DemoState demo_state;

namespace {

// Sets only the height and hands the widget back in its own type, so a caller can go on to attach
// listeners or narrow it. The parent must stack its children for successive rows to end up below
// each other.
template <class W>
W* row(Widget* parent, W* w, float height) {
  w->h = height;
  parent->addChild(w);
  return w;
}

void add_quality_group(Widget* menu) {
  Panel* group = row(menu, new Panel("quality"), 80);
  const char* names[] = {"low", "mid", "high"};
  const char* captions[] = {"Low", "Mid", "High"};
  for (int i = 0; i < 3; i++) {
    auto* r = new RadioButton(names[i], "widget", captions[i]);
    // The buttons start at 0, 250 and 500 units and are 230 wide, which leaves gaps of 20. The
    // last ends at 730, inside the 740 that the menu's 800 leave after 30 of padding on each side.
    r->x = float(i) * 250, r->w = 230;
    group->addChild(r);
    // The index is captured by value because the loop variable is gone when the listener runs. The
    // button that loses its check reports false, which is ignored, or it could overwrite the new
    // choice.
    add_listener(r->checkedChangedListeners, [i](bool on) {
      if (on) demo_state.quality = i;
    });
  }
}

void add_buttons(Widget* menu) {
  PushButton* play = row(menu, new PushButton("play", "widget", "Play"), 100);
  add_listener(play->clickListeners, [](BaseGuiElement*, int) { demo_state.playClicks++; });
  PushButton* quit = row(menu, new PushButton("quit", "widget tip", "Quit"), 100);
  set_gui_prop(quit, GP_TOOLTIP, "Leave the game");
  // playClicks doubles as the quit mark: -1 after Quit, and a Play click after that brings it to
  // 0. The write goes through run_when_safe, so don't count on it being done when the click
  // listener returns.
  add_listener(quit->clickListeners, [](BaseGuiElement*, int) { run_when_safe([] { demo_state.playClicks = -1; }); });
}

void add_fields(Widget* menu) {
  CheckBox* sound = row(menu, new CheckBox("sound", "widget", "Sound"), 80);
  add_listener(sound->checkedChangedListeners, [](bool on) { demo_state.sound = on; });
  add_quality_group(menu);
  HSlider* volume = row(menu, new HSlider("volume", "widget"), 70);
  // Set before the listener is attached, so this call cannot reach demo_state.volume through it.
  set_gui_prop(volume, GP_VALUE, 0.25);
  add_listener(volume->valueChangedListeners,
               [](BaseGuiElement* e) { demo_state.volume = get_gui_double(e, GP_VALUE); });
  TextInput* player = row(menu, new TextInput("player", "widget"), 90);
  set_gui_prop(player, GP_TEXT, "Ann");
  // Puts the caret behind the third and last letter of "Ann"; it has to change along with the
  // text.
  set_gui_prop(player, GP_CARET, 3);
  add_listener(player->valueChangedListeners,
               [](BaseGuiElement* e) { demo_state.playerName = get_gui_string(e, GP_TEXT); });
  row(menu, new KeyBox("jump_key", "widget", "Space"), 90)->w = 300;
}

void sheet_menu(GuiStyle& s) {
  add_sheet(s, select_name("menu"),
            {prop(KP_BACKGROUND, D3dColor(0xE8182838)), prop(KP_RADIUS_TL, 24.0f), prop(KP_RADIUS_TR, 24.0f),
             prop(KP_RADIUS_BR, 24.0f), prop(KP_RADIUS_BL, 24.0f), prop(KP_PADDING, make_vec4(30, 30, 30, 30)),
             prop(KP_GAP, 18.0f), prop(KP_SHADOW_COLOUR, D3dColor(0x80000000)), prop(KP_SHADOW_DY, 8.0f),
             prop(KP_SHADOW_FADE, 16.0f)});
}

void sheet_widgets(GuiStyle& s) {
  // The written \0 and the literal's own terminator together make the empty name that ends the
  // list. Dropping the \0 would let a reader run past the literal.
  add_sheet(s, select_class("widget"),
            {behaviors("solid_box\0"), prop(KP_TEXT_SIZE, 44.0f), transition(new EasedTransition(0.12f))});
}

// A class and a state score 20, above the plain class and kind sheets. Since isEnabled also asks
// the parents, disabling a panel dims the "widget" class elements inside it too. At 40 percent an
// opaque colour is drawn with alpha 102.
void sheet_disabled(GuiStyle& s) { add_sheet(s, select_class("widget", STATE_DISABLED), {prop(KP_OPACITY, 40.0f)}); }

void sheet_buttons(GuiStyle& s) {
  add_sheet(s, select_kind(WidgetKind::Button),
            {behaviors("button\0"), prop(KP_BACKGROUND, D3dColor(0xFF30507A)), prop(KP_RADIUS_TL, 12.0f),
             prop(KP_RADIUS_TR, 12.0f), prop(KP_RADIUS_BR, 12.0f), prop(KP_RADIUS_BL, 12.0f)});
  // A kind with one state scores 11 against 1 for the plain kind, so the state's background wins.
  // Hovered and pressed score the same, so specificity does not rank them when both hold.
  add_sheet(s, select_kind(WidgetKind::Button, STATE_HOVERED),
            {prop(KP_BACKGROUND, D3dColor(0xFF5A90D0)), prop(KP_ZOOM, 1.03f)});
  add_sheet(s, select_kind(WidgetKind::Button, STATE_PRESSED), {prop(KP_BACKGROUND, D3dColor(0xFF203850))});
}

void sheet_toggles(GuiStyle& s) {
  add_sheet(s, select_kind(WidgetKind::CheckBox), {behaviors("checkbox\0"), prop(KP_ACCENT, D3dColor(0xFF40D080))});
  add_sheet(s, select_kind(WidgetKind::RadioButton),
            {behaviors("radio_button\0"), prop(KP_ACCENT, D3dColor(0xFFF0C040))});
  // The group's starting choice comes from the style, not from the tree code. Renaming the middle
  // button in add_quality_group without this selector would leave the group with no initial check.
  add_sheet(s, select_name("mid"), {prop(GP_CHECKED, true)});
}

void sheet_slider(GuiStyle& s) {
  add_sheet(s, select_kind(WidgetKind::HSlider),
            {behaviors("h_slider\0"), prop(KP_ACCENT, D3dColor(0xFF40A0F0)), prop(KP_PADDING, make_vec4(12, 6, 12, 6))});
  add_sheet(s, select_name("thumb"),
            {prop(KP_BACKGROUND, D3dColor(0xFFF0F0F0)), prop(KP_RADIUS_TL, 6.0f), prop(KP_RADIUS_TR, 6.0f),
             prop(KP_RADIUS_BR, 6.0f), prop(KP_RADIUS_BL, 6.0f)});
}

void sheet_text(GuiStyle& s) {
  add_sheet(s, select_kind(WidgetKind::TextInput),
            {behaviors("text_input\0"), prop(KP_BACKGROUND, D3dColor(0xFF101820)), prop(KP_ACCENT, D3dColor(0xFF2C5C98)),
             prop(KP_RADIUS_TL, 6.0f), prop(KP_RADIUS_TR, 6.0f), prop(KP_RADIUS_BR, 6.0f), prop(KP_RADIUS_BL, 6.0f)});
  add_sheet(s, select_name("caret"), {prop(KP_BACKGROUND, D3dColor(0xFFFFFFFF))});
  // Rounds two opposite corners only; the other two radii keep the default.
  add_sheet(s, select_kind(WidgetKind::KeyBox), {prop(KP_BACKGROUND, D3dColor(0xFF505050)), prop(KP_RADIUS_TL, 8.0f),
                                                 prop(KP_RADIUS_BR, 8.0f)});
  add_sheet(s, select_class("tip"), {behaviors("tooltip_box\0")});
}

}  // namespace

KitScreen* build_demo_screen() {
  auto* screen = new KitScreen;
  auto* root = new Panel("demo");
  auto* menu = new Panel("menu");
  // The eight rows add up to 690 units, their seven gaps of 18 to 126 and the padding to 60: 876
  // of the 920 here. A further row of more than 26 units would run past the padded area.
  menu->x = 60, menu->y = 40, menu->w = 800, menu->h = 920;
  menu->stack = true;
  root->addChild(menu);
  row(menu, new Label("title", nullptr, "Options"), 80);
  add_buttons(menu);
  add_fields(menu);
  screen->root = root;
  return screen;
}

void add_demo_sheets(GuiStyle& style) {
  sheet_menu(style);
  sheet_widgets(style);
  sheet_buttons(style);
  sheet_toggles(style);
  sheet_slider(style);
  sheet_text(style);
  sheet_disabled(style);
}

void init_widget_kit() {
  register_std_behaviors();
  init_rounded_box_render();
  init_crescent_render();
  init_ui_image_render();
}
