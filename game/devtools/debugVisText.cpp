/*
 * Projects a world point to a whole pixel and appends a boxed text label there to the tools'
 * background draw list.
 */
#include "debugVisText.h"

#include <cmath>

#include "d3d_device.h"
#include "devTools.h"
#include "imguiBackend.h"
#include "misc/qy_matrix.h"
#include "sceneView.h"

namespace {
constexpr ImU32 LABEL_BACKDROP = 0x77000000;
}

void draw_debug_vis_text(__m128 pos, D3dColor color, const char* text, int len) {
  ImDrawList* list = devtools_bg_draw_list;
  if (!list) return;
  __m128 clip = transform4(pos, cur_glob_tm);
  float w = getw(clip);
  // Written as a negation so that a NaN w is rejected too, before the divisions by w.
  if (!(w > 0)) return;
  float hw = float(d3d_wd) / 2, hh = float(d3d_ht) / 2;
  // Clip y points up but screen y down, hence -hh: at height 1080, y/w of 0.5 gives -270 + 540 =
  // 270.
  ImVec2 at(std::round(getx(clip) / w * hw + hw), std::round(gety(clip) / w * -hh + hh));
  if (!text) text = "", len = 0;
  const char* end = len < 0 ? nullptr : text + len;
  ImVec2 size = ImGui::CalcTextSize(text, end);
  // Added before the text, since the list paints in order and the box would otherwise cover it.
  list->AddRectFilled(ImVec2(at.x - 2, at.y - 2), ImVec2(at.x + size.x + 2, at.y + size.y + 2), LABEL_BACKDROP);
  __m128 c = color_to_vec4(color);
  list->AddText(at, ImGui::ColorConvertFloat4ToU32(ImVec4(getx(c), gety(c), getz(c), getw(c))), text, end);
}
