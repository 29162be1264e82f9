/*
 * Checks the vertices and bounds that the primitive functions put into a RenderBatch, with no
 * device needed. Each shape is drawn into a fresh batch, its bytes are copied out as typed
 * vertices, and these are compared with values worked out by hand. A quad is six vertices, two
 * triangles sharing the diagonal from the first corner to the third.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "uiPrimitives.h"

namespace {

// Walks to the given element of the first group and copies its bytes out; the count follows from
// the size, as in 264 / 44 = 6. The group and the element must exist.
template <class V>
std::vector<V> vertices(RenderBatch& b, int element = 0) {
  RenderBatch::Element* e = b.groups[0].first;
  for (int i = 0; i < element; i++) e = e->next;
  std::vector<V> v(size_t(e->bytes) / sizeof(V));
  memcpy(v.data(), e->vertices(), size_t(e->bytes));
  return v;
}

// Stops at a size mismatch, so the loop can't read past the shorter list.
void expect_floats(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
}

std::vector<float> rect_of(const RenderBatch& b) {
  const BatchRect& r = b.groups[0].first->rect;
  return {r.x0, r.y0, r.x1, r.y1};
}

// The fourth component lands in the top byte, followed by the first, second and third. In the
// first case 0.5 becomes 0, 1.5 and 2.5 both become 2, and 254.5 becomes FE, giving FE000202.
TEST(UiPrimitives, PackingRoundsHalvesToEvenAndClamps) {
  struct Case {
    __m128 v;
    uint32_t packed;
  };
  const Case cases[] = {{make_vec4(0.5f, 1.5f, 2.5f, 254.5f), 0xFE000202},
                        {make_vec4(-3, 300, 127.5f, 128.5f), 0x8000FF80},
                        {make_vec4(127.5f, 127.5f, 127.5f, 0.5f), 0x00808080}};
  for (const Case& c : cases) EXPECT_EQ(uint32_t(pack_ui_colour(c.v)), c.packed);
}

// The offsets and growth in params are stored around 127.5: dx 5 gives 132.5, which rounds to 84
// hex, and dy 6 gives 133.5, which rounds to 86. The top byte is the edge. In the second case the
// copy reaches 30 + 5 + 2 + 3 = 40 to the right and 60 + 6 + 2 + 3 = 71 down, while the left and
// top bounds stay with the box and its edge of 2.
TEST(UiPrimitives, RoundedBoxVertices) {
  struct Case {
    const char* what;
    float e, dx, dy, s, t;
    std::vector<float> bounds;
    uint32_t params;
  };
  const Case cases[] = {
      {"thin edge drawn as 0.5, no copy", 0.2f, 5, 6, 2, -1, {9.5f, 19.5f, 30.5f, 60.5f}, 0x00848682},
      {"copy moved and grown takes in more", 2, 5, 6, 2, 3, {8, 18, 40, 71}, 0x02848682},
      {"copy inside the box", 1, 0, 0, 0, 0, {9, 19, 31, 61}, 0x01808080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderBatch batch;
    render_rounded_box(batch, make_vec4(10, 20, 30, 60), make_vec4(4, 300, -2, 7.5f), 0xFF112233, c.e, c.dx, c.dy,
                       c.s, 0x80445566, c.t);
    ASSERT_EQ(batch.groups.size(), 1);
    EXPECT_EQ(batch.groups[0].state, &rounded_box_state);
    EXPECT_EQ(batch.groups[0].first->bytes, 264);
    EXPECT_EQ(rect_of(batch), c.bounds);
    std::vector<RoundedBoxVertex> v = vertices<RoundedBoxVertex>(batch);
    ASSERT_EQ(v.size(), 6u);
    const float* b = c.bounds.data();
    const float xs[6] = {b[0], b[2], b[2], b[0], b[2], b[0]}, ys[6] = {b[1], b[1], b[3], b[1], b[3], b[3]};
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(v[i].x, xs[i]);
      EXPECT_EQ(v[i].y, ys[i]);
      EXPECT_EQ(std::vector<float>(v[i].box, v[i].box + 4), (std::vector<float>{20, 40, 20, 40}));
      EXPECT_EQ(uint32_t(v[i].radii), 0x0804FF00u);  // 7.5 rounds to 8 (alpha)
      EXPECT_EQ(uint32_t(v[i].colour0), 0xFF112233u);
      EXPECT_EQ(uint32_t(v[i].colour1), 0x80445566u);
      EXPECT_EQ(uint32_t(v[i].params), c.params);
      EXPECT_EQ(v[i].t, c.t);
    }
  }
}

TEST(UiPrimitives, LineIsABoxAlongItsDirection) {
  RenderBatch batch;
  render_ui_line(batch, make_vec4(10, 10, 40, 50), 4, 0xFFABCDEF);
  ASSERT_EQ(batch.groups.size(), 1);
  EXPECT_EQ(batch.groups[0].first->bytes, 264);
  // Half vector (15, 20), length 25; normal (-20, 15) * 2 / 25 = (-1.6, 1.2).
  expect_floats(rect_of(batch), {10 - 1.6f - 0.5f, 10 - 1.2f - 0.5f, 40 + 1.6f + 0.5f, 50 + 1.2f + 0.5f});
  std::vector<RoundedBoxVertex> v = vertices<RoundedBoxVertex>(batch);
  // The corners are the end points shifted by this normal, so the first one is (11.6, 8.8). The
  // quad is turned with the line, unlike the batch rect, which encloses it with 0.5 to spare.
  const float nx = -1.6f, ny = 1.2f;
  const float xs[6] = {10 - nx, 40 - nx, 40 + nx, 10 - nx, 40 + nx, 10 + nx};
  const float ys[6] = {10 - ny, 50 - ny, 50 + ny, 10 - ny, 50 + ny, 10 + ny};
  for (int i = 0; i < 6; i++) {
    EXPECT_FLOAT_EQ(v[i].x, xs[i]);
    EXPECT_FLOAT_EQ(v[i].y, ys[i]);
    expect_floats(std::vector<float>(v[i].box, v[i].box + 4), {25, 30, 3 * 16.6f, 3 * 21.2f});
    EXPECT_EQ(uint32_t(v[i].radii), 0u);
    EXPECT_EQ(uint32_t(v[i].colour0), 0xFFABCDEFu);
    EXPECT_EQ(uint32_t(v[i].colour1), 0u);
    EXPECT_EQ(uint32_t(v[i].params), 0x00808080u);
    EXPECT_EQ(v[i].t, 0);
  }
  // A line of no length has no direction to take a normal from, so nothing is added to the batch.
  RenderBatch empty;
  render_ui_line(empty, make_vec4(7, 7, 7, 7), 4, 0xFFFFFFFF);
  EXPECT_EQ(empty.groups.size(), 0);
}

// The crescent's quad is grown by 0.5 on each side, and its shape holds the centre (20, 30), the
// radius 8 and 8.5 * 0.25 * 2 = 4.25. The image keeps its exact rect. It uses another state, so it
// opens a second group.
TEST(UiPrimitives, CrescentAndImageVertices) {
  RenderBatch batch;
  render_crescent(batch, make_vec4(10, 20, 30, 40), 8, 0.25f, 0xFF00FF00);
  StdRenderBatchState image(nullptr, nullptr, 0, nullptr);
  init_ui_image_state(image, nullptr, nullptr);
  EXPECT_EQ(image.stride, 20);
  render_ui_image(batch, image, make_vec4(100, 100, 120, 110), 0x80FFFFFF, make_vec4(0.25f, 0.5f, 0.75f, 1));
  ASSERT_EQ(batch.groups.size(), 2);
  EXPECT_EQ(batch.groups[0].first->bytes, 168);
  EXPECT_EQ(rect_of(batch), (std::vector<float>{9.5f, 19.5f, 30.5f, 40.5f}));
  std::vector<CrescentVertex> c = vertices<CrescentVertex>(batch);
  const float cx[6] = {9.5f, 30.5f, 30.5f, 9.5f, 30.5f, 9.5f}, cy[6] = {19.5f, 19.5f, 40.5f, 19.5f, 40.5f, 40.5f};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(c[i].x, cx[i]);
    EXPECT_EQ(c[i].y, cy[i]);
    EXPECT_EQ(std::vector<float>(c[i].shape, c[i].shape + 4), (std::vector<float>{20, 30, 8, 8.5f * 0.25f * 2}));
    EXPECT_EQ(uint32_t(c[i].colour), 0xFF00FF00u);
  }
  // vertices() reads the first group, so the image's 6 * 20 bytes are copied out here.
  RenderBatch::Element* e = batch.groups[1].first;
  EXPECT_EQ(e->bytes, 120);
  std::vector<UiImageVertex> v(6);
  memcpy(v.data(), e->vertices(), 120);
  const float ix[6] = {100, 120, 120, 100, 120, 100}, iy[6] = {100, 100, 110, 100, 110, 110};
  // The texture corners follow the same order as the positions, so (0.25, 0.5) belongs to the top
  // left and (0.75, 1) to the bottom right.
  const float iu[6] = {0.25f, 0.75f, 0.75f, 0.25f, 0.75f, 0.25f}, iv[6] = {0.5f, 0.5f, 1, 0.5f, 1, 1};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(std::vector<float>({v[i].x, v[i].y, v[i].u, v[i].v}), std::vector<float>({ix[i], iy[i], iu[i], iv[i]}));
    EXPECT_EQ(uint32_t(v[i].colour), 0x80FFFFFFu);
  }
}

// The whole string is compared, so a change of version or build id has to be made here too.
TEST(UiPrimitives, VersionText) { EXPECT_STREQ(get_version_text(), "Version 0.46.0 - BUILD 5e21b0d9a3f4"); }

}  // namespace
