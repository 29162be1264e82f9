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
  // The root over the back buffer below the error bar, when one shows, so the
  // bar covers no title, button or icon; a layout unit is a thousandth of the
  // height left.
  void layOutBelowErrorBar();
  // The rect of a shown element by its name, for drivers that click through
  // the game as a player would; false when there is none.
  virtual bool findElement(const char* name, __m128& rect);
};

// The module's tooltip entries: the box's text and the rect it points at.
void kit_show_tooltip(const char* text, __m128 rect);
void kit_hide_tooltip();
// The tooltip box: its text and where it points; drawn by draw_tooltip.
void draw_tooltip(RenderBatch& batch, float scale);
