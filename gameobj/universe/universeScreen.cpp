/*
 * Shows the worlds as icons on a map that can be panned and zoomed, and enters the one that is
 * clicked. Opening the screen reads the icons into the map, and the next layout frames them.
 * Layout turns the view's centre and size into a scale and an origin; drawing, hit tests and
 * element lookup all place icons through these, so they agree on where an icon is. Each frame
 * takes input, lays out, then draws. The picker keeps its hover and press state in the map.
 */
#include "universeScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "d3d_device.h"
#include "distFont.h"
#include "guiEvents.h"
#include "guiQueue.h"
#include "guiTooltip.h"
#include "moduleBinding.h"
#include "moduleScreens.h"
#include "moduleState.h"
#include "renderBatch.h"

namespace {

constexpr float MIN_VIEW = 160;       // the viewer's smallest view, map units
constexpr float MARGIN = 1.25f;       // the first view's room around the icons
constexpr float CLICK_SLOP = 4;       // screen pixels a click may move
const D3dColor RIM = 0xFF101820;      // every icon's outline
const D3dColor RING = 0xFFF0E6C8;     // the hovered icon's ring

// Before the viewer behaviour, which takes every event: follows the hovered
// icon, answers the tooltip query and enters the clicked world. Left clicks
// only; a press that moved further than a click is the viewer's pan.
class WorldPicker : public NewGuiEventHandler {
 public:
  // Whatever gets past the switch in handleEvent is cast to NewGuiInputEvent, so a further event
  // listed here that is not mouse input needs a case there that returns.
  WorldPicker()
      : NewGuiEventHandler(GUI_EV_HITTEST | GUI_EV_LEAVE | GUI_EV_BUTTON_UP | GUI_EV_BUTTON_DOWN | GUI_EV_MOUSE_MOVE |
                           GUI_EV_RESET | GUI_EV_TOOLTIP) {}
  int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int) override {
    auto& map = static_cast<UniverseMap&>(*element);
    switch (e.type) {
      case GUI_EV_HITTEST: return hitTest(static_cast<NewGuiHittestEvent&>(e), map);
      case GUI_EV_TOOLTIP: return tooltip(static_cast<NewGuiTooltipEvent&>(e), map);
      case GUI_EV_LEAVE:
      case GUI_EV_RESET: map.hoveredIcon = map.pressedIcon = -1; return GUI_NOT_HANDLED;
    }
    const InputEvent& in = static_cast<NewGuiInputEvent&>(e).input;
    // Looked up again on every mouse event, so at a release it names the icon under the release
    // point.
    map.hoveredIcon = map.iconAt(in.x, in.y);
    if (e.type == GUI_EV_BUTTON_DOWN) {
      // A right press stores -1, so its release enters nothing.
      map.pressedIcon = in.flags & INPUT_RBUTTON ? -1 : map.hoveredIcon;
      map.pressX = in.x, map.pressY = in.y;
    } else if (e.type == GUI_EV_MOUSE_MOVE && std::hypot(in.x - map.pressX, in.y - map.pressY) > CLICK_SLOP) {
      // Moving back does not restore the press. From (100, 100), a move to (102, 103) is 3.6
      // pixels and keeps it; (103, 103) is 4.2 and drops it.
      map.pressedIcon = -1;
    } else if (e.type == GUI_EV_BUTTON_UP) {
      // Press and release must meet the same icon. The first test matters on empty map, where both
      // are -1 and would match.
      if (map.pressedIcon >= 0 && map.pressedIcon == map.hoveredIcon) {
        int chosen = map.pressedIcon;
        // The index is captured by value because pressedIcon is cleared just below.
        run_when_safe([chosen] { choose_world(chosen); });
      }
      map.pressedIcon = -1;
    }
    // Mouse input is left unhandled so that the viewer behaviour still gets it for panning.
    return GUI_NOT_HANDLED;
  }
  void attach(GuiElement* e) override { static_cast<UniverseMap*>(e)->pressedIcon = -1; }
  void detach(GuiElement* e) override { static_cast<UniverseMap*>(e)->pressedIcon = -1; }

 private:
  static int hitTest(NewGuiHittestEvent& e, UniverseMap& map) {
    // The whole map answers, not just its icons, so a pan can start on empty space.
    if (!gui_rect_contains(map.rect, e.x, e.y)) return GUI_NOT_HANDLED;
    e.result = &map;
    return GUI_HANDLED;
  }
  static int tooltip(NewGuiTooltipEvent& e, UniverseMap& map) {
    int i = map.iconAt(e.x, e.y);
    if (i < 0 || !map.icons[i].tooltip.len()) return GUI_NOT_HANDLED;
    show_tooltip(map.icons[i].tooltip.ptr(), map.iconRect(i));
    return GUI_HANDLED;
  }
};

WorldPicker world_picker;

BaseGuiScreen* build_universe_screen() { return new UniverseScreen; }

}  // namespace

// Zero in viewSize means the icons are not framed yet, zero in scale that there was no layout yet;
// layout and findElement test for these.
UniverseMap::UniverseMap() {
  scale = origin = vzero();
  minX = minY = maxX = maxY = 0;
  unused[0] = unused[1] = unused[2] = 0;
  centerX = centerY = viewSize = 0;
  dragX = dragY = 0;
  dragZooms = false;
}

UniverseMap::~UniverseMap() { on_gui_element_destroyed(this); }

// Clearing viewSize makes the next layout frame the new icons, which discards the current pan and
// zoom. The old hover index could name another world or none.
void UniverseMap::setIcons(const DynArray<WorldIcon>& worldIcons) {
  icons = worldIcons;
  hoveredIcon = -1;
  viewSize = 0;
}

// The first layout after new icons frames them: the pan limits are their
// bounding box, the view as large as the viewer's zoom allows around it.
static void frame_icons(UniverseMap& m) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < m.icons.size(); i++) {
    const WorldIcon& w = m.icons[i];
    // The first icon sets the box alone, so the zeros above do not stretch it: one at x 300 with
    // size 20 gives 280 to 320. Without icons the box stays a point at 0.
    x0 = i ? std::min(x0, w.x - w.size) : w.x - w.size, x1 = i ? std::max(x1, w.x + w.size) : w.x + w.size;
    y0 = i ? std::min(y0, w.y - w.size) : w.y - w.size, y1 = i ? std::max(y1, w.y + w.size) : w.y + w.size;
  }
  m.minX = x0, m.maxX = x1, m.minY = y0, m.maxY = y1;
  m.centerX = (x0 + x1) * 0.5f, m.centerY = (y0 + y1) * 0.5f;
  float range = std::max(x1 - x0, y1 - y0);
  // A range of 400 gives a view of 500; a range of 40 gives 50, raised to 160. The 2 * range limit
  // only takes hold if MARGIN exceeds 2.
  m.viewSize = std::max(std::min(range * MARGIN, 2 * range), MIN_VIEW);
}

void UniverseMap::layout(__m128 r, float s) {
  rect = innerRect = r;
  uiScale = s;
  // Must come before the division by viewSize below; framing leaves it at 160 or more.
  if (viewSize <= 0) frame_icons(*this);
  float w = getz(r) - getx(r), h = getw(r) - gety(r);
  float k = std::min(w, h) / viewSize;  // the view fits the shorter side
  scale = make_vec4(k, k, 0, 0);
  // Puts the view's centre in the middle of the rectangle: with x from 0 to 1920, centerX 300 and
  // k 2, the origin is 360, and 360 + 300 * 2 = 960.
  origin = make_vec4((getx(r) + getz(r)) * 0.5f - centerX * k, (gety(r) + getw(r)) * 0.5f - centerY * k, 0, 0);
}

// Repeats the layout in the same rectangle, so that a changed centre or viewSize reaches scale and
// origin.
void UniverseMap::relayout(int) { layout(rect, uiScale); }

__m128 UniverseMap::iconRect(int i) const {
  const WorldIcon& w = icons[i];
  float k = getx(scale), x = getx(origin) + w.x * k, y = gety(origin) + w.y * k, e = w.size * k;
  return make_vec4(x - e, y - e, x + e, y + e);
}

// Runs backwards because draw paints later icons over earlier ones: where two overlap, the upper
// one is found. The test is a circle, so the corners of iconRect do not count.
int UniverseMap::iconAt(float x, float y) const {
  for (int i = icons.size() - 1; i >= 0; i--) {
    __m128 r = iconRect(i);
    float cx = (getx(r) + getz(r)) * 0.5f, cy = (gety(r) + getw(r)) * 0.5f, e = (getz(r) - getx(r)) * 0.5f;
    if (std::hypot(x - cx, y - cy) <= e + 1) return i;
  }
  return -1;
}

void UniverseMap::draw(RenderBatch& batch) {
  for (int i = 0; i < icons.size(); i++) {
    __m128 r = iconRect(i);
    float cx = (getx(r) + getz(r)) * 0.5f, cy = (gety(r) + getw(r)) * 0.5f, e = (getz(r) - getx(r)) * 0.5f;
    render_world_icon(batch, cx, cy, e, icons[i].colour, RIM, i == hoveredIcon ? RING : D3dColor(0));
    if (!default_font.page || !icons[i].name.len()) continue;
    float size = 22 * uiScale;
    // Sized by the UI scale and not the map's zoom, so names stay equally readable at any zoom.
    DistRect below = {cx - 200 * uiScale, getw(r) + 6 * uiScale, cx + 200 * uiScale, getw(r) + 6 * uiScale + size};
    default_font.renderText(batch, below, ALIGN_TOP, 0xFFE8E0D0, size, icons[i].name.ptr(), -1, 0, 0, 0, -1,
                            D3dColor(0), nullptr);
  }
}

UniverseScreen::UniverseScreen() {
  auto* map = new UniverseMap;
  map->addBehavior(&world_picker);
  map->addBehavior("uni_viewer");
  root = map;
}

// The map is no widget: no restyle, its own drawing.
void UniverseScreen::frame(RenderBatch& batch) {
  processInput();
  // Layout has to precede draw, which reads the scale and origin it sets. The tooltip comes last
  // to lie over the icons.
  layOutBelowErrorBar();
  map()->draw(batch);
  draw_tooltip(batch, map()->uiScale);
}

void UniverseScreen::afterRestyle() { map()->setIcons(read_world_icons()); }

bool UniverseScreen::findElement(const char* name, __m128& rect) {
  // Not laid out yet: nothing is shown where it will be.
  if (strncmp(name, "world_", 6) != 0 || getx(map()->scale) == 0) return false;
  char* end;
  long i = strtol(name + 6, &end, 10);
  // Refuses "world_" (no digits), "world_2x" (trailing text) and indices out of range, compared as
  // long before the cast to int could cut them.
  if (end == name + 6 || *end || i < 0 || i >= map()->icons.size()) return false;
  rect = map()->iconRect(int(i));
  return true;
}

float UniverseScreen::highestControlTop() {
  // With no icons the answer is the bottom of the screen.
  float top = float(d3d_ht);
  for (int i = 0; i < map()->icons.size(); i++) top = std::min(top, gety(map()->iconRect(i)));
  return top;
}

void init_universe_screen() { universe_screen_Class::createScreen = build_universe_screen; }

void open_universe_gui() {
  should_close_game_menu = false;
  if (!universe_screen) {
    auto* screen = new UniverseScreen;
    screen->instance = &universe_screen;
    universe_screen = screen;
  }
  // Opening the screen while it is already current skips the reset and opened(), but the icons are
  // still read again below.
  if (cur_game_screen != universe_screen) {
    if (cur_game_screen) cur_game_screen->resetState();
    static_cast<KitScreen*>(universe_screen)->opened();
  }
  cur_game_screen = universe_screen;
  static_cast<UniverseScreen*>(universe_screen)->map()->setIcons(read_world_icons());
}
