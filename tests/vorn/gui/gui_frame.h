// Frames drawn on a headless device of 480 x 360 with the program folder's
// fonts and primitive shaders, read back top-down as the GUI counts pixels.
#pragma once

#include <gtest/gtest.h>

#include <vector>

struct SDL_Window;

// A hidden GL window on SDL's offscreen driver (kept apart: SDL's math header
// clashes with the engine's vector header).
SDL_Window* open_test_window(int w, int h);
void close_test_window(SDL_Window* w);

class GuiFrameTest : public ::testing::Test {
 protected:
  static constexpr int W = 480, H = 360;
  SDL_Window* window = nullptr;
  std::vector<uint32_t> frame;  // 0xAARRGGBB, row 0 at the top

  void SetUp() override;
  void TearDown() override;
  // Clears to black, then calls draw inside the frame.
  void render(void (*draw)());
  uint32_t at(int x, int y) const { return frame[size_t(y * W + x)]; }
  // Into build/test-output.
  void savePng(const char* name) const;
};

// Every channel within `tolerance` of the other's.
bool colour_near(uint32_t a, uint32_t b, int tolerance = 8);
