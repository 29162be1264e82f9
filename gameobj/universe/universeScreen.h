// The universe screen: the map of the universe's worlds, one icon each, that
// the player pans (left drag), zooms (wheel, right drag) and enters a world
// from by clicking its icon; a world's tooltip shows while the mouse rests on it.
#pragma once

#include "kitScreen.h"
#include "uniViewer.h"
#include "worldIcons.h"

// The viewer element: the map laid out over the whole screen, the pan limits
// around the icons, the first view showing them all.
struct UniverseMap : UniViewerElement {
  DynArray<WorldIcon> icons;
  int hoveredIcon = -1;
  int pressedIcon = -1;        // the icon a left press began on, until it moves
  float pressX = 0, pressY = 0;  // where the press began

  UniverseMap();
  ~UniverseMap() override;
  void layout(__m128 r, float scale) override;
  void relayout(int how) override;

  // Replaces the icons; the next layout frames them all.
  void setIcons(const DynArray<WorldIcon>& worldIcons);
  // The icon under a screen point (the topmost, the last drawn), or -1.
  int iconAt(float x, float y) const;
  // Screen centre and radius of an icon.
  __m128 iconRect(int index) const;
  void draw(RenderBatch& batch);
};

class UniverseScreen : public KitScreen {
 public:
  UniverseScreen();
  UniverseMap* map() const { return static_cast<UniverseMap*>(root); }
  void frame(RenderBatch& batch) override;
  // Never restyled (no widget): the engine calls it after it regenerated the
  // universe, and the map takes the worlds anew.
  void afterRestyle() override;
  // "world_<index>": that world's icon.
  bool findElement(const char* name, __m128& rect) override;
  // The highest world icon's.
  float highestControlTop() override;
};

// Sets the factory of the module's `universe_screen`.
void init_universe_screen();
// The module's entry: the screen current with the worlds read anew, and no
// request to enter a world pending.
void open_universe_gui();
