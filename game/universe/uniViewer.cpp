/*
 * Pans and zooms a map view with the mouse and draws world icons as shader quads. Mouse events
 * change the view's centre and size, which are clamped to the map's limits before a relayout
 * applies them. init_universe_ui must run before icons are drawn, because the shared batch state
 * has no shader or vertex layout until then.
 */
#include "uniViewer.h"

#include <algorithm>
#include <cmath>

#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "guiEvents.h"
#include "guiProperty.h"
#include "renderBatch.h"

namespace {

UniViewerBehavior uni_viewer_behavior;

// Offsets 0, 16, 20 and 24 are those of x, c0, c1 and c2 in WorldIconVertex; change both together.
const VDeclElem world_icon_elems[] = {{0, 0, 4, 0, 0}, {16, 0, 5, 2, 0}, {20, 0, 5, 2, 1}, {24, 0, 5, 2, 2}, {0, 255, 0, 0, 0}};

struct WorldIconVertex {
  float x, y, u, v;
  D3dColor c0, c1, c2;
};
static_assert(sizeof(WorldIconVertex) == 28);

// The viewer ignores the mouse while it has no scale (before its first layout).
bool has_scale(const UniViewerElement& v) {
  return getx(v.scale) != 0 && gety(v.scale) != 0;
}

void clamp_center(UniViewerElement& v) {
  v.centerX = std::min(std::max(v.centerX, v.minX), v.maxX);
  v.centerY = std::min(std::max(v.centerY, v.minY), v.maxY);
}

void drag(UniViewerElement& v, float x, float y) {
  float dx = x - v.dragX, dy = y - v.dragY;
  if (v.dragZooms) {
    // The zoom is centred on the previous mouse position. Moving 10 pixels down gives 0.1, a view
    // 1.1 times as large; moving right shrinks it.
    zoom_uni_viewer(v, v.dragX, v.dragY, (dy - dx) * 0.01f);
  } else {
    // Pixels over scale are map units; subtracting makes the map follow the pointer.
    v.centerX -= dx / getx(v.scale);
    v.centerY -= dy / gety(v.scale);
  }
  clamp_center(v);
  // Each event thus measures only the movement since the last one.
  v.dragX = x, v.dragY = y;
  v.relayout(0);
}

}  // namespace

StdRenderBatchState world_icon_state(nullptr, nullptr, int(sizeof(WorldIconVertex)), nullptr);

void zoom_uni_viewer(UniViewerElement& v, float px, float py, float amount) {
  if (!has_scale(v)) return;
  // The factor stays at 0.1 or more, so a large negative amount cannot make the size zero or
  // negative.
  float size = std::max(amount + 1, 0.1f) * v.viewSize;
  size = std::min(size, 2 * std::max(v.maxY - v.minY, v.maxX - v.minX));
  // Applied after the upper limit, so 160 wins on a very small map.
  size = std::max(size, 160.0f);
  float mx = (px - getx(v.origin)) / getx(v.scale), my = (py - gety(v.origin)) / gety(v.scale);
  float k = 1 - v.viewSize / size;
  v.centerX -= (mx - v.centerX) * k;
  v.centerY -= (my - v.centerY) * k;
  v.viewSize = size;
  clamp_center(v);
  v.relayout(0);
}

int UniViewerBehavior::handleEvent(NewGuiEvent& e, BaseGuiElement* element, int) {
  // Comes before the enabled test, so a disabled element still loses its pressed state.
  if (e.type == GUI_EV_RESET) {
    set_gui_prop(element, GP_PRESSED, false);
    return GUI_NOT_HANDLED;
  }
  if (!element->isEnabled()) return GUI_NOT_HANDLED;
  auto& v = static_cast<UniViewerElement&>(*element);
  const InputEvent& in = static_cast<NewGuiInputEvent&>(e).input;
  bool pressed = get_gui_bool(element, GP_PRESSED);
  // A second button during a drag is ignored and cannot switch between panning and zooming.
  if (e.type == GUI_EV_BUTTON_DOWN && !pressed) {
    v.dragX = in.x, v.dragY = in.y;
    v.dragZooms = (in.flags & INPUT_RBUTTON) != 0;
    set_gui_prop(element, GP_PRESSED, pressed = true);
  } else if (e.type == GUI_EV_BUTTON_UP) {
    set_gui_prop(element, GP_PRESSED, pressed = false);
  } else if (e.type == GUI_EV_WHEEL) {
    // A wheel value of 1 gives -0.2, so the view shrinks to 0.8 of its size.
    zoom_uni_viewer(v, in.x, in.y, -float(in.wheel) * 0.2f);
  }
  if (pressed && has_scale(v)) drag(v, in.x, in.y);
  return GUI_HANDLED;
}

void UniViewerBehavior::attach(GuiElement* element) { set_gui_prop(element, GP_PRESSED, false); }
void UniViewerBehavior::detach(GuiElement* element) { set_gui_prop(element, GP_PRESSED, false); }

void init_universe_ui() {
  register_behavior(&uni_viewer_behavior, "uni_viewer");
  world_icon_state.shader = create_shader("worldIcon.sh", nullptr);
  world_icon_state.vdecl = get_vdecl(world_icon_elems);
}

void render_world_icon(RenderBatch& batch, float x, float y, float size, D3dColor c1, D3dColor c2, D3dColor c3) {
  // Also refuses NaN, and guards the divisions by size below.
  if (!(size > 0)) return;
  // One pixel of margin, plus half the size when c3 is set: size 10 gives 11 or 16.
  float e = size + 1 + (c3 != 0 ? size * 0.5f : 0);
  // 168 bytes are six vertices of 28, forming two triangles.
  auto* v = static_cast<WorldIconVertex*>(batch.add(&world_icon_state, {x - e, y - e, x + e, y + e}, 168, 2));
  // Scales the corner coordinates so that 1 falls at size, not at the quad's edge: 11 / 10 gives
  // 1.1.
  float k = e / size;
  // The alpha of c1 is replaced by 765 / size, so size 15 stores 51.
  D3dColor body = (c1.u & 0x00FFFFFFu) | (uint32_t(lroundf(765 / size)) & 0xFFu) << 24;
  const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 6; i++)
    v[i] = {x + corners[i][0] * e, y + corners[i][1] * e, corners[i][0] * k, corners[i][1] * k, c2, body, c3};
}
