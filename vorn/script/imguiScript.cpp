// The script functions in registration order. Every one first checks that an
// ImGui frame is open; optional arguments are read by the number given.
#include "imguiScript.h"

#include <cfloat>
#include <cmath>

#include "imguiScriptArgs.h"
#include "imguiScriptConstants.h"
#include "imguiScriptPlot.h"
#include "imguiScriptStacks.h"
#include "imguiSliderFormat.h"

using sqbind::get;

bool imgui_script_window_open = true;

namespace {

// name, [open: a close button unless null], [flags]
bool begin(SQVM* vm, const char* name) {
  bool closeButton = script_arg_count(vm) >= 2 && sq_gettype(vm, 3) != OT_NULL;
  bool open = closeButton && get<bool>(vm, 3);
  int flags = optional_arg(vm, 3, 0);
  if (!name[0]) script_imgui_error("ImGuiBegin: empty window name");
  if (flags & ~SCRIPT_IMGUI_WINDOW_FLAGS) script_imgui_error("ImGuiBegin: %d holds no window flags of scripts", flags);
  imgui_script_window_open = true;
  if (closeButton) imgui_script_window_open = open;
  bool shown = ImGui::Begin(name, closeButton ? &imgui_script_window_open : nullptr, flags);
  script_imgui_opened(ImguiOpen::Window);
  return shown;
}

bool is_window_open() { return imgui_script_window_open; }

void end() {
  script_imgui_closing(ImguiOpen::Window, 1, "ImGuiEnd");
  ImGui::End();
}

void show_user_guide() { ImGui::ShowUserGuide(); }
void text(const char* s) { ImGui::TextUnformatted(s); }
void text_colored(ImguiColor c, const char* s) { ImGui::TextColored(c.v, "%s", s); }
void text_disabled(const char* s) { ImGui::TextDisabled("%s", s); }
void text_wrapped(const char* s) { ImGui::TextWrapped("%s", s); }
void label_text(const char* label, const char* s) { ImGui::LabelText(label, "%s", s); }
void bullet() { ImGui::Bullet(); }
void bullet_text(const char* s) { ImGui::BulletText("%s", s); }

ImVec2 optional_size(SQVM* vm, int first) { return ImVec2(optional_arg(vm, first, 0.0f), optional_arg(vm, first + 1, 0.0f)); }

bool button(SQVM* vm, const char* label) { return ImGui::Button(label, optional_size(vm, 2)); }
bool small_button(const char* label) { return ImGui::SmallButton(label); }

bool invisible_button(const char* label, float w, float h) {
  if (!(w != 0 && h != 0)) script_imgui_error("ImGuiInvisibleButton: size (%g, %g) must not be 0", w, h);
  return ImGui::InvisibleButton(label, ImVec2(w, h));
}

bool checkbox(const char* label, bool value) {
  ImGui::Checkbox(label, &value);
  return value;
}

// label, active: 1 when clicked; label, value, buttonValue: the value after the click
int radio_button(SQVM* vm, const char* label) {
  int n = script_arg_count(vm);
  if (n == 2) return ImGui::RadioButton(label, get<bool>(vm, 3)) ? 1 : 0;
  if (n != 3) script_imgui_error("invalid number of arguments for ImGuiRadioButton");
  int value = get<int>(vm, 3);
  ImGui::RadioButton(label, &value, get<int>(vm, 4));
  return value;
}

bool menu_item(SQVM* vm, const char* label) {
  return ImGui::MenuItem(label, nullptr, optional_arg(vm, 2, false), optional_arg(vm, 3, true));
}

void progress_bar(SQVM* vm, float fraction) { ImGui::ProgressBar(fraction, optional_size(vm, 2), nullptr); }

// ImGui refuses ranges beyond half the float range and every format but one float.
float slider_float(const char* label, float value, float lo, float hi, const char* format) {
  if (!(fabsf(lo) <= FLT_MAX / 2 && fabsf(hi) <= FLT_MAX / 2))
    script_imgui_error("ImGuiSliderFloat: range %g .. %g out of bounds", lo, hi);
  if (!is_single_float_format(format))
    script_imgui_error("ImGuiSliderFloat: format \"%.40s\" must hold exactly one float conversion", format);
  ImGui::SliderFloat(label, &value, lo, hi, format, 0);
  return value;
}

bool collapsing_header(const char* label) { return ImGui::CollapsingHeader(label, 0); }
void separator() { ImGui::Separator(); }
void same_line(SQVM* vm) { ImGui::SameLine(optional_arg(vm, 1, 0.0f), optional_arg(vm, 2, -1.0f)); }
void new_line() { ImGui::NewLine(); }
float cursor_x() { return ImGui::GetCursorPosX(); }
float cursor_y() { return ImGui::GetCursorPosY(); }
void set_cursor_x(float x) { ImGui::SetCursorPosX(x); }
void set_cursor_y(float y) { ImGui::SetCursorPosY(y); }
void spacing() { ImGui::Spacing(); }
void dummy(float w, float h) { ImGui::Dummy(ImVec2(w, h)); }
void indent(SQVM* vm) { ImGui::Indent(optional_arg(vm, 1, 0.0f)); }
void unindent(SQVM* vm) { ImGui::Unindent(optional_arg(vm, 1, 0.0f)); }

void begin_group() {
  ImGui::BeginGroup();
  script_imgui_opened(ImguiOpen::Group);
}

void end_group() {
  script_imgui_closing(ImguiOpen::Group, 1, "ImGuiEndGroup");
  ImGui::EndGroup();
}

float calc_item_width() { return ImGui::CalcItemWidth(); }
void set_item_allow_overlap() { ImGui::SetItemAllowOverlap(); }

// An integer or a string; anything else is a type error.
void push_id(SQVM* vm) {
  SQObjectType t = sq_gettype(vm, 2);
  if (t == OT_INTEGER) ImGui::PushID(get<int>(vm, 2));
  else if (t == OT_STRING) ImGui::PushID(get<const char*>(vm, 2));
  else sqbind::throw_type_error();
  script_imgui_opened(ImguiOpen::Id);
}

void pop_id() {
  script_imgui_closing(ImguiOpen::Id, 1, "ImGuiPopID");
  ImGui::PopID();
}

void push_style_color(int slot, ImguiColor c) {
  int col = imgui_color_from_script_slot(slot);
  if (col < 0) script_imgui_error("ImGuiPushStyleColor: no colour slot %d", slot);
  ImGui::PushStyleColor(col, c.v);
  script_imgui_opened(ImguiOpen::Color);
}

void pop_style_color(SQVM* vm) {
  int count = optional_arg(vm, 1, 1);
  script_imgui_closing(ImguiOpen::Color, count, "ImGuiPopStyleColor");
  ImGui::PopStyleColor(count);
}

// Every script function checks the frame before it reads its arguments' effects.
template <auto F>
struct Checked;

template <class R, class... A, R (*F)(A...)>
struct Checked<F> {
  static R call(A... a) {
    require_imgui_script_call();
    return F(a...);
  }
};

template <auto F>
void bind(SQVM* vm, const char* name) {
  sqbind::bindFunction(vm, &Checked<F>::call, name);
}

}  // namespace

// The functions a script calls, with their arguments; [arg = x] may be left
// out and then is x. A function without a result returns null. Texts are
// drawn as they are ("%" included); a label is also its item's id, of which
// a part after "##" is not drawn. A colour is an integer 0xAARRGGBB, or a
// vec4f, an array [r, g, b, a] or a number for all four, each 0 to 1. A
// wrong type, a missing argument or a call outside the tools' ImGui frame is
// a script error, and that call draws nothing.
//   ImGuiBegin(name, [open = null], [flags = 0]) -> bool: true when the window's
//       contents show (not collapsed); ImGuiEnd must follow either way. The
//       name is not empty; an `open` other than null gives the window a close
//       button; flags are ImGuiWindowFlags_ constants added up
//   ImGuiIsWindowOpen() -> bool: false once the last ImGuiBegin's close button was clicked
//   ImGuiEnd()
//   ImGuiShowUserGuide()
//   ImGuiText(text), ImGuiTextColored(colour, text), ImGuiTextDisabled(text),
//   ImGuiTextWrapped(text) (wrapped at the window's edge), ImGuiLabelText(label, text)
//       (the label right of the text), ImGuiBullet(), ImGuiBulletText(text)
//   ImGuiButton(label, [w = 0], [h = 0]) -> bool: clicked this frame; a size of 0
//       fits the label
//   ImGuiSmallButton(label) -> bool: clicked
//   ImGuiInvisibleButton(label, w, h) -> bool: clicked; w and h not 0
//   ImGuiCheckbox(label, value) -> bool: the value after this frame's click; the
//       script keeps it and passes it back next frame
//   ImGuiRadioButton(label, active) -> int: 1 when clicked this frame, else 0
//   ImGuiRadioButton(label, value, buttonValue) -> int: buttonValue when clicked,
//       else value
//   ImGuiMenuItem(label, [selected = false], [enabled = true]) -> bool: clicked
//   ImGuiPlotLines(label, getter, count, [offset = 0], [overlay = null], [min], [max],
//       [w = 0], [h = 0]): a line through count values, getter(i) giving value i as
//       a number, value offset drawn first; overlay is a text over the plot; min
//       and max default to the values' own range
//   ImGuiPlotHistogram(...): the same arguments, drawn as bars
//   ImGuiProgressBar(fraction, [w = 0], [h = 0]): fraction 0 to 1; 0 for the
//       default width and height
//   ImGuiSliderFloat(label, value, min, max, format) -> float: the value after this
//       frame's dragging; all five needed, format with one float conversion
//       ("%.2f"), min and max within half the float range
//   ImGuiCollapsingHeader(label) -> bool: open
//   ImGuiSeparator(), ImGuiNewLine(), ImGuiSpacing()
//   ImGuiSameLine([posX = 0], [spacing = -1]): the next item on this line, posX from
//       the window's left edge, or with 0 after the last item, spacing apart (-1 the
//       style's spacing)
//   ImGuiGetCursorPosX() -> float, ImGuiGetCursorPosY() -> float: in the window
//   ImGuiSetCursorPosX(x), ImGuiSetCursorPosY(y)
//   ImGuiDummy(w, h): empty space of that size
//   ImGuiIndent([w = 0]), ImGuiUnindent([w = 0]): 0 is the style's indent
//   ImGuiBeginGroup(), ImGuiEndGroup()
//   ImGuiCalcItemWidth() -> float: the width the next item gets
//   ImGuiSetItemAllowOverlap(): the last item may be overlapped by later ones
//   ImGuiPushID(id), ImGuiPopID(): id an integer or a string
//   ImGuiPushStyleColor(slot, colour), ImGuiPopStyleColor([count = 1]): slot an
//       ImGuiCol_ constant
// An End or Pop without its Begin or Push is an error; what a call of the
// script's hook leaves open is closed after it and reported in the log.
void bind_imgui(SQVM* vm) {
  bind<&begin>(vm, "ImGuiBegin");
  bind<&is_window_open>(vm, "ImGuiIsWindowOpen");
  bind<&end>(vm, "ImGuiEnd");
  bind<&show_user_guide>(vm, "ImGuiShowUserGuide");
  bind<&text>(vm, "ImGuiText");
  bind<&text_colored>(vm, "ImGuiTextColored");
  bind<&text_disabled>(vm, "ImGuiTextDisabled");
  bind<&text_wrapped>(vm, "ImGuiTextWrapped");
  bind<&label_text>(vm, "ImGuiLabelText");
  bind<&bullet>(vm, "ImGuiBullet");
  bind<&bullet_text>(vm, "ImGuiBulletText");
  bind<&button>(vm, "ImGuiButton");
  bind<&small_button>(vm, "ImGuiSmallButton");
  bind<&invisible_button>(vm, "ImGuiInvisibleButton");
  bind<&checkbox>(vm, "ImGuiCheckbox");
  bind<&radio_button>(vm, "ImGuiRadioButton");
  bind<&menu_item>(vm, "ImGuiMenuItem");
  bind<&imgui_plot_lines>(vm, "ImGuiPlotLines");
  bind<&imgui_plot_histogram>(vm, "ImGuiPlotHistogram");
  bind<&progress_bar>(vm, "ImGuiProgressBar");
  bind<&slider_float>(vm, "ImGuiSliderFloat");
  bind<&collapsing_header>(vm, "ImGuiCollapsingHeader");
  bind<&separator>(vm, "ImGuiSeparator");
  bind<&same_line>(vm, "ImGuiSameLine");
  bind<&new_line>(vm, "ImGuiNewLine");
  bind<&cursor_x>(vm, "ImGuiGetCursorPosX");
  bind<&cursor_y>(vm, "ImGuiGetCursorPosY");
  bind<&set_cursor_x>(vm, "ImGuiSetCursorPosX");
  bind<&set_cursor_y>(vm, "ImGuiSetCursorPosY");
  bind<&spacing>(vm, "ImGuiSpacing");
  bind<&dummy>(vm, "ImGuiDummy");
  bind<&indent>(vm, "ImGuiIndent");
  bind<&unindent>(vm, "ImGuiUnindent");
  bind<&begin_group>(vm, "ImGuiBeginGroup");
  bind<&end_group>(vm, "ImGuiEndGroup");
  bind<&calc_item_width>(vm, "ImGuiCalcItemWidth");
  bind<&set_item_allow_overlap>(vm, "ImGuiSetItemAllowOverlap");
  bind<&push_id>(vm, "ImGuiPushID");
  bind<&pop_id>(vm, "ImGuiPopID");
  bind<&push_style_color>(vm, "ImGuiPushStyleColor");
  bind<&pop_style_color>(vm, "ImGuiPopStyleColor");
  bind_imgui_constants(vm);
}
