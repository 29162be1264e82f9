/*
 * Fills a style with the rules that give the menu widgets their colours, spacing, text sizes and
 * behaviours. Each helper adds sheets that pair a selector, by class, widget kind or element name
 * and sometimes a state, with a list of properties. The class strings and element names must match
 * those the screen builders and widgets use, since nothing here checks them. add_menu_sheets runs
 * the helpers in turn on the style it is given.
 */
#include "menuStyle.h"

#include "easedTransition.h"
#include "kitProps.h"
#include "kitSelector.h"
#include "kitStyle.h"

namespace {

const float hover_seconds = 0.15f;

// The float parameter converts whole literals such as 20 before prop sees them, so a corner radius
// is passed as a float and not an int.
BaseGuiProperty* radius(int id, float r) { return prop(id, r); }

void sheet_columns(GuiStyle& s) {
  // The column's place is the screen's: no padding moves it. A bare panel
  // only places its children, which take its whole width and height.
  add_sheet(s, select_class("menu_root"), {prop(KP_PADDING, make_vec4(0, 0, 0, 0))});
  // Without this a row would take the menu column's padding, which would use at least 48 of its 64
  // units of height.
  add_sheet(s, select_class("bare"), {prop(KP_PADDING, make_vec4(0, 0, 0, 0))});
  // Colours put alpha in the top byte: 0xD0 is 208 of 255, so the column is about 82% opaque and
  // the world shows through.
  add_sheet(s, select_class("menu"),
            {prop(KP_BACKGROUND, D3dColor(0xD0101820)), radius(KP_RADIUS_TL, 20), radius(KP_RADIUS_TR, 20),
             radius(KP_RADIUS_BR, 20), radius(KP_RADIUS_BL, 20), prop(KP_PADDING, make_vec4(28, 24, 28, 24)),
             prop(KP_GAP, 12.0f), prop(KP_SHADOW_COLOUR, D3dColor(0x80000000)), prop(KP_SHADOW_DY, 8.0f),
             prop(KP_SHADOW_FADE, 18.0f), prop(KP_TEXT_COLOUR, D3dColor(0xFFE8E0D0))});
  add_sheet(s, select_class("title"), {prop(KP_TEXT_SIZE, 60.0f), prop(KP_TEXT_COLOUR, D3dColor(0xFFF0C060))});
  add_sheet(s, select_class("note"), {prop(KP_TEXT_SIZE, 30.0f)});
  add_sheet(s, select_class("error"), {prop(KP_TEXT_SIZE, 30.0f), prop(KP_TEXT_COLOUR, D3dColor(0xFFFF6050))});
}

// Every item animates its colours and zoom when its state changes.
void sheet_items(GuiStyle& s) {
  // The written \0 and the literal's own terminator leave an empty string after the last name,
  // which marks the list's end. Keep the \0 when adding names.
  add_sheet(s, select_class("item"),
            {behaviors("solid_box\0"), prop(KP_TEXT_SIZE, 38.0f), prop(KP_TEXT_COLOUR, D3dColor(0xFFF0F0F0)),
             transition(new EasedTransition(hover_seconds))});
  add_sheet(s, select_class("item", STATE_DISABLED), {prop(KP_OPACITY, 40.0f)});
}

void sheet_buttons(GuiStyle& s) {
  add_sheet(s, select_kind(WidgetKind::Button),
            {behaviors("button\0tooltip_box\0"), prop(KP_BACKGROUND, D3dColor(0xFF2C4A70)), radius(KP_RADIUS_TL, 10),
             radius(KP_RADIUS_TR, 10), radius(KP_RADIUS_BR, 10), radius(KP_RADIUS_BL, 10)});
  // At 1.04 a 110-unit Load button grows by 4.4 units, less than the 14 that separate it from
  // Erase on the load screen.
  add_sheet(s, select_kind(WidgetKind::Button, STATE_HOVERED),
            {prop(KP_BACKGROUND, D3dColor(0xFF5A90D0)), prop(KP_ZOOM, 1.04f)});
  add_sheet(s, select_kind(WidgetKind::Button, STATE_PRESSED), {prop(KP_BACKGROUND, D3dColor(0xFF1C3050))});
}

void sheet_values(GuiStyle& s) {
  add_sheet(s, select_kind(WidgetKind::CheckBox), {behaviors("checkbox\0"), prop(KP_ACCENT, D3dColor(0xFF40D080))});
  add_sheet(s, select_kind(WidgetKind::RadioButton),
            {behaviors("radio_button\0"), prop(KP_ACCENT, D3dColor(0xFFF0C040))});
  // Sliders and text fields set their own padding, as the column's would leave almost nothing of a
  // 50-unit slider.
  add_sheet(s, select_kind(WidgetKind::HSlider),
            {behaviors("h_slider\0"), prop(KP_ACCENT, D3dColor(0xFF40A0F0)), prop(KP_PADDING, make_vec4(12, 8, 12, 8))});
  // Matched by element name, so another element named thumb under this style would take these
  // properties too.
  add_sheet(s, select_name("thumb"),
            {prop(KP_BACKGROUND, D3dColor(0xFFF0F0F0)), radius(KP_RADIUS_TL, 6), radius(KP_RADIUS_TR, 6),
             radius(KP_RADIUS_BR, 6), radius(KP_RADIUS_BL, 6)});
  add_sheet(s, select_kind(WidgetKind::TextInput),
            {behaviors("text_input\0"), prop(KP_BACKGROUND, D3dColor(0xFF080C10)), prop(KP_ACCENT, D3dColor(0xFF2C5C98)),
             radius(KP_RADIUS_TL, 6), radius(KP_RADIUS_TR, 6), radius(KP_RADIUS_BR, 6), radius(KP_RADIUS_BL, 6),
             prop(KP_PADDING, make_vec4(10, 4, 10, 4))});
  add_sheet(s, select_name("caret"), {prop(KP_BACKGROUND, D3dColor(0xFFFFFFFF))});
}

// Key columns are padded by KEY_COLUMN_PAD on all four sides: at 6, a column loses 12 units in
// width and in height, which code sizing its rows must allow for.
void sheet_key_boxes(GuiStyle& s) {
  add_sheet(s, select_kind(WidgetKind::KeyBox),
            {behaviors("solid_box\0keybox\0"), prop(KP_BACKGROUND, D3dColor(0xFF404850)), radius(KP_RADIUS_TL, 8),
             radius(KP_RADIUS_TR, 8), radius(KP_RADIUS_BR, 8), radius(KP_RADIUS_BL, 8), prop(KP_TEXT_SIZE, 28.0f)});
  add_sheet(s, select_kind(WidgetKind::KeyBox, STATE_HOVERED),
            {prop(KP_BACKGROUND, D3dColor(0xFF8060A0)), prop(KP_ZOOM, 1.06f)});
  add_sheet(s, select_class("key_name"), {prop(KP_TEXT_SIZE, 28.0f)});
  // A column's rows take its whole width and height: without their own
  // padding they would take the menu's, which is wider than a row is high.
  add_sheet(s, select_class("key_column"),
            {prop(KP_PADDING, _mm_set1_ps(KEY_COLUMN_PAD)), prop(KP_GAP, 0.0f)});
  add_sheet(s, select_class("key_row"), {prop(KP_PADDING, make_vec4(0, 0, 0, 0))});
}

}  // namespace

// init_menus passes common_style, the style show_menu gives each screen it builds.
void add_menu_sheets(GuiStyle& style) {
  sheet_columns(style);
  sheet_items(style);
  sheet_buttons(style);
  sheet_values(style);
  sheet_key_boxes(style);
}
