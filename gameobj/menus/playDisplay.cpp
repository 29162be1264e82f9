// The play display, over the world in play: the crosshair at the screen's
// middle, drawn in its own batch state (`crosshair_state`, the icons' look),
// the screen messages (a line across the upper third with a smaller one
// under it, each shown for a while after it was set, then faded out) and,
// while the map's button is held, the world map over everything.
#include "playDisplay.h"

#include <algorithm>

#include "appSettings.h"
#include "cont/qy_string.h"
#include "d3d_device.h"
#include "distFont.h"
#include "gen/gameobjFuncTable.h"
#include "keyBindings.h"
#include "mainLoop.h"
#include "moduleState.h"
#include "renderBatch.h"

namespace {

const char* const CROSSHAIR_ICONS[] = {"cross", "ring", "circle", "diamond"};
constexpr float CROSSHAIR_HEIGHT = 0.04f;  // of the screen's height
constexpr uint32_t CROSSHAIR_COLOUR = 0xE0FFFFFF, SHADOW = 0x88000000;

struct ScreenMessage {
  String text;
  float age = 0;
};
ScreenMessage message, sub_message;

void set_message(ScreenMessage& m, const char* text) {
  m.text = String(text ? text : "");
  m.age = 0;
}

// The icons' look in a state of its own, so the crosshair batches apart.
void bind_crosshair_state() {
  const StdRenderBatchState* icons = ui_icons.state;
  crosshair_state.shader = icons->shader;
  crosshair_state.vdecl = icons->vdecl;
  crosshair_state.stride = icons->stride;
  crosshair_state.texture = ui_icons.atlas;
}

void draw_crosshair(RenderBatch& batch) {
  int kind = crosshair_type >= 0 && crosshair_type < 4 ? crosshair_type : 0;
  int id = ui_icons.getIconId(CROSSHAIR_ICONS[kind]);
  if (id < 0 || !ui_icons.state || ui_icons.getOrgH(id) <= 0) return;
  bind_crosshair_state();
  // The icon's drawn box centred on the screen's middle.
  const DistIcon& d = ui_icons.icons[id];
  float size = CROSSHAIR_HEIGHT * float(d3d_ht) / ui_icons.getOrgH(id);
  const float pos[4] = {0.5f * float(d3d_wd) - (d.xoffset + 0.5f * d.width) * size,
                        0.5f * float(d3d_ht) - (0.5f * d.height - d.yoffset) * size, 1, 0};
  ui_icons.renderIcon(batch, pos, size, id, 0, 1, 1, 2, CROSSHAIR_COLOUR, SHADOW, 0, 0, 0, &crosshair_state);
}

// Text of height `size` centred across the screen at y, at the message's fade.
void draw_message(RenderBatch& batch, ScreenMessage& m, float y, float size) {
  if (!m.text.len() || !default_font.page) return;
  m.age += frame_dt;
  float fade = std::clamp((MESSAGE_SECONDS + MESSAGE_FADE_SECONDS - m.age) / MESSAGE_FADE_SECONDS, 0.0f, 1.0f);
  if (fade <= 0) {
    m.text = String();
    return;
  }
  uint32_t alpha = uint32_t(fade * 255.0f + 0.5f) << 24;
  DistRect r = {0, y, float(d3d_wd), y + size};
  default_font.renderText(batch, r, 0, alpha | 0xFFFFFF, size, m.text.ptr(), -1, 0, 1, 1, 2,
                          (SHADOW & 0xFFFFFF) | uint32_t(fade * 0x88) << 24, nullptr);
}

}  // namespace

void show_screen_message(const char* text) { set_message(message, text); }
void show_screen_sub_message(const char* text) { set_message(sub_message, text); }

void draw_spells_ui(float t) {
  float H = float(d3d_ht);
  gui_batch.clear();
  draw_crosshair(gui_batch);
  draw_message(gui_batch, message, 0.22f * H, 0.06f * H);
  draw_message(gui_batch, sub_message, 0.29f * H, 0.035f * H);
  start_dist_font_render();
  gui_batch.render();
  end_dist_font_render();
  gui_batch.clear();
  // Through the module's own entry, which the program's module binds.
  if (button_state(B_map) && gameobj_func_table.render_world_map) gameobj_func_table.render_world_map(t);
}
