// The base of the module's screens: drops what it holds of a destroyed
// widget, and runs one frame of the GUI (input, restyle, layout, drawing).
// The module's tooltip entries draw one tooltip box over every screen.
#pragma once

#include <functional>

#include "guiScreen.h"
#include "widget.h"

class KitScreen : public BaseGuiScreen {
 public:
  // The global that holds the screen, if any: cleared as the screen goes, so
  // that no widget's teardown reaches the half-destroyed screen through it.
  BaseGuiScreen** instance = nullptr;

  // What Escape does on this screen (a sub-menu's Back); nothing when empty.
  std::function<void()> onEscape;

  ~KitScreen() override;
  void processInputEvent(NewGuiInputEvent& e, GuiElement* target) override;
  Widget* rootWidget() const { return static_cast<Widget*>(root); }
  void elementDestroyed(BaseGuiElement* e) override;
  // The module's hide: a reset event through the tree, then the hover reset.
  void resetState() override;
  // Input, restyle, layout; then the tree and the tooltip into the batch.
  virtual void frame(RenderBatch& batch);
  // The screen becomes the one shown: its next layout takes the error bar's
  // place anew.
  void opened() { layoutTop = -1; }
  // The root over the back buffer below the error bar as it stood when the
  // screen was opened or the back buffer last changed size, so that the bar
  // covers no title, button or icon and its coming or going while the screen
  // shows moves nothing under the pointer; a layout unit is a thousandth of
  // the height left. A message that comes later, or grows, stops above the
  // highest control.
  void layOutBelowErrorBar();
  // Screen pixels from the top to the highest control the pointer works.
  virtual float highestControlTop();
  // The rect of a shown element by its name, for drivers that click through
  // the game as a player would; false when there is none.
  virtual bool findElement(const char* name, __m128& rect);

 private:
  float layoutTop = -1;  // pixels; below 0 until the next layout takes it
  int laidOutWd = 0, laidOutHt = 0;
};

// The module's tooltip entries: the box's text and the rect it points at.
void kit_show_tooltip(const char* text, __m128 rect);
void kit_hide_tooltip();
// The tooltip box: its text and where it points; drawn by draw_tooltip.
void draw_tooltip(RenderBatch& batch, float scale);
