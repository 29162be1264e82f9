// The universe map's viewer: the module's viewer element (its members after the
// base element's, in the module's order), the behaviour "uni_viewer" that pans
// and zooms it with the mouse, and the world icons drawn on it.
#pragma once

#include "guiBehavior.h"
#include "guiElement.h"
#include "misc/qy_color.h"

class RenderBatch;
class StdRenderBatchState;

struct UniViewerElement : GuiElement {
  __m128 scale;   // screen pixels per map unit, x and y
  __m128 origin;  // screen position of the map origin
  float minX, minY, maxX, maxY;  // pan limits of the centre
  float unused[3];
  float centerX, centerY;  // the map point at the element's centre
  float viewSize;          // map units across the view
  float dragX, dragY;      // screen position of the last drag event
  bool dragZooms;          // the drag started with the right button: it zooms
};

class UniViewerBehavior : public NewGuiEventHandler {
 public:
  static constexpr int EVENT_MASK = 2032;  // enter .. reset

  UniViewerBehavior() : NewGuiEventHandler(EVENT_MASK) {}
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int mode) override;
  void attach(GuiElement* element) override;
  void detach(GuiElement* element) override;
};

// Zooms about the screen point by `amount` (negative zooms in): the view size
// scales by amount + 1 (at least 0.1), stays within [160, twice the larger pan
// range], and the point keeps its place on the screen.
void zoom_uni_viewer(UniViewerElement& v, float px, float py, float amount);

extern StdRenderBatchState world_icon_state;

// Registers "uni_viewer" and creates the icons' render state ("worldIcon.sh").
void init_universe_ui();
// One icon of half extent size + 1 (1.5 size + 1 with a ring colour c3): c1 the
// body, whose alpha becomes the edge softness 765 / size, c2 the rim, c3 the
// ring. A size <= 0 adds nothing.
void render_world_icon(RenderBatch& batch, float x, float y, float size, D3dColor c1, D3dColor c2, D3dColor c3);
