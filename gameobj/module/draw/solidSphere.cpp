// Spheres for objects that have a collider but no model: an octahedron split
// twice, its corners pushed onto the unit sphere, flat-shaded.
#include <array>

#include "instRender.h"
#include "worldDraw.h"

namespace stand_in {

namespace {

using Tri = std::array<__m128, 3>;

constexpr int SPLITS = 2;

void split(const Tri& t, int depth, DynArray<Tri>& out) {
  if (depth == 0) {
    // Wound so that the queue's normal points out of the sphere.
    __m128 n = cross(t[2] - t[0], t[1] - t[0]);
    bool outward = getx(dot3(n, t[0] + t[1] + t[2])) > 0;
    out.push(outward ? t : Tri{t[0], t[2], t[1]});
    return;
  }
  __m128 ab = normalize3(t[0] + t[1]), bc = normalize3(t[1] + t[2]), ca = normalize3(t[2] + t[0]);
  for (const Tri& s : {Tri{t[0], ab, ca}, Tri{ab, t[1], bc}, Tri{ca, bc, t[2]}, Tri{ab, bc, ca}})
    split(s, depth - 1, out);
}

DynArray<Tri> make_unit_sphere() {
  const __m128 axes[6] = {make_vec4(1, 0, 0, 0), make_vec4(-1, 0, 0, 0), make_vec4(0, 1, 0, 0),
                          make_vec4(0, -1, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(0, 0, -1, 0)};
  DynArray<Tri> tris;
  for (int x = 0; x < 2; x++)
    for (int y = 2; y < 4; y++)
      for (int z = 4; z < 6; z++) split(Tri{axes[x], axes[y], axes[z]}, SPLITS, tris);
  return tris;
}

}  // namespace

void draw_solid_sphere(__m128 centre, float radius, D3dColor colour) {
  static const DynArray<Tri> unit = make_unit_sphere();
  __m128 c = make_vec4(getx(centre), gety(centre), getz(centre), 1), r = _mm_set1_ps(radius);
  for (const Tri& t : unit) draw_shaded_triangle(c + t[0] * r, c + t[1] * r, c + t[2] * r, colour);
}

}  // namespace stand_in
