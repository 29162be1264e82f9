/*
 * Turns the heights and surface colours held in HeightmapData into HMAP_SIZE by HMAP_SIZE PNG
 * files in TEST_OUTPUT_DIR, one pixel per cell.
 */
#include <stb/stb_image_write.h>

#include <algorithm>
#include <string>
#include <vector>

#include "genFixture.h"

namespace {

void write_png(const char* name, int channels, const std::vector<uint8_t>& pixels) {
  std::string path = std::string(TEST_OUTPUT_DIR) + "/" + name;
  stbi_write_png(path.c_str(), HMAP_SIZE, HMAP_SIZE, channels, pixels.data(), HMAP_SIZE * channels);
}

}  // namespace

void write_land_picture(const char* name) {
  const float* h = HeightmapData::hmap;
  auto [lo, hi] = std::minmax_element(h, h + HMAP_CELLS);
  // Level land has no range to divide by; a span of 1 then makes every pixel 0.
  float span = *hi > *lo ? *hi - *lo : 1.0f;
  std::vector<uint8_t> grey(HMAP_CELLS);
  for (int i = 0; i < HMAP_CELLS; i++) grey[i] = uint8_t((h[i] - *lo) / span * 255.0f);
  write_png(name, 1, grey);
}

void write_color_picture(const char* name) {
  std::vector<uint8_t> rgb(HMAP_CELLS * 3);
  for (int i = 0; i < HMAP_CELLS; i++) {
    uint32_t c = HeightmapData::surface[i].color;
    // 0xFFFF8000 gives 255, 128, 0: the top byte is dropped.
    rgb[i * 3] = uint8_t(c >> 16);
    rgb[i * 3 + 1] = uint8_t(c >> 8);
    rgb[i * 3 + 2] = uint8_t(c);
  }
  write_png(name, 3, rgb);
}
