// The shared quad index buffer and the placeholder cube.
#include "misc/qy_rounding.h"
#include "pcloudRender.h"

IBuffer* quad_ibuf = nullptr;

void init_quad_ibuf() {
  // Releases an earlier buffer, so calling init again does not leak it.
  close_quad_ibuf();
  quad_ibuf = create_ibuf(QUAD_IBUF_QUADS * 6, BUF_STATIC);
  if (!quad_ibuf) fatal("Can't create common quad index buffer");
  auto* p = static_cast<uint16_t*>(lock_ibuf(quad_ibuf, 0, 0));
  ASSERT(p);
  for (int i = 0; i < QUAD_IBUF_QUADS; i++) {
    const uint16_t v = uint16_t(4 * i);
    // Two triangles sharing the edge v+1, v+2: point 1 gives 4, 5, 6 and 5, 7, 6. The last quad
    // ends at 4 x 16383 + 3 = 65535, the largest 16-bit index.
    const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 2)};
    memcpy(p + 6 * i, quad, sizeof quad);
  }
  unlock_ibuf(quad_ibuf);
}

void close_quad_ibuf() {
  if (quad_ibuf) release_ibuf(quad_ibuf);
  quad_ibuf = nullptr;
}

namespace {

uint32_t unit_byte(float v) {
  // Clamped first, so a result never spills into the neighbouring colour byte.
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return uint32_t(int_round(v * 255));
}

uint32_t cube_colour(float x, float y, float z) {
  return 0xFF000000u | unit_byte((x + 1) / 2) << 16 | unit_byte((y + 1) / 2) << 8 | unit_byte((z + 1) / 2);
}

}  // namespace

PointCloud* make_placeholder_pcloud() {
  auto* c = new PointCloud;
  int pos = c->addChannel(CH_posi, 12), norm = c->addChannel(CH_norm, 4);
  int col = c->addChannel(CH_colr, 4), size = c->addChannel(CH_size, 4);
  c->updateCommonChannelOffsets();
  // 6 faces of 8 x 8 points; the loops below must fill exactly this many records.
  c->numPoints = 384;
  c->data.resize(384 * c->stride);
  int k = 0;
  for (int i = 1; i <= 8; i++)
    for (int j = 1; j <= 8; j++) {
      // Runs from -7/9 to 7/9 in steps of 2/9, so no point lies on an edge and no two faces share
      // one.
      float a = -1 + 2 * float(j) / 9, b = -1 + 2 * float(i) / 9;
      const float faces[6][3] = {{a, b, -1}, {a, b, 1}, {a, -1, b}, {a, 1, b}, {-1, a, b}, {1, a, b}};
      // Indexed by f together with faces, so both lists must keep the same order.
      const uint32_t normals[6] = {0x7F7F00, 0x7F7FFF, 0x7F007F, 0x7FFF7F, 0x007F7F, 0xFF7F7F};
      for (int f = 0; f < 6; f++, k++) {
        memcpy(c->rec(k) + pos, faces[f], 12);
        c->writeU(k, norm, normals[f]);
        c->writeU(k, col, cube_colour(faces[f][0], faces[f][1], faces[f][2]));
        c->writeF(k, size, 2.0f / 7.0f);
      }
    }
  return c;
}
