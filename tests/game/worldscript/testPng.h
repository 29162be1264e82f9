// PNG files for people to look at, written by the tests.
#pragma once

#include <cstdint>

// A 512 x 512 image of bytes r, g, b, a per pixel, first row at the top.
bool write_test_png(const char* path, const uint32_t* rgba);
