// PNG writing for the tool, kept apart from the engine headers (stb's own
// helpers share names with the math library).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

bool write_grey_png(const char* path, int width, int height, const unsigned char* grey) {
  return stbi_write_png(path, width, height, 1, grey, width) != 0;
}
