// Image files besides DDS: PNG read through libpng, uncompressed 32-bit TGA
// read and written, PNG written through stb_image_write, and screenshots of
// the front buffer. Images in memory are width x height pixels 0xAARRGGBB.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "misc/qy_utils.h"

struct tm;

enum : int { IMAGE_MAX_SIDE = 16384 };  // larger images are refused

// 8-bit RGB or RGBA (palette and grey expanded), bottom row first.
bool load_png(const char* path, int& width, int& height, DynArray<uint32_t>& pixels);
// Rows in file order.
bool load_tga(const char* path, int& width, int& height, DynArray<uint32_t>& pixels);
// Writes the rows from the last to the first.
bool save_tga(const char* path, const void* pixels, int width, int height, int pitch);
// First row at the top of the image; into the virtual file system's write folder.
bool write_png(const char* path, int width, int height, int components, const void* pixels, int pitch);
void take_screenshot();
// "shots/shot.png" without a local time.
TempString<64> screenshot_name(const struct tm* localTime);
// The name itself while no file of the write folder has it, else the first
// free one of "<name>_2.png" to "<name>_99.png" (the last one when all are
// taken): two shots within a second must not overwrite each other.
TempString<64> unused_screenshot_name(const char* name);
// Captured blue, green, red, alpha bytes to red, green, blue and alpha 255.
void screenshot_to_rgba(uint8_t* rows, int width, int height, int pitch);
bool read_file_to_array(const char* path, DynArray<char>& out);
