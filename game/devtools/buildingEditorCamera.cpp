// The camera fit and the message fade: what the editor shows of itself
// outside its windows.
#include <algorithm>

#include "buildingEditor.h"
#include "freeCamera.h"

void BuildingEditor::fitCamera() {
  const BuildingScheme& s = *scheme;
  float top = 0.0f;
  for (float h : s.heights) top = std::max(top, h);
  __m128 centre = make_vec4(float(s.x) + float(s.w) * 0.5f, top * 0.5f, float(s.z) + float(s.h) * 0.5f, 1.0f);
  freeCamVA = -3.14159265f / 3;
  Matrix44 m;
  calc_free_cam_tm(&m, 0.0f);
  __m128 p = centre - m.r[2] * float(std::max(s.w, s.h) + 2);
  freeCamPos = freeCamPosPrev = make_vec4(getx(p), gety(p), getz(p), 1.0f);
}

float building_editor_message_alpha(float messageTime) {
  if (messageTime > 0.0f) return 1.0f;
  float u = std::max(0.0f, 2.0f * messageTime + 1.0f);
  return (3.0f - 2.0f * u) * u * u;
}
