// The sample building textures: each drawn from its material's pattern
// (stones in courses, bricks, plaster, floor flags, planks, roof tiles), as
// PNG files under "btiles"; a "@g" file holds a texture's alpha as grey.
#pragma once

#include <cstdint>
#include <span>

// A texture file: w x h pixels from a pattern, row 0 the top of the picture.
struct TextureFile {
  const char* file;
  int w, h;
  uint32_t (*pixel)(int x, int y);  // 0xRRGGBB
};

std::span<const TextureFile> tile_textures();
