// The base of the module's screens: drops what it holds of a destroyed
// widget, and runs one frame of the GUI (input, restyle, layout, drawing).
// The module's tooltip entries draw one tooltip box over every screen.
#pragma once

#include "guiScreen.h"
#include "widget.h"

class KitScreen : public BaseGuiScreen {
 public:
  Widget* rootWidget() const { return static_cast<Widget*>(root); }
  void elementDestroyed(BaseGuiElement* e) override;
  // The module's hide: a reset event through the tree, then the hover reset.
  void resetState() override;
  // Input, restyle, layout; then the tree and the tooltip into the batch.
  virtual void frame(RenderBatch& batch);
};

// The tooltip box: its text and where it points; drawn by draw_tooltip.
void draw_tooltip(RenderBatch& batch, float scale);
