// A headless device with everything the point-cloud models need: the shared
// writer, the quad index buffer, the sample brushes and both classes, with the
// program folder of the build (sample data and shader) mounted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dx9_fixture.h"
#include "instLodParams.h"
#include "pcloudBrushes.h"
#include "pcloudRender.h"

class PCloudRenderTest : public Dx9Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

struct TestPoint {
  float x, y, z, size;
  uint32_t norm = 0x7F7FFF, colr = 0xFF808080;
};

// posi, norm, colr, size in that order; optional extra byte channels.
PointCloud* make_test_cloud(const std::vector<TestPoint>& pts);
// n points in a line, far enough apart that no reduction merges them.
PointCloud* make_spread_cloud(int n);

// The vertices of one chunk as written.
std::vector<PCloudVertex> chunk_vertices(const PCloudInstancer* inst);

// A target read back: A8R8G8B8 words, row 0 at the top.
struct Frame {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[size_t(y * w + x)]; }
  // Pixels of the box (inclusive) whose colour is not `empty`.
  int covered(int x0, int y0, int x1, int y1, uint32_t empty) const;
};
Frame read_frame(Texture* target, int w, int h);

inline int red(uint32_t c) { return int(c >> 16 & 255); }
inline int green(uint32_t c) { return int(c >> 8 & 255); }
inline int blue(uint32_t c) { return int(c & 255); }

// Screen pixel of world point p under world-to-clip matrix glob, row 0 at the top.
void project(const Matrix44& glob, int w, int h, __m128 p, int& px, int& py);

// The shader's geometry variant writes depth, normal and colour to targets 0,
// 1 and 2: `colour` is cleared to `clear` and bound as target 2, over scratch
// targets 0 and 1 with the depth surface.
void bind_geometry_colour(Texture* colour, uint32_t clear);
void unbind_geometry_targets();

// A rigid point-cloud scene drawn by the sample shader: a camera at (0, y, z)
// looking down +z, the queued instances drawn over a sky clear.
struct PCloudTestScene {
  static constexpr uint32_t SKY = 0xFF4080C0;
  Shader* shader = nullptr;
  Texture* target = nullptr;
  Matrix44 glob;
};
extern PCloudTestScene pcloud_test_scene;
// Sets cur_view_itm and the scene's matrix for a w x h frame.
void look_from(float y, float z, int w, int h);
// The scene_calls.onRender of the scene.
void draw_pcloud_test_scene();
// Leaves the frame in the build's test-output folder under `name`.
void save_test_frame(const Frame& f, const char* name);
