// A PNG file written straight to a path of the system, outside the virtual
// file system, so that a failure keeps the system's reason.
#pragma once

#include <cstdint>
#include <string>

// An 8-bit RGB image, first row at the top; returns the system's reason when
// the file could not be written whole, "" when it was.
std::string write_rgb_png(const std::string& path, int width, int height, const uint8_t* rgb);
