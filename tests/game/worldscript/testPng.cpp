// Kept apart from the engine headers: stb's <math.h> declares a global lerp.
#include "testPng.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

bool write_test_png(const char* path, const uint32_t* rgba) {
  return stbi_write_png(path, 512, 512, 4, rgba, 512 * 4) != 0;
}
