// Frames of 2D drawing on the headless device of the backend's fixture, with
// the font shader of the sample data and a font image of the test's own,
// read back bottom-up as the 2D coordinates count.
#pragma once

#include <vector>

#include "dx9_fixture.h"

class FontFrameTest : public Dx9Test {
 protected:
  std::vector<uint32_t> frame;  // W x H, row 0 at the bottom

  void SetUp() override;
  void TearDown() override;
  // Writes "font.tga"; by default a 128 x 128 image whose glyphs are all
  // transparent, so text draws nothing and only rectangles show.
  virtual void writeFont();
  void render(void (*draw)());
  uint32_t at(int x, int y) const { return frame[size_t(y * W + x)]; }
};

// Every channel within 2 of the other's.
bool near_colour(uint32_t a, uint32_t b);
