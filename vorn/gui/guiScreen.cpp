// Input processing of a screen. While a button is down the element it went
// down on keeps every mouse event (the capture) and only it can be hovered; the
// capture ends with the first event that has neither the left nor the right
// button down, which still goes to it.
#include "guiScreen.h"

#include "d3d_device.h"
#include "guiDispatch.h"
#include "guiQueue.h"
#include "guiStyle.h"
#include "guiTooltip.h"

BaseGuiScreen* cur_game_screen = nullptr;

namespace {

constexpr int BUTTONS_DOWN = INPUT_LBUTTON | INPUT_RBUTTON;

// Event type of each input type; 0 marks a type that does not exist.
constexpr int input_event_types[] = {0,
                                     GUI_EV_KEY,          // INPUT_KEY_DOWN
                                     GUI_EV_KEY,          // INPUT_KEY_UP
                                     GUI_EV_BUTTON_DOWN,  // INPUT_BUTTON_DOWN
                                     GUI_EV_BUTTON_UP,    // INPUT_BUTTON_UP
                                     GUI_EV_MOUSE_MOVE,   // INPUT_MOUSE_MOVE
                                     GUI_EV_WHEEL};       // INPUT_WHEEL
static_assert(sizeof input_event_types / sizeof input_event_types[0] == INPUT_WHEEL + 1);

void send_only(NewGuiInputEvent& e, BaseGuiElement* el, int type) {
  e.type = type;
  send_event(e, el, GUI_SEND_ONLY, nullptr);
}

}  // namespace

BaseGuiScreen::~BaseGuiScreen() { delete root; }

void BaseGuiScreen::moduleUnlinked() { queue_destruction(this); }

void BaseGuiScreen::moveHover(NewGuiInputEvent& e, BaseGuiElement* h) {
  send_only(e, hovered, GUI_EV_LEAVE);
  hovered = h;
  if (h) send_only(e, h, GUI_EV_ENTER);
}

BaseGuiElement* BaseGuiScreen::targetOf(NewGuiInputEvent& e) {
  if (!captured) {
    BaseGuiElement* h = hit_test(root, e.input.x, e.input.y);
    if (h != hovered) moveHover(e, h);
    return h;
  }
  BaseGuiElement* target = captured;
  if (!(e.input.flags & BUTTONS_DOWN)) {
    captured = nullptr;
    return target;
  }
  BaseGuiElement* h = hit_test(root, e.input.x, e.input.y);
  if (h != hovered) moveHover(e, h == captured ? h : nullptr);
  return target;
}

void BaseGuiScreen::processInput() {
  InputEvent in;
  while (getEvent(&in)) {
    note_press_taken(in);
    if (!captured && !root) continue;
    NewGuiInputEvent e(in);
    BaseGuiElement* target = targetOf(e);
    processInputEvent(e, static_cast<GuiElement*>(target));
  }
  bool mouseHere = !isMouseBlocked() && isMouseOver();
  if (!mouseHere) resetState();
  if (mouseHere && root) {
    queryTooltip();
  } else {
    hide_tooltip();
  }
}

void BaseGuiScreen::queryTooltip() {
  NewGuiTooltipEvent e(mouse_pos[0], mouse_pos[1]);
  if (send_to_tree(e, root) != GUI_HANDLED) hide_tooltip();
}

void BaseGuiScreen::processInputEvent(NewGuiInputEvent& e, GuiElement* target) {
  int type = e.input.type;
  if (type == INPUT_BUTTON_DOWN) captured = target;
  if (type < INPUT_KEY_DOWN || type > INPUT_WHEEL) ASSERT(!"unknown input event type");
  e.type = input_event_types[type];
  if (e.type != GUI_EV_KEY) {
    send_event(e, target, GUI_SEND_ONLY, nullptr);
  } else if (target) {
    send_event(e, target, GUI_SEND_BUBBLE, nullptr);
  } else if (root) {
    send_to_tree(e, root);
  }
}

void BaseGuiScreen::resetState() {
  captured = nullptr;
  if (!hovered) return;
  InputEvent move = {};
  move.type = INPUT_MOUSE_MOVE;
  move.x = mouse_pos[0], move.y = mouse_pos[1];
  NewGuiInputEvent e(move);
  send_only(e, hovered, GUI_EV_LEAVE);
  hovered = nullptr;
}

void BaseGuiScreen::restyle() {
  if (style && root) style->restyle(static_cast<GuiElement*>(root), false);
  afterRestyle();
}

void BaseGuiScreen::setGeometry() {
  if (root) root->layout(make_vec4(0, 0, float(d3d_wd), float(d3d_ht)), float(d3d_ht) * 0.001f);
}
