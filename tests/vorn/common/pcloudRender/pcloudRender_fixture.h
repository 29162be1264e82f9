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
