// Every sample building texture repeats across a cell's side, so its last
// column meets its first and its last row meets its first. Where they meet
// must look like two neighbouring lines inside the picture: the step between
// them is no sharper than the sharpest inside (a noise or a joint that does
// not wrap shows there), and the steps of mean colour from line to line
// around the seam repeat somewhere inside (a course or a plank cut short loses
// its shaded edge, the last row of roof tiles runs into the first).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tileTextures.h"

namespace {

// A texture's pixels seen as lines across one axis: columns (line k holds the
// pixels at x = k) or rows. Line `count` - 1 and line 0 meet at the seam.
struct Lines {
  const TextureFile& t;
  bool rows;
  int count() const { return rows ? t.h : t.w; }
  int length() const { return rows ? t.w : t.h; }
  int at(int line, int i, int channel) const {
    line %= count();
    return int((rows ? t.pixel(i, line) : t.pixel(line, i)) >> (16 - 8 * channel) & 0xFF);
  }
};

// Mean over the pixels of line k and the next of their summed channel differences.
float sharpness_after(const Lines& l, int k) {
  float sum = 0;
  for (int i = 0; i < l.length(); i++)
    for (int c = 0; c < 3; c++) sum += float(std::abs(l.at(k, i, c) - l.at(k + 1, i, c)));
  return sum / float(l.length());
}

// For each line k, by channel: the log of line k + 1's mean over line k's.
// A course's tone cancels out: what is left is its shading from line to line.
using Steps = std::vector<std::array<float, 3>>;
Steps mean_steps(const Lines& l) {
  std::vector<std::array<float, 3>> means(size_t(l.count()), {0, 0, 0});
  for (int k = 0; k < l.count(); k++)
    for (int i = 0; i < l.length(); i++)
      for (int c = 0; c < 3; c++) means[size_t(k)][size_t(c)] += float(l.at(k, i, c)) / float(l.length());
  Steps steps(means.size());
  for (size_t k = 0; k < means.size(); k++)
    for (size_t c = 0; c < 3; c++) steps[k][c] = std::log((means[(k + 1) % means.size()][c] + 1) / (means[k][c] + 1));
  return steps;
}

// Mean difference between the three steps around line boundary a (before,
// across and after it) and those around b.
float steps_apart(const Steps& s, int a, int b) {
  const int n = int(s.size());
  float d = 0;
  for (int i = -1; i <= 1; i++)
    for (size_t c = 0; c < 3; c++) d += std::fabs(s[size_t((a + i + n) % n)][c] - s[size_t((b + i + n) % n)][c]);
  return d / 9;
}

TEST(TileTextures, EachTexturesEdgesContinueEachOther) {
  ASSERT_FALSE(tile_textures().empty());
  for (const TextureFile& t : tile_textures())
    for (bool rows : {false, true}) {
      const Lines l{t, rows};
      const int seam = l.count() - 1;
      const char* edges = rows ? " bottom and top rows" : " right and left columns";
      float sharpest = 0;
      for (int k = 0; k < seam; k++) sharpest = std::max(sharpest, sharpness_after(l, k));
      EXPECT_LE(sharpness_after(l, seam), sharpest + 0.5f) << t.file << edges;
      // The boundaries whose three steps all lie inside.
      const Steps steps = mean_steps(l);
      float nearest = INFINITY;
      for (int k = 1; k < seam - 1; k++) nearest = std::min(nearest, steps_apart(steps, seam, k));
      EXPECT_LT(nearest, 0.06f) << t.file << edges << ": no shading inside is like the seam's";
    }
}

}  // namespace
