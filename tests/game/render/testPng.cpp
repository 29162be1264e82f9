// PNG writing kept apart: stb's math.h clashes with the engine's lerp.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdint>

bool write_test_png(const char* path, int w, int h, const uint8_t* rgba) {
  return stbi_write_png(path, w, h, 4, rgba, w * 4) != 0;
}
