// The picks march the mouse ray 128 units, about one sample per cell crossed,
// and test the 3 x 3 cells around each sample. A cell's surface is the fan of
// four triangles around its centre, so a sloped cell is hit where it is drawn.
// pickCell reads the land heights; pickCorner the scheme's corner heights,
// falling back to the corner nearest the ray when no tile is hit.
#include "buildingEditor.h"
#include "hmData.h"
#include "misc/qy_geometry.h"

namespace {

// Round to nearest, ties to even, as the SSE conversion does.
int round_even(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

struct RayMarch {
  __m128 origin, f, step;
  int samples;

  RayMarch(__m128 o, __m128 direction) : origin(o) {
    __m128 len = length3(direction);
    f = getx(len) > 0.0f ? direction / len : vzero();
    f = _mm_and_ps(f, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    __m128 g = f * 128.0f;
    samples = round_even(std::sqrt(getx(g) * getx(g) + getz(g) * getz(g)) - 0.49999988f);
    if (samples < 1) samples = 1;
    step = g / float(samples);
  }

  // visit(x, z) for the nine cells around every sample, z outer.
  template <class Visit>
  void forCells(Visit&& visit) const {
    for (int i = 0; i < samples; i++) {
      __m128 s = origin + step * float(i);
      int cx = round_even(getx(s)), cz = round_even(getz(s));
      for (int z = cz - 1; z <= cz + 1; z++)
        for (int x = cx - 1; x <= cx + 1; x++) visit(x, z);
    }
  }

  // The nearest non-negative hit of the cell's four triangles, or -1.
  template <class Height>
  float hitCell(int x, int z, Height&& height) const {
    __m128 p00 = make_vec4(float(x), height(x, z), float(z), 1.0f);
    __m128 p10 = make_vec4(float(x + 1), height(x + 1, z), float(z), 1.0f);
    __m128 p11 = make_vec4(float(x + 1), height(x + 1, z + 1), float(z + 1), 1.0f);
    __m128 p01 = make_vec4(float(x), height(x, z + 1), float(z + 1), 1.0f);
    __m128 centre = (p00 + p10 + p11 + p01) * 0.25f;
    const __m128 ring[5] = {p00, p10, p11, p01, p00};
    float best = -1.0f;
    for (int k = 0; k < 4; k++) {
      float t = ray_triangle_intersect(centre, ring[k], ring[k + 1], origin, f, nullptr, nullptr);
      if (t >= 0.0f && (best < 0.0f || t < best)) best = t;
    }
    return best;
  }

  // The cell with the smallest hit distance; the first found wins ties.
  template <class Height>
  bool nearestHit(Height&& height, int& hx, int& hz, float& ht) const {
    bool found = false;
    forCells([&](int x, int z) {
      float t = hitCell(x, z, height);
      if (t >= 0.0f && (!found || t < ht)) found = true, hx = x, hz = z, ht = t;
    });
    return found;
  }
};

float dist2(__m128 a, __m128 b) { return getx(dot3(a - b, a - b)); }

}  // namespace

void building_editor_mouse_ray(const Matrix44& m, float mx, float my, float width, float height, float fov,
                               __m128& origin, __m128& direction) {
  float scale = 2.0f * std::tan(fov * 0.5f) / height;
  origin = m.r[3];
  direction = m.r[2] + (m.r[0] * (mx - width * 0.5f) + m.r[1] * (height * 0.5f - my)) * scale;
}

void BuildingEditor::pickCell(__m128 origin, __m128 direction, const float* land) {
  hoverValid = false;
  auto height = [land](int x, int z) { return land[hmap_index(x, z)]; };
  int hx = 0, hz = 0;
  float t = 0.0f;
  if (!RayMarch(origin, direction).nearestHit(height, hx, hz, t)) return;
  hoverX = hx, hoverZ = hz, hoverValid = true;
}

void BuildingEditor::pickCorner(__m128 origin, __m128 direction, bool needTile) {
  hoverValid = false;
  const BuildingScheme& s = *scheme;
  auto height = [&s](int x, int z) { return s.getHeight(x, z); };
  auto touches_tile = [&s](int x, int z) {
    return s.getCell(x, z).tile || s.getCell(x - 1, z).tile || s.getCell(x - 1, z - 1).tile || s.getCell(x, z - 1).tile;
  };
  RayMarch ray(origin, direction);
  int cx = 0, cz = 0;
  float t = 0.0f;
  if (ray.nearestHit(height, cx, cz, t)) {
    __m128 p = ray.origin + ray.f * t;
    const int corners[4][2] = {{cx, cz}, {cx + 1, cz}, {cx + 1, cz + 1}, {cx, cz + 1}};
    float best = 0.0f;
    for (int k = 0; k < 4; k++) {
      int x = corners[k][0], z = corners[k][1];
      float d = dist2(make_vec4(float(x), height(x, z), float(z), 1.0f), p);
      if (k == 0 || d < best) best = d, hoverX = x, hoverZ = z;
    }
    hoverValid = !needTile || touches_tile(hoverX, hoverZ);
    if (hoverValid) return;
  }
  float best = 0.0f;
  ray.forCells([&](int x, int z) {
    if (needTile && !touches_tile(x, z)) return;
    __m128 d = make_vec4(float(x), height(x, z), float(z), 1.0f) - ray.origin;
    __m128 across = d - ray.f * dot3(d, ray.f);
    float e = getx(dot3(across, across));
    if (!hoverValid || e < best) best = e, hoverX = x, hoverZ = z, hoverValid = true;
  });
}
