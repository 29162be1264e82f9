// "text_input": a one-line editor of the text (1) with a caret index (30).
// The caret is clamped into 0..length before use: the module may replace the
// text without telling, and no edit may reach outside the string.
#include "guiProperty.h"
#include "guiStdBehaviors.h"

namespace {

enum : int { VK_BACK = 8, VK_RETURN = 13, VK_ESCAPE = 27, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_RIGHT = 39, VK_DELETE = 46 };

int text_length(const BaseGuiElement* el) { return int(strlen(get_gui_string(el, GP_TEXT))); }

// With the text "abc" a stored 9 gives 3 and a stored -1 gives 0; the property itself is left as
// it is.
int caret_of(const BaseGuiElement* el) {
  int c = get_gui_int(el, GP_CARET), len = text_length(el);
  return c < 0 ? 0 : c > len ? len : c;
}

// The caret child spans from the caret's x to the right edge, less 10 units.
void place_caret(BaseGuiElement* el) {
  BaseGuiElement* caret = flagged_child(el, GUI_FLAG_CARET);
  if (!caret) return;
  float d = getx(el->caretPosition(caret_of(el))) - getx(el->innerRect);
  float w = getz(el->innerRect) - getx(el->innerRect), s = el->uiScale;
  __m128 box = get_gui_box(caret, GP_BOX, true);
  // Distances are divided by the scale to get layout units: d = 50, w = 300 and s = 2 give a left
  // offset of 25 and a right one of 150 - 25 - 10 = 115.
  set_gui_prop(caret, GP_BOX, make_vec4(d / s, gety(box), (w - d) / s - 10, getw(box)));
}

// Removes `remove` characters at `at` and inserts `ins` (0: nothing) there.
void edit_text(BaseGuiElement* el, int at, int remove, char ins) {
  // Callers keep `at` and `at + remove` within 0..length. The result is built in a separate buffer
  // because t is the element's current text: "abcd" with at 1 and remove 1 joins "a" and "cd".
  const char* t = get_gui_string(el, GP_TEXT);
  int len = int(strlen(t));
  DynArray<char> buf;
  buf.append(at, t);
  if (ins) buf.push(ins);
  buf.append(len - at - remove, t + at + remove);
  buf.push(0);
  set_gui_prop(el, GP_TEXT, buf.data);
  // Listeners see the new text but still the old caret, which key_down stores after the edit.
  call_listeners(el->valueChangedListeners, el);
}

void key_down(BaseGuiElement* el, const InputEvent& in) {
  int caret = caret_of(el), len = text_length(el);
  switch (in.key) {
    case VK_BACK:
      // With "abc" and the caret at 2 this removes index 1, leaving "ac" and the caret at 1.
      if (caret >= 1) edit_text(el, caret - 1, 1, 0), caret--;
      break;
    case VK_RETURN:
      call_listeners(el->enterKeyListeners, el);
      break;
    case VK_ESCAPE:
      call_listeners(el->escapeKeyListeners, el);
      break;
    case VK_END:
      caret = len;
      break;
    case VK_HOME:
      caret = 0;
      break;
    case VK_LEFT:
      if (caret > 0) caret--;
      break;
    case VK_RIGHT:
      if (caret < len) caret++;
      break;
    case VK_DELETE:
      if (caret < len) edit_text(el, caret, 1, 0);
      break;
    default:
      // A key that carries no character has ch 0 and changes nothing.
      if (char c = char(in.ch)) edit_text(el, caret, 0, c), caret++;
  }
  set_gui_prop(el, GP_CARET, caret);
}

int notified(BaseGuiElement* el, const NewGuiNotifyEvent& e) {
  if (e.code != NOTIFY_TEXT_REPLACED) return GUI_NOT_HANDLED;
  // After a replacement the caret goes to the end of the new text.
  set_gui_prop(el, GP_CARET, text_length(el));
  place_caret(el);
  return GUI_HANDLED;
}

}  // namespace

TextInputBehavior::TextInputBehavior() : NewGuiEventHandler(std_behavior_info[STD_TEXT_INPUT].mask) {}

int TextInputBehavior::handleEvent(NewGuiEvent& e, BaseGuiElement* el, int) {
  // Notify and reset come before the enabled check, so a disabled input still keeps its caret in
  // place. A notify event must also not reach the cast to an input event below.
  if (e.type == GUI_EV_NOTIFY) return notified(el, static_cast<NewGuiNotifyEvent&>(e));
  if (e.type == GUI_EV_RESET) {
    set_gui_prop(el, GP_HOVERED, false);
    place_caret(el);
    return GUI_NOT_HANDLED;
  }
  if (!el->isEnabled()) return GUI_NOT_HANDLED;
  const InputEvent& in = static_cast<NewGuiInputEvent&>(e).input;
  track_hover(static_cast<NewGuiInputEvent&>(e), el);
  // Mouse events and key releases update the hover and count as handled, but don't edit.
  if (e.type != GUI_EV_KEY || in.type != INPUT_KEY_DOWN) return GUI_HANDLED;
  key_down(el, in);
  place_caret(el);
  return GUI_HANDLED;
}

void TextInputBehavior::attach(GuiElement* el) {
  set_gui_prop(el, GP_HOVERED, false);
  // The caret child is placed at once, without waiting for a first key.
  place_caret(el);
}

void TextInputBehavior::detach(GuiElement* el) { set_gui_prop(el, GP_HOVERED, false); }
