/*
 * Sets up and tears down the device and file state the point-cloud tests share, builds small
 * clouds from point lists, and draws and reads back a scene. look_from fills the matrix in
 * pcloud_test_scene, and a test supplies its shader and target; all three must be in place before
 * draw_pcloud_test_scene runs. read_frame then copies the target into memory, where covered and
 * project help check it.
 */
#include "pcloudRender_fixture.h"

#include <physfs.h>

#include <filesystem>

#include "d3d_render.h"
#include "d3d_shaders.h"
#include "imageFiles.h"
#include "sceneView.h"
#include "dynVB.h"

namespace {
Texture* geometry_scratch[2];  // depth and normal of the geometry variant
}

void PCloudRenderTest::SetUp() {
  Dx9Test::SetUp();
  PHYSFS_mount(GAME_DATA_DIR, nullptr, 1);
  PHYSFS_setWriteDir(scratch_dir().c_str());
  init_common_vb_writer(4, 0x10000);
  init_quad_ibuf();
  init_brush_texture();
  pcloud_rigid.init();
  pcloud_spline.init();
}

void PCloudRenderTest::TearDown() {
  // Models hold pointers to their clouds, so both classes are emptied before the clouds are freed.
  pcloud_rigid.clear();
  pcloud_spline.clear();
  free_all_pclouds();
  close_quad_ibuf();
  // Nulling matters: bind_geometry_colour creates a target only where the pointer is null, so the
  // next test makes its own.
  for (Texture*& t : geometry_scratch) release_texture(t), t = nullptr;
  release_texture(brush_tex);
  brush_tex = nullptr;
  close_common_vb_writer();
  PHYSFS_unmount(GAME_DATA_DIR);
  Dx9Test::TearDown();
}

// The caller owns the returned cloud. Position must stay the first channel, since it is copied to
// the start of each record.
PointCloud* make_test_cloud(const std::vector<TestPoint>& pts) {
  auto* c = new PointCloud;
  c->addChannel(CH_posi, 12);
  c->addChannel(CH_norm, 4);
  c->addChannel(CH_colr, 4);
  c->addChannel(CH_size, 4);
  c->updateCommonChannelOffsets();
  c->numPoints = int(pts.size());
  c->data.resize(c->numPoints * c->stride);
  for (int i = 0; i < c->numPoints; i++) {
    const TestPoint& p = pts[size_t(i)];
    float xyz[3] = {p.x, p.y, p.z};
    memcpy(c->rec(i), xyz, 12);
    c->writeU(i, c->normCh, p.norm);
    c->writeU(i, c->colrCh, p.colr);
    c->writeF(i, c->sizeCh, p.size);
  }
  return c;
}

PointCloud* make_spread_cloud(int n) {
  std::vector<TestPoint> pts;
  // Rows hold 200 points, 3 units apart: i = 205 lands at (15, 3, 0).
  for (int i = 0; i < n; i++) pts.push_back({float(i % 200) * 3, float(i / 200) * 3, 0, 0.5f});
  return make_test_cloud(pts);
}

std::vector<PCloudVertex> chunk_vertices(const PCloudInstancer* inst) {
  auto* p = static_cast<const PCloudVertex*>(lock_vbuf(inst->vb, 0, 0));
  std::vector<PCloudVertex> out;
  // Each point is a quad of four vertices; a failed lock yields an empty vector.
  if (p) out.assign(p, p + 4 * inst->numPoints);
  unlock_vbuf(inst->vb);
  return out;
}

int Frame::covered(int x0, int y0, int x1, int y1, uint32_t empty) const {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) n += at(x, y) != empty;
  return n;
}

Frame read_frame(Texture* target, int w, int h) {
  Frame f;
  int pitch = 0;
  auto* p = static_cast<const uint8_t*>(read_render_target(target, pitch));
  // On failure the frame stays 0 x 0, so callers check px.size() before reading pixels.
  if (!p) return f;
  f.w = w, f.h = h;
  f.px.resize(size_t(w * h));
  // Copied row by row because the pitch may exceed w * 4, while Frame rows are packed.
  for (int y = 0; y < h; y++) memcpy(&f.px[size_t(y * w)], p + y * pitch, size_t(w) * 4);
  end_read_render_target(target);
  return f;
}

void project(const Matrix44& glob, int w, int h, __m128 p, int& px, int& py) {
  __m128 c = transform4(make_vec4(getx(p), gety(p), getz(p), 1), glob);
  px = int((getx(c) / getw(c) * 0.5f + 0.5f) * float(w));
  // Clip y points up and rows run down, hence the flip: y / w = 0.5 with h = 192 gives row 48.
  py = int((0.5f - gety(c) / getw(c) * 0.5f) * float(h));
}

PCloudTestScene pcloud_test_scene;

void look_from(float y, float z, int w, int h) {
  cur_view_itm = Matrix44();
  cur_view_itm.r[3] = make_vec4(0, y, z, 1);
  Matrix44 view;
  view.r[3] = make_vec4(0, -y, -z, 1);
  // One radian of vertical view, depth 0 at z = 0.5 and 1 at z = 200.
  float ys = 1 / tanf(0.5f), xs = ys * float(h) / float(w), q = 200.0f / (200 - 0.5f);
  Matrix44 proj(make_vec4(xs, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, q, 1), make_vec4(0, 0, -q * 0.5f, 0));
  pcloud_test_scene.glob = view * proj;
}

void bind_geometry_colour(Texture* colour, uint32_t clear) {
  // Colour is cleared as target 0 before the scratch targets take their places.
  set_render_target(colour, 0, true);
  clear_view(clear);
  for (Texture*& t : geometry_scratch)
    if (!t) t = create_screen_render_target();
  set_render_target(geometry_scratch[0], 0, true);
  set_render_target(geometry_scratch[1], 1, false);
  set_render_target(colour, 2, false);
}

void unbind_geometry_targets() {
  set_render_target(nullptr, 1, false);
  set_render_target(nullptr, 2, false);
}

void draw_pcloud_test_scene() {
  PCloudTestScene& s = pcloud_test_scene;
  bind_geometry_colour(s.target, PCloudTestScene::SKY);
  set_zenable(true);
  set_zwrite(true);
  set_cull_mode(0);
  set_shader(s.shader);
  set_vs_consts(0, reinterpret_cast<const float*>(&s.glob), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  const float params[4] = {0, 1.0f / float(brush_tex_cells), 0, 0};
  set_vs_consts(8, params, 1);
  set_texture(7, brush_tex);
  set_ibuf(quad_ibuf);
  pcloud_rigid.render(true);
  set_instancing(0);
  unbind_geometry_targets();
}

void save_test_frame(const Frame& f, const char* name) {
  std::filesystem::create_directories(TEST_OUTPUT_DIR);
  // The conversion works in place, so it gets a copy and the frame keeps its word order.
  std::vector<uint8_t> rgba(f.px.size() * 4);
  memcpy(rgba.data(), f.px.data(), rgba.size());
  screenshot_to_rgba(rgba.data(), f.w, f.h, f.w * 4);
  PHYSFS_setWriteDir(TEST_OUTPUT_DIR);
  EXPECT_TRUE(write_png(name, f.w, f.h, 4, rgba.data(), f.w * 4));
  PHYSFS_setWriteDir(scratch_dir().c_str());
}
